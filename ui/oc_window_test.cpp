// The "O–C Diagram" window, driven from the main window as a user does: the ephemeris read from a
// data file's comment line into the main window's boxes, the diagram of a run's minima, a minima
// list loaded beside them (and bad ones refused), a fit chosen and its text, points left out by
// a click and taken back, the axis switched, and the list, table and picture written.
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QWheelEvent>
#include <QtTest>
#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>

#include <QTableWidget>

#include "format/decimal_text.h"
#include "format/number_from_text.h"
#include "oc/models/oc_generator.h"
#include "plots/oc_plot.h"
#include "testsupport/synthetic_photometry.h"
#include "ui/fonts.h"
#include "ui/main_window.h"
#include "ui/oc_window.h"
#include "ui/window_test_support.h"

namespace kelvara {
namespace {

using testsupport::MessageLog;

// Picks entry `entry` of a combo box from the keyboard, as a user tabbing to it does (Home,
// then Down). (A click into the list of one box right after another's closed is not reliable on
// the offscreen platform.)
void PickEntry(QComboBox* box, int entry) {
  box->setFocus();
  QTest::keyClick(box, Qt::Key_Home);
  for (int i = 0; i < entry; ++i) QTest::keyClick(box, Qt::Key_Down);
  QCOMPARE(box->currentIndex(), entry);
}

// The number after "Period = " in a fit's text.
double PeriodInFitText(const QString& text) {
  const int at = text.indexOf(QStringLiteral("Period = "));
  if (at < 0) return 0.0;
  return NumberFromText(text.mid(at + 9).toStdString());
}

}  // namespace

class OcWindowTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<testsupport::TemporaryDirectory> directory_;
  std::unique_ptr<MainWindow> window_;
  MessageLog messages_;
  QStringList questions_;  // asked before a file is replaced
  bool answer_ = false;    // the answer they get

  OcWindow* Diagram() { return window_->ocWindow(); }
  template <typename T>
  T* Control(const char* name) {
    T* control = Diagram()->findChild<T*>(QString::fromLatin1(name));
    if (control == nullptr) qFatal("no control %s", name);
    return control;
  }
  QLineEdit* MainBox(const char* name) {
    return window_->findChild<QLineEdit*>(QString::fromLatin1(name));
  }
  void OpenDiagram() {
    testsupport::PickMenu(*window_, window_->findChild<QMenu*>("mView"),
                          window_->findChild<QAction*>("mOcDiagram"));
  }
  std::string File(const char* name) { return directory_->File(name); }

 private slots:
  void initTestCase() { RegisterFontSubstitutions(); }

  // The multi-season example (9 nights, 7 primary and 7 secondary minima, true period
  // 0.3721034 d, a comment line stating an older ephemeris), loaded and run with every method.
  void init() {
    directory_ = std::make_unique<testsupport::TemporaryDirectory>();
    const testsupport::SyntheticFile file = testsupport::MakeSyntheticFile(
        testsupport::MultiSeasonStar(), testsupport::MultiSeasonRun());
    testsupport::WriteTextFile(File("seasons.csv"), file.text);
    testsupport::WriteTextFile(File("earlier.csv"), testsupport::MultiSeasonMinimaList());
    window_ = std::make_unique<MainWindow>(testsupport::DialogPath(directory_->path()));
    messages_.Attach(*window_);
    questions_.clear();
    answer_ = false;
    window_->questionHook = [this](const QString& question) {
      questions_ << question;
      return answer_;
    };
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    window_->LoadDataFile(testsupport::DialogPath(directory_->path()), "seasons.csv");
    window_->RunTimings();
    QVERIFY(messages_.Take().isEmpty());
  }
  void cleanup() {
    window_.reset();
    directory_.reset();
  }

  void theEphemerisOfTheCommentLineFillsTheBoxes() {
    QCOMPARE(MainBox("ephemerisEpoch")->text(), QString("2460212.418"));
    QCOMPARE(MainBox("ephemerisPeriod")->text(), QString("0.3720995"));
    QVERIFY(window_->state().ephemeris.has_value());
  }

