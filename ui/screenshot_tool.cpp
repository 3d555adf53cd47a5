// kelvara-screenshots: saves pictures of the main window, the help window and (after a run) the
// light-curve view for the documentation. Run it on a real (or virtual) X display:
// scripts/screenshots does this under Xvfb. Not installed; the desktop program itself takes no
// command line.
//
//   kelvara-screenshots OUTPUT_DIRECTORY [DATA_FILE [SEASONS_FILE MINIMA_LIST [LIGHT_CURVE
//                       [SECTOR_FITS EPOCH,PERIOD]]]]
//
// With a data file the main window is shown after loading it and making a run, as a user sees it
// then, and the "Light Curves" window of that run follows (its readable table, an exported plot
// whose zoom band parts the methods' markers, and an event re-timed by hand); without one the
// main window is shown as it opens. With a multi-season file and a minima list, the "O–C
// Diagram" window of a run on that file (the ephemeris of its comment line) with the list loaded
// and a linear fit follows. With a light curve (an AAVSO report) the import dialog is shown for
// it last, filled as a user fills it (an ephemeris about its eclipse, on jd-utc), with its
// preview. Last, with a TESS sector's file and its ephemeris (scripts/screenshots makes one with
// kelvara_make_target), the sector is imported through the dialog and run, and the light-curve
// view of it is shown: the list of its minima, the overview strip of the sector with their
// windows, an event's plot with its local baseline.
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPixmap>
#include <QTest>
#include <algorithm>
#include <cstdio>

#include "plots/event_plots.h"
#include "plots/light_curve_plot.h"
#include "plots/oc_plot.h"
#include "ui/fonts.h"
#include "ui/help_window.h"
#include "ui/import_dialog.h"
#include "ui/light_curve_window.h"
#include "ui/main_window.h"
#include "ui/oc_window.h"