  void theDiagramShowsEveryMethodsMinimaAndTheFourierFit() {
    OpenDiagram();
    QTRY_VERIFY(Diagram() != nullptr && Diagram()->isVisible());
    QCOMPARE(Diagram()->windowTitle(), QString::fromUtf8("O\u2013C Diagram"));
    OcPlot* plot = Diagram()->plot();
    QVERIFY(plot->hasDiagram());
    QCOMPARE(plot->diagram().points.size(), std::size_t{3 * 14});
    QCOMPARE(plot->diagram().fitMethod, Fourier);
    QVERIFY(plot->diagram().fit.has_value());
    const QString text = Diagram()->fitText();
    QVERIFY2(text.startsWith("Linear ephemeris from 14 minima, weights 1/sigma^2"),
             qPrintable(text));
    QVERIFY2(text.contains("Fitted: Fourier times of this run"), qPrintable(text));
    // Three seasons alone fix the period to some 1e-7 d.
    const double period = PeriodInFitText(text);
    QVERIFY2(std::fabs(period - 0.3721034) < 5e-7, qPrintable(text));
    // Every point has its bootstrap error as its error bar.
    for (const OcPoint& point : plot->diagram().points) QVERIFY(point.minimum.error.has_value());
    // The cycles: primary whole, secondary half.
    for (const OcPoint& point : plot->diagram().points) {
      const double twice = 2.0 * point.position.cycle;
      QCOMPARE(std::fmod(std::fabs(twice), 2.0) == 1.0,
               point.minimum.type == MinimumType::Secondary);
    }
    // The copy button puts the fit's text on the clipboard.
    testsupport::Click(Control<QPushButton>("copyFitButton"));
    QCOMPARE(QApplication::clipboard()->text(), text);
  }

  void aMinimaListJoinsTheDiagramAndTheFit() {
    OpenDiagram();
    QTRY_VERIFY(Diagram() != nullptr);
    QVERIFY(Diagram()->loadMinimaList(QString::fromStdString(File("earlier.csv"))));
    QCOMPARE(Control<QLabel>("listFileLabel")->text(), QString("earlier.csv (24 minima)"));
    QCOMPARE(Diagram()->plot()->diagram().points.size(), std::size_t{3 * 14 + 24});
    const QString text = Diagram()->fitText();
    QVERIFY2(text.startsWith("Linear ephemeris from 38 minima"), qPrintable(text));
    QVERIFY2(text.contains("and the minima list"), qPrintable(text));
    // Twelve years fix the period ten times better.
    QVERIFY2(std::fabs(PeriodInFitText(text) - 0.3721034) < 5e-8, qPrintable(text));
    QVERIFY(messages_.Take().isEmpty());
  }

  void aClickLeavesAPointOutOfTheFitAndAnotherTakesItBack() {
    OpenDiagram();
    QTRY_VERIFY(Diagram() != nullptr);
    Diagram()->resize(1000, 760);
    QTest::qWait(10);
    OcPlot* plot = Diagram()->plot();
    // The first Fourier point.
    int index = -1;
    for (std::size_t i = 0; i < plot->diagram().points.size(); ++i) {
      if (plot->diagram().points[i].minimum.method == "fourier") {
        index = static_cast<int>(i);
        break;
      }
    }
    QVERIFY(index >= 0);
    const QPoint at = plot->pointPixel(index).toPoint();
    // The three methods' times of one minimum lie within a pixel or two: a click takes the
    // nearest, so ask which one a click there finds.
    const int found = NearestOcPoint(plot->diagram(), QSizeF(plot->size()), QPointF(at));
    QVERIFY(found >= 0);
    const TimedMinimum clicked = plot->diagram().points[static_cast<std::size_t>(found)].minimum;
    QTest::mouseClick(plot, Qt::LeftButton, {}, at);
    QVERIFY(plot->diagram().points[static_cast<std::size_t>(found)].excluded);
    const bool countsInFit = clicked.method == "fourier";
    QVERIFY2(Diagram()->fitText().startsWith(countsInFit ? "Linear ephemeris from 13 minima"
                                                         : "Linear ephemeris from 14 minima"),
             qPrintable(Diagram()->fitText()));
    QTest::mouseClick(plot, Qt::LeftButton, {}, at);
    QVERIFY(!plot->diagram().points[static_cast<std::size_t>(found)].excluded);
    QVERIFY(Diagram()->fitText().startsWith("Linear ephemeris from 14 minima"));
    // Left out again, it stays out when the window follows a new run.
    QTest::mouseClick(plot, Qt::LeftButton, {}, at);
    window_->RunTimings();
    QVERIFY(plot->diagram().points[static_cast<std::size_t>(found)].excluded);
    // A click far from every point changes nothing.
    QTest::mouseClick(plot, Qt::LeftButton, {}, QPoint(plot->width() - 3, plot->height() - 3));
    QVERIFY(plot->diagram().points[static_cast<std::size_t>(found)].excluded);
  }