namespace {

bool Save(QWidget& window, const QString& path) {
  if (!QTest::qWaitForWindowExposed(&window)) return false;
  QTest::qWait(200);  // let the window system settle the final size
  return window.grab().save(path, "PNG");
}

}  // namespace

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: kelvara-screenshots OUTPUT_DIRECTORY [DATA_FILE]\n");
    return 2;
  }
  kelvara::RegisterFontSubstitutions();
  const QString output = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
  QDir().mkpath(output);

  kelvara::MainWindow window(QDir::currentPath());
  window.messageHook = [](const QString& text, const QString&) {
    std::fprintf(stderr, "message: %s\n", text.toLocal8Bit().constData());
  };
  window.show();
  if (argc >= 3) {
    const QFileInfo data(QString::fromLocal8Bit(argv[2]));
    window.LoadDataFile(data.absolutePath(), data.fileName());
    window.RunTimings();
    if (window.state().observations.rowCount == 0) {
      std::fprintf(stderr, "kelvara-screenshots: could not load %s\n", argv[2]);
      return 1;
    }
  }
  if (!Save(window, output + "/main-window.png")) return 1;

  window.ShowHelpWindow();
  if (window.helpWindow() == nullptr || !Save(*window.helpWindow(), output + "/help-window.png")) {
    return 1;
  }
  std::printf("%s/main-window.png\n%s/help-window.png\n", qPrintable(output), qPrintable(output));

  // The light-curve view of the run, when there is one, on its second event.
  if (argc >= 3) {
    window.ShowLightCurves();
    kelvara::LightCurveWindow* view = window.lightCurvesWindow();
    if (view == nullptr) return 1;
    view->selectEvent(1);
    if (!Save(*view, output + "/light-curves.png")) return 1;
    std::printf("%s/light-curves.png\n", qPrintable(output));

    // The plot as "Export ..." writes it, at a size fit for a page: the zoom band shows the
    // three times seconds apart that overlap on the main panel.
    if (!kelvara::SaveEventPlot(view->plot()->plot(), QSize(1000, 640),
                                output + "/light-curve-zoom.png")) {
      return 1;
    }
    std::printf("%s/light-curve-zoom.png\n", qPrintable(output));

    // The same event re-timed by hand: its window trimmed to the observations around the
    // minimum, and one observation left out.
    const kelvara::EventPlotData shown = view->plot()->plot();
    const std::size_t count = shown.observations.size();
    if (count > 12) {
      view->chooseRange(shown.observations[3].x(), shown.observations[count - 4].x());
      const kelvara::EventPlotData trimmed = view->plot()->plot();
      view->toggleObservation(trimmed.observationRows[trimmed.observationRows.size() / 2 - 3]);
    }
    if (!Save(*view, output + "/light-curves-retimed.png")) return 1;
    std::printf("%s/light-curves-retimed.png\n", qPrintable(output));
  }

  if (argc >= 5) {
    const QFileInfo seasons(QString::fromLocal8Bit(argv[3]));
    window.LoadDataFile(seasons.absolutePath(), seasons.fileName());
    window.RunTimings();
    window.ShowOcDiagram();
    kelvara::OcWindow* diagram = window.ocWindow();
    if (diagram == nullptr) return 1;
    if (!diagram->loadMinimaList(QFileInfo(QString::fromLocal8Bit(argv[4])).absoluteFilePath())) {
      return 1;
    }
    diagram->resize(1000, 780);
    if (!Save(*diagram, output + "/oc-diagram.png")) return 1;
    std::printf("%s/oc-diagram.png\n", qPrintable(output));
    // The last season zoomed: the three methods' times of each minimum side by side.
    double last = -1e300;
    for (const kelvara::OcPoint& point : diagram->plot()->diagram().points) {
      last = std::max(last, point.position.cycle);
    }
    kelvara::OcZoom zoom;
    zoom.xMin = last - 9.0;
    zoom.xMax = last + 2.0;
    diagram->setZoom(zoom);
    if (!Save(*diagram, output + "/oc-diagram-zoom.png")) return 1;
    std::printf("%s/oc-diagram-zoom.png\n", qPrintable(output));
  }

  if (argc >= 6) {
    window.ShowImportDialog();
    kelvara::ImportDialog* dialog = window.importDialog();
    if (dialog == nullptr) return 1;
    dialog->findChild<QComboBox*>("outputStandardBox")->setCurrentText("jd-utc");
    dialog->findChild<QLineEdit*>("epochBox")->setText("2461261.4264");
    dialog->findChild<QLineEdit*>("periodBox")->setText("1");
    dialog->ChooseFile(QFileInfo(QString::fromLocal8Bit(argv[5])).absoluteFilePath());
    dialog->resize(960, 560);
    if (!Save(*dialog, output + "/import-dialog.png")) return 1;
    std::printf("%s/import-dialog.png\n", qPrintable(output));
    dialog->Cancel();
  }

  if (argc >= 8) {
    const QStringList ephemeris = QString::fromLocal8Bit(argv[7]).split(',');
    if (ephemeris.size() != 2) return 1;
    window.ShowImportDialog();
    kelvara::ImportDialog* dialog = window.importDialog();
    if (dialog == nullptr) return 1;
    dialog->findChild<QComboBox*>("outputStandardBox")->setCurrentText("bjd-tdb");
    // The report's star and observer give way to the sector's own.
    dialog->findChild<QLineEdit*>("targetBox")->clear();
    dialog->findChild<QLineEdit*>("observerBox")->clear();
    dialog->findChild<QLineEdit*>("epochBox")->setText(ephemeris[0]);
    dialog->findChild<QLineEdit*>("periodBox")->setText(ephemeris[1]);
    dialog->ChooseFile(QFileInfo(QString::fromLocal8Bit(argv[6])).absoluteFilePath());
    dialog->Ok();
    window.RunTimings();
    window.ShowLightCurves();
    kelvara::LightCurveWindow* view = window.lightCurvesWindow();
    if (view == nullptr || view->events().size() < 4) return 1;
    view->resize(1300, 760);
    view->selectEvent(2);
    if (!Save(*view, output + "/light-curves-sector.png")) return 1;
    std::printf("%s/light-curves-sector.png\n", qPrintable(output));
  }
  return 0;
}