  void theFitModelTheMethodAndTheAxisAreChosen() {
    OpenDiagram();
    QTRY_VERIFY(Diagram() != nullptr);
    testsupport::ChooseEntry(Control<QComboBox>("fitModelBox"), 2);
    QString text = Diagram()->fitText();
    QVERIFY2(text.startsWith("Quadratic ephemeris from 14 minima"), qPrintable(text));
    QVERIFY2(text.contains("dP/dt  = "), qPrintable(text));
    PickEntry(Control<QComboBox>("fitMethodBox"), 0);
    QCOMPARE(Diagram()->plot()->diagram().fitMethod, Kwee);
    QVERIFY(Diagram()->fitText().contains("Fitted: Kwee times"));
    PickEntry(Control<QComboBox>("fitModelBox"), 0);
    QVERIFY(!Diagram()->plot()->diagram().fit.has_value());
    QCOMPARE(Diagram()->fitText(), QString());
    QVERIFY(!Diagram()->plot()->diagram().againstDate);
    PickEntry(Control<QComboBox>("xAxisBox"), 1);
    QVERIFY(Diagram()->plot()->diagram().againstDate);
    const OcPoint& first = Diagram()->plot()->diagram().points.front();
    QCOMPARE(OcPointX(Diagram()->plot()->diagram(), first), first.minimum.time);
  }

  void badListsAreRefusedAndTheLoadedOneKept() {
    OpenDiagram();
    QTRY_VERIFY(Diagram() != nullptr);
    QVERIFY(Diagram()->loadMinimaList(QString::fromStdString(File("earlier.csv"))));
    testsupport::WriteTextFile(File("bad.csv"), "time,error,type,source\n2456933.07086,,I,x\n");
    QVERIFY(!Diagram()->loadMinimaList(QString::fromStdString(File("bad.csv"))));
    QCOMPARE(
        messages_.Take(),
        QStringList{QString::fromStdString(
            File("bad.csv") + ", line 1: the header row has no column 'timeStandard' (it needs "
                              "time,error,type,timeStandard,source).")});
    testsupport::WriteTextFile(File("bjd.csv"),
                               "time,error,type,timeStandard,source\n"
                               "2456933.07086,0.0003,I,hjd-utc,x\n"
                               "2456933.07086,0.0003,I,bjd-tdb,y\n");
    QVERIFY(!Diagram()->loadMinimaList(QString::fromStdString(File("bjd.csv"))));
    const QStringList mixed = messages_.Take();
    QCOMPARE(mixed.size(), 1);
    QVERIFY2(mixed[0].startsWith("Mixed time standards: the ephemeris and this run's times are on "
                                 "hjd-utc, the minimum on line 3 of "),
             qPrintable(mixed[0]));
    QCOMPARE(Diagram()->plot()->diagram().points.size(), std::size_t{3 * 14 + 24});
    QCOMPARE(Control<QLabel>("listFileLabel")->text(), QString("earlier.csv (24 minima)"));
  }

  void theListTheTableAndThePictureAreWritten() {
    OpenDiagram();
    QTRY_VERIFY(Diagram() != nullptr);
    QVERIFY(Diagram()->loadMinimaList(QString::fromStdString(File("earlier.csv"))));
    Control<QLineEdit>("starBox")->setText("V1234 Cyg");
    Control<QLineEdit>("filterBox")->setText("V");
    QVERIFY(Diagram()->saveMinimaList(QString::fromStdString(File("merged.csv"))));
    const std::vector<std::string> lines =
        testsupport::CrLfLines(testsupport::ReadBytes(File("merged.csv")));
    QCOMPARE(lines.size(), std::size_t{1 + 14 + 24});  // the Fourier times and the list
    QCOMPARE(lines[0], std::string(MinimaListHeader));
    QVERIFY(Diagram()->exportMinimaTable(QString::fromStdString(File("table.txt"))));
    const std::vector<std::string> table =
        testsupport::CrLfLines(testsupport::ReadBytes(File("table.txt")));
    QCOMPARE(table.size(), std::size_t{14 + 24});
    for (const std::string& line : table) {
      QCOMPARE(line.size(), std::size_t{96});
      QCOMPARE(line.substr(0, 12), std::string("V1234 Cyg   "));
    }
    QVERIFY(Diagram()->exportPlot(QString::fromStdString(File("o-c.png"))));
    const QImage image(QString::fromStdString(File("o-c.png")));
    QCOMPARE(image.size(), QSize(OcImageWidth, OcImageHeight));
    // A list that cannot be written says so.
    QVERIFY(!Diagram()->saveMinimaList(QString::fromStdString(File("no/such/merged.csv"))));
    QCOMPARE(messages_.Take(), QStringList{"Error!!Error: Path not found."});
  }

  // Every save of the window that would write over a file the program has read (the minima list,
  // the data file, the results) asks first, naming what the file is; No keeps the file, Yes
  // writes it. A new name is written without a question.
  void writingOverAFileItReadAsksByItsName() {
    OpenDiagram();
    QTRY_VERIFY(Diagram() != nullptr);
    const QString list = QString::fromStdString(File("earlier.csv"));
    QVERIFY(Diagram()->loadMinimaList(list));
    const std::string listBytes = testsupport::ReadBytes(File("earlier.csv"));
    const std::string dataBytes = testsupport::ReadBytes(File("seasons.csv"));
    struct Case {
      bool (OcWindow::*save)(const QString&);
      const char* file;
      const char* question;
    };
    const Case cases[] = {
        {&OcWindow::saveMinimaList, "earlier.csv", "Replace the minima list earlier.csv?"},
        {&OcWindow::exportMinimaTable, "earlier.csv", "Replace the minima list earlier.csv?"},
        {&OcWindow::exportPlot, "seasons.csv", "Replace the observations file seasons.csv?"},
        {&OcWindow::saveMinimaList, "seasons.csv", "Replace the observations file seasons.csv?"},
    };
    for (const Case& c : cases) {
      questions_.clear();
      answer_ = false;
      QVERIFY(!(Diagram()->*c.save)(QString::fromStdString(File(c.file))));
      QCOMPARE(questions_, QStringList{QString::fromLatin1(c.question)});
    }
    // By another name (a link) the list is still named as what it is.
    std::filesystem::create_symlink(File("earlier.csv"), File("link.csv"));
    questions_.clear();
    QVERIFY(!Diagram()->saveMinimaList(QString::fromStdString(File("link.csv"))));
    QCOMPARE(questions_, QStringList{"Replace the minima list earlier.csv?"});
    QCOMPARE(testsupport::ReadBytes(File("earlier.csv")), listBytes);
    QCOMPARE(testsupport::ReadBytes(File("seasons.csv")), dataBytes);
    // The results file too, and the results over the list name the list.
    window_->SaveResultsFile(testsupport::DialogPath(directory_->path()), "results.csv");
    questions_.clear();
    QVERIFY(!Diagram()->exportPlot(QString::fromStdString(File("results.csv"))));
    QCOMPARE(questions_, QStringList{"Replace the results file results.csv?"});
    questions_.clear();
    window_->SaveResultsFile(testsupport::DialogPath(directory_->path()), "earlier.csv");
    QCOMPARE(questions_, QStringList{"Replace the minima list earlier.csv with results?"});
    QCOMPARE(testsupport::ReadBytes(File("earlier.csv")), listBytes);
    // Another file there is named alone; a new name is not asked about.
    testsupport::WriteTextFile(File("notes.txt"), "notes");
    questions_.clear();
    QVERIFY(!Diagram()->exportMinimaTable(QString::fromStdString(File("notes.txt"))));
    QCOMPARE(questions_, QStringList{"Replace notes.txt?"});
    questions_.clear();
    QVERIFY(Diagram()->exportMinimaTable(QString::fromStdString(File("new.txt"))));
    QVERIFY(questions_.isEmpty());
    // Yes writes over the list.
    answer_ = true;
    QVERIFY(Diagram()->saveMinimaList(list));
    QCOMPARE(questions_, QStringList{"Replace the minima list earlier.csv?"});
    QVERIFY(testsupport::ReadBytes(File("earlier.csv")) != listBytes);
    QVERIFY(messages_.Take().isEmpty());
  }

  // The Star box starts with the star the data file names ("V1234 Cyg photometry" is the file's
  // title), and a name too long for the table's 12-character field is said before anything is
  // written, never cut.
  void theStarIsTheFilesAndTheTableNeverCutsIt() {
    OpenDiagram();
    QTRY_VERIFY(Diagram() != nullptr);
    QLineEdit* star = Control<QLineEdit>("starBox");
    QCOMPARE(star->text(), QString("V1234 Cyg"));
    QVERIFY(Diagram()->exportMinimaTable(QString::fromStdString(File("table.txt"))));
    QCOMPARE(testsupport::CrLfLines(testsupport::ReadBytes(File("table.txt")))[0].substr(0, 12),
             std::string("V1234 Cyg   "));
    star->setText("V1234 Cyg photometry");
    QVERIFY(!Diagram()->exportMinimaTable(QString::fromStdString(File("long.txt"))));
    QCOMPARE(messages_.Take(),
             QStringList{"The minima table holds the star's name in 12 characters: \"V1234 Cyg "
                         "photometry\" has 20. Shorten it in the Star box."});
    QVERIFY(!std::filesystem::exists(File("long.txt")));
  }

  // The three methods' times of one minimum are drawn side by side (Kwee left, SI right of the
  // Fourier fit's), not on one spot where the fitted method's marker hides the others; below the
  // diagram the residuals from the fit, above it the fitted elements, in the exported picture
  // too.
  void theMethodsStandApartAndTheFitIsShownWhole() {
    OpenDiagram();
    QTRY_VERIFY(Diagram() != nullptr);
    Diagram()->resize(1000, 760);
    QTest::qWait(10);
    OcPlot* plot = Diagram()->plot();
    const OcDiagram& diagram = plot->diagram();
    std::map<std::string, QPointF> first;  // the first primary minimum's point by method
    for (std::size_t i = 0; i < diagram.points.size(); ++i) {
      const OcPoint& point = diagram.points[i];
      if (point.position.cycle == diagram.points.front().position.cycle) {
        first[point.minimum.method] = plot->pointPixel(static_cast<int>(i));
      }
    }
    QCOMPARE(first.size(), std::size_t{3});
    QVERIFY(first["kwee"].x() <= first["fourier"].x() - MethodSpacing + 0.5);
    QVERIFY(first["si"].x() >= first["fourier"].x() + MethodSpacing - 0.5);
    // Each is found by a click on it.
    for (const auto& [method, at] : first) {
      const int found = NearestOcPoint(diagram, QSizeF(plot->size()), at);
      QCOMPARE(diagram.points[static_cast<std::size_t>(found)].minimum.method, method);
    }
    const OcPlotGeometry g = plot->geometryNow();
    QVERIFY(g.hasResiduals());
    QVERIFY(g.residualPanel.top() > g.panel.bottom());
    // The window's fit text, gathered into lines: model and goodness of fit, the elements.
    const std::vector<QString> lines = FitElementLines(diagram);
    QCOMPARE(lines.size(), std::size_t{2});
    QVERIFY2(
        lines[0].startsWith("Linear ephemeris from 14 minima") && lines[0].contains("chi2/dof"),
        qPrintable(lines[0]));
    QVERIFY2(lines[1].startsWith("Epoch = HJD 24") && lines[1].contains("Period = 0.3721"),
             qPrintable(lines[1]));
    // The exported picture is the window's diagram: the residual panel's frame shows in it.
    QVERIFY(Diagram()->exportPlot(QString::fromStdString(File("o-c.png"))));
    const QImage image(QString::fromStdString(File("o-c.png")));
    const OcPlotGeometry exported = LayOutOcPlot(diagram, QSizeF(image.size()));
    QVERIFY(exported.hasResiduals());
    const int x = static_cast<int>(exported.residualPanel.center().x());
    const int y = static_cast<int>(exported.residualPanel.top());
    QVERIFY(QColor(image.pixel(x, y)).lightness() < 200);
    // The quadratic fit adds the period's change.
    testsupport::ChooseEntry(Control<QComboBox>("fitModelBox"), 2);
    QCOMPARE(FitElementLines(plot->diagram()).size(), std::size_t{3});
    QVERIFY(FitElementLines(plot->diagram())[2].contains("dP/dt = "));
    // Without a fit, no residuals and no elements.
    testsupport::ChooseEntry(Control<QComboBox>("fitModelBox"), 0);
    QVERIFY(!plot->geometryNow().hasResiduals());
    QVERIFY(FitElementLines(plot->diagram()).empty());
  }

  // A drag across the diagram zooms on the part it spans, the wheel about the pointer, and Full
  // View shows the whole again; a click without a drag still leaves a point out.
  void aDragOrTheWheelZoomsAndFullViewShowsTheWhole() {
    OpenDiagram();
    QTRY_VERIFY(Diagram() != nullptr);
    Diagram()->resize(1000, 760);
    QTest::qWait(10);
    OcPlot* plot = Diagram()->plot();
    QPushButton* fullView = Control<QPushButton>("fullViewButton");
    QVERIFY(!fullView->isEnabled());
    const OcPlotGeometry whole = plot->geometryNow();
    const QPoint from(static_cast<int>(whole.panel.left() + 20),
                      static_cast<int>(whole.panel.top() + 20));
    const QPoint to(static_cast<int>(whole.panel.center().x()),
                    static_cast<int>(whole.panel.center().y()));
    QTest::mousePress(plot, Qt::LeftButton, {}, from);
    QTest::mouseMove(plot, from + QPoint(10, 10));
    QTest::mouseMove(plot, to);
    QTest::mouseRelease(plot, Qt::LeftButton, {}, to);
    QVERIFY(plot->diagram().zoom.has_value());
    QVERIFY(fullView->isEnabled());
    const OcPlotGeometry zoomed = plot->geometryNow();
    QCOMPARE(zoomed.xMin, whole.pixelToX(from.x()));
    QCOMPARE(zoomed.xMax, whole.pixelToX(to.x()));
    QCOMPARE(zoomed.yMax, whole.pixelToY(from.y()));
    QVERIFY(std::none_of(plot->diagram().points.begin(), plot->diagram().points.end(),
                         [](const OcPoint& p) { return p.excluded; }));
    testsupport::Click(fullView);
    QVERIFY(!plot->diagram().zoom.has_value());
    QCOMPARE(plot->geometryNow().xMin, whole.xMin);
    // One notch of the wheel at the panel's centre enlarges by a quarter about it.
    const QPointF centre = whole.panel.center();
    QWheelEvent wheel(centre, plot->mapToGlobal(centre), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(plot, &wheel);
    QVERIFY(plot->diagram().zoom.has_value());
    const OcPlotGeometry wheeled = plot->geometryNow();
    QVERIFY(std::fabs((wheeled.xMax - wheeled.xMin) * 1.25 - (whole.xMax - whole.xMin)) <
            1e-9 * (whole.xMax - whole.xMin));
    // Another axis shows the whole diagram.
    PickEntry(Control<QComboBox>("xAxisBox"), 1);
    QVERIFY(!plot->diagram().zoom.has_value());
  }

  // A list alone, with no run and no ephemeris: its own cycles, a light-time fit with its curve
  // and residuals, the models side by side, the LaTeX export; and a table typed from a paper.
  void aListAloneGetsItsModelsWithoutARun() {
    ProgramState fresh;
    OcWindow window(fresh);
    QStringList said;
    window.messageHook = [&said](const QString& text) { said << text; };
    window.mayReplace = [](const std::filesystem::path&) { return true; };
    window.resize(1000, 760);
    oc::RandomStream random(99);
    const oc::MinimaList generated = oc::GenerateLiteList(oc::ExampleLiteRecipe(), random);
    std::string list = "time,error,type,timeStandard,source\n";
    std::string paper = "# BJD-2450000 err(s) type\n";
    for (const oc::Minimum& m : generated.minima) {
      const bool primary = m.kind == oc::MinimumKind::Primary;
      list += FullJulianDateShortestText(m.time) + "," + ShortestNumberText(m.error) + "," +
              (primary ? "I" : "II") + ",bjd-tdb,generated\n";
      paper += FixedNumberText(m.time - 50000.0, 6) + " " + FixedNumberText(m.error * 86400.0, 4) +
               (primary ? " p\n" : " s\n");
    }
    testsupport::WriteTextFile(File("lite.csv"), list);
    testsupport::WriteTextFile(File("paper.txt"), paper);
    QVERIFY(window.loadMinimaList(QString::fromStdString(File("lite.csv"))));
    QVERIFY2(said.isEmpty(), qPrintable(said.join("; ")));
    OcPlot* plot = window.plot();
    QVERIFY(plot->hasDiagram());
    QCOMPARE(plot->diagram().points.size(), generated.minima.size());
    QCOMPARE(plot->diagram().ephemeris.standard, TimeStandard::BjdTdb);
    QVERIFY2(window.fitText().contains("The cycles are counted from the list's first minimum"),
             qPrintable(window.fitText()));
    // The light-time orbit, with covariance errors (the sampler's take some seconds).
    QComboBox* errors = window.findChild<QComboBox*>("errorsBox");
    errors->setCurrentIndex(errors->findData(static_cast<int>(oc::ErrorMethod::Covariance)));
    QComboBox* model = window.findChild<QComboBox*>("fitModelBox");
    model->setCurrentIndex(model->findData(static_cast<int>(oc::OcModel::Lite)));
    QVERIFY2(window.fitText().startsWith("model=lite\nepoch="), qPrintable(window.fitText()));
    QVERIFY(window.fitText().contains("Fitted: the minima list"));
    QVERIFY(plot->diagram().modelFit.has_value());
    QVERIFY(!plot->diagram().fit.has_value());
    QVERIFY(plot->geometryNow().hasResiduals());
    const std::optional<double> residual = FitResidual(plot->diagram(), plot->diagram().points[0]);
    QVERIFY(residual && std::fabs(*residual) < 5.0 * *plot->diagram().points[0].minimum.error);
    QVERIFY(FitElementLines(plot->diagram()).front().startsWith("model=lite"));
    // Every model side by side; the light time preferred; a row's click chooses its model.
    testsupport::Click(window.findChild<QPushButton*>("compareButton"));
    QTableWidget* table = window.findChild<QTableWidget*>("modelTable");
    QCOMPARE(table->rowCount(), static_cast<int>(oc::OcModelEntries().size()));
    QCOMPARE(table->item(2, 0)->text(), QString("Light time (third body)"));
    QVERIFY2(table->item(2, 4)->text().endsWith("(preferred)") ||
                 table->item(3, 4)->text().endsWith("(preferred)") ||
                 table->item(4, 4)->text().endsWith("(preferred)"),
             "a light-time model is preferred");
    QCOMPARE(table->item(0, 4)->text().endsWith("(preferred)"), false);
    emit table->cellClicked(1, 0);
    QCOMPARE(model->currentData().toInt(), static_cast<int>(oc::OcModel::Quadratic));
    QVERIFY(window.fitText().startsWith("Quadratic ephemeris from 150 minima"));
    // The LaTeX table of the list.
    QVERIFY(window.exportLatexTable(QString::fromStdString(File("lite.tex"))));
    const std::string tex = testsupport::ReadBytes(File("lite.tex"));
    QVERIFY(tex.find("BJD$_\\mathrm{TDB}$ & Error (d)") != std::string::npos);
    // The same minima typed as a table: the same points.
    window.findChild<QLineEdit*>("columnsBox")
        ->setText("time=1,errorSeconds=2,type=3,offset=2450000,standard=bjd-tdb");
    QVERIFY(window.loadMinimaList(QString::fromStdString(File("paper.txt"))));
    QCOMPARE(plot->diagram().points.size(), generated.minima.size());
    QVERIFY(said.isEmpty());
  }

  void withoutAValidEphemerisTheDiagramIsNotShown() {
    testsupport::TypeInto(MainBox("ephemerisPeriod"), "-0.37");
    OpenDiagram();
    QCOMPARE(messages_.Take(),
             QStringList{"The period '-0.37' is not a number of days above 0, such as "
                         "0.4967951."});
    QVERIFY(Diagram() == nullptr);
    testsupport::TypeInto(MainBox("ephemerisPeriod"), "");
    testsupport::TypeInto(MainBox("ephemerisEpoch"), "");
    OpenDiagram();
    QCOMPARE(messages_.Take(),
             QStringList{"Type the star's ephemeris first: the epoch (the Julian date of a "
                         "primary minimum) and the period in days, in the boxes beside "
                         "Run !."});
    QVERIFY(Diagram() == nullptr);
    QVERIFY(!window_->state().ephemeris.has_value());
    // Typed again (without the leading "24"), the diagram opens on it.
    testsupport::TypeInto(MainBox("ephemerisEpoch"), "60212.41835");
    testsupport::TypeInto(MainBox("ephemerisPeriod"), "0.3721034");
    OpenDiagram();
    QTRY_VERIFY(Diagram() != nullptr);
    QCOMPARE(Diagram()->plot()->diagram().ephemeris.epoch, 2460212.41835);
    QVERIFY(messages_.Take().isEmpty());
  }
};

}  // namespace kelvara

QTEST_MAIN(kelvara::OcWindowTest)
#include "oc_window_test.moc"
