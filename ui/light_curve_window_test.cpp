// The "Light Curves" window: table rows and texts, the check marks, the plot of the selected
// event, arrow keys, export, and following the program state.
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QBrush>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>
#include <charconv>
#include <cmath>
#include <memory>
#include <sstream>

#include "core/run_driver.h"
#include "io/data_file_reader.h"
#include "io/results_writer.h"
#include "plots/event_plots.h"
#include "plots/light_curve_plot.h"
#include "testsupport/synthetic_photometry.h"
#include "ui/light_curve_window.h"
#include "ui/main_window.h"
#include "ui/window_test_support.h"

namespace kelvara {
namespace {

using testsupport::EclipsingBinary;
using testsupport::ObservingRun;
using testsupport::SyntheticFile;

// Puts a generated file into the observation table (as the reader would, with nightTime counted
// from the whole day of each night's first row) and makes one event window of the rows within
// 0.05 day of every true minimum.
void FillObservations(ProgramState& state, const SyntheticFile& file) {
  ObservationTable& obs = state.observations;
  obs.rowCount = static_cast<RowIndex>(file.rows.size());
  double nightStart = 0.0;
  for (int r = 1; r <= obs.rowCount; ++r) {
    const testsupport::SyntheticRow& row = file.rows[static_cast<std::size_t>(r - 1)];
    obs.night.Set(r, row.night);
    obs.observer.Set(r, row.observer);
    obs.monthDay.Set(r, row.monthDay);
    obs.hjd[r] = row.hjd;
    obs.phase[r] = row.phase;
    obs.vMinusC[r] = row.vMinusC;
    if (r == 1 || obs.hjd[r] - obs.hjd[r - 1] > NightBreakGap) nightStart = std::trunc(obs.hjd[r]);
    obs.nightTime[r] = obs.hjd[r] - nightStart;
  }
  for (int e = 1; e <= 2; ++e) {
    const std::vector<double>& minima = e == 1 ? file.primaryMinima : file.secondaryMinima;
    int n = 0;
    for (double minimum : minima) {
      int first = 0, last = 0;
      for (int r = 2; r <= obs.rowCount; ++r) {
        if (std::fabs(obs.hjd[r] - minimum) > 0.05) continue;
        if (first == 0) first = r;
        last = r;
      }
      if (first == 0) continue;
      ++n;
      state.windows.firstRow[e][n] = static_cast<RowIndex>(first);
      state.windows.lastRow[e][n] = static_cast<RowIndex>(last);
    }
    state.windows.windowCount[e] = static_cast<WindowIndex>(n);
  }
}

// A state as a run of all methods leaves it: every event gets times near its true minimum
// (Kwee 0.00004 day late, Fourier on it, SI 0.00002 early: well within the bootstrap errors of
// these minima, some 5 to 20 s, so no event is marked), errors of 0.0003 day and the Fourier
// parameters of a curve centred on the Fourier time.
std::unique_ptr<ProgramState> SolvedState(const SyntheticFile& file) {
  auto state = std::make_unique<ProgramState>();
  FillObservations(*state, file);
  for (int e = 1; e <= 2; ++e) {
    const std::vector<double>& minima = e == 1 ? file.primaryMinima : file.secondaryMinima;
    for (int n = 1; n <= state->windows.windowCount[e]; ++n) {
      const int f = state->windows.firstRow[e][n];
      const double minimum = minima[static_cast<std::size_t>(n - 1)];
      state->results.nightId[e][n] = state->observations.night[f];
      state->results.observerId[e][n] = state->observations.observer[f];
      state->results.monthDayId[e][n] = state->observations.monthDay[f];
      state->results.time[Kwee][e][n] = minimum + 0.00004;
      state->results.time[Fourier][e][n] = minimum;
      state->results.time[SI][e][n] = minimum - 0.00002;
      for (TimingMethod m : {Kwee, Fourier, SI}) state->results.error[m][e][n] = 0.0003;
      const double base =
          std::nearbyint(state->observations.hjd[f] - state->observations.nightTime[f]);
      state->eventDetails[e][n].fourierParameters = {
          0,     e == 1 ? 0.3 : 0.12,  0.1,  0.02,          0.01,
          0.005, e == 1 ? 1.17 : 0.70, 20.0, minimum - base};
    }
  }
  state->haveSolution = true;
  state->haveRun = true;
  state->lastRunSelection = Selection{};
  return state;
}

SyntheticFile GeneratedFile() {
  ObservingRun run;
  run.nights = 3;
  return testsupport::MakeSyntheticFile(EclipsingBinary{}, run);
}

double ParsedNumber(const QString& text) {
  const std::string s = text.toStdString();
  double value = std::nan("");
  std::from_chars(s.data(), s.data() + s.size(), value);
  return value;
}

// The full figure a tooltip gives after "... error ": "classic error 0.0000616691670443705 days".
double FullFigureOfTip(const QString& tip) {
  const qsizetype start = tip.indexOf(QStringLiteral("error ")) + 6;
  return ParsedNumber(tip.mid(start, tip.indexOf(QLatin1Char(' '), start) - start));
}

// A cell of the event list as the view shows it (the model's texts, tooltip and tint).
struct ShownCell {
  QModelIndex index;
  QString text() const { return index.data(Qt::DisplayRole).toString(); }
  QString toolTip() const { return index.data(Qt::ToolTipRole).toString(); }
  const ShownCell* operator->() const { return this; }
};

ShownCell Cell(const QTableView* table, int row, int column) {
  return {table->model()->index(row, column)};
}

int RowCount(const QTableView* table) {
  return table->model()->rowCount();
}

int ColumnOf(const QTableView* table, const QString& header) {
  for (int c = 0; c < table->model()->columnCount(); ++c) {
    if (table->model()->headerData(c, Qt::Horizontal).toString() == header) return c;
  }
  return -1;
}

int NonWhitePixels(const QImage& image) {
  int count = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) count += QColor(image.pixel(x, y)) != QColor(Qt::white);
  }
  return count;
}

// The marker of each method run sits on the column of its time in the shown plot.
void VerifyMarkers(LightCurveWindow& window, const ProgramState& state, EventRef event) {
  LightCurvePlot* plot = window.plot();
  const QImage image = plot->grab().toImage();
  const PlotGeometry g = plot->plotGeometry();
  const double base = EventBaseDay(state, event);
  for (TimingMethod m : MethodsRun(state)) {
    const double t = state.results.time[m][event.eventType][event.number] - base;
    QVERIFY(g.showsMarker(t));
    QCOMPARE(g.markerColumn(t), static_cast<int>(std::floor(plot->xToPixel(t))));
    // Its lane of the zoom band, where no other method's marker can cover it.
    QVERIFY(g.showsZoomMarker(t));
    QCOMPARE(QColor(image.pixel(g.zoomColumn(t), g.markerLaneRow(m))), MethodColour(m));
  }
}

// The fields of one results-file line (split at the commas).
QStringList ResultFields(const QString& line) {
  return line.split(QLatin1Char(','));
}

}  // namespace

class LightCurveWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void tableHasOneRowPerResultsLineWithTheTimes() {
    const SyntheticFile file = GeneratedFile();
    auto state = SolvedState(file);
    LightCurveWindow window(*state);
    const std::vector<EventRef> events = TimedEvents(*state);
    const int expected = state->windows.windowCount[1] + state->windows.windowCount[2];
    QVERIFY(state->windows.windowCount[1] >= 2 && state->windows.windowCount[2] >= 2);
    QCOMPARE(static_cast<int>(events.size()), expected);
    QTableView* table = window.table();
    QCOMPARE(RowCount(table), expected);
    QCOMPARE(window.windowTitle(), QStringLiteral("Light Curves"));
    for (int row = 0; row < RowCount(table); ++row) {
      const EventRef event = events[static_cast<std::size_t>(row)];
      QCOMPARE(event.eventType, row < state->windows.windowCount[1] ? 1 : 2);  // I lines first
      QCOMPARE(Cell(table, row, 3)->text(),
               QString::fromStdString(state->eventLabels[event.eventType]));
      QCOMPARE(Cell(table, row, 0)->text(),
               QString::fromStdString(state->results.nightId[event.eventType][event.number]));
      for (TimingMethod m : {Kwee, Fourier, SI}) {
        const ShownCell time = Cell(table, row, ColumnOf(table, MethodName(m) + " time"));
        const ShownCell error =
            Cell(table, row, ColumnOf(table, MethodName(m) + " classic error"));
        // The time in full precision: the text reads back as exactly the stored double; the
        // error to two digits in days and seconds (SI's in magnitude times day), every digit in
        // its tooltip.
        QCOMPARE(ParsedNumber(time->text()), state->results.time[m][event.eventType][event.number]);
        const double classic = state->results.error[m][event.eventType][event.number];
        QCOMPARE(error->text(), m == SI ? TwoDigitText(classic) + QString::fromUtf8(" mag\u00b7d")
                                        : ErrorInDaysText(classic));
        QCOMPARE(FullFigureOfTip(error->toolTip()), classic);
        QVERIFY(time->toolTip().startsWith(QStringLiteral("HJD 24")));
      }
      QCOMPARE(Cell(table, row, ColumnOf(table, "Check"))->text(), QString());
    }
  }

  // The real road: the generated file read and run with the window's defaults.
  void afterARunTheTableMatchesTheResultsFileAndTheMarkersTheTimes() {
    testsupport::TemporaryDirectory dir;
    testsupport::WriteTextFile(dir.File("run.csv"), GeneratedFile().text);
    auto state = std::make_unique<ProgramState>();
    state->dataFileName = "run.csv";
    state->dataDirectory = dir.path();
    std::vector<std::string> messages;
    const MessageSink collect = [&](const Message& m) { messages.push_back(m.text); };
    QVERIFY(ReadDataFile(*state, DataFilePath(*state), collect));
    LightCurveWindow window(*state);
    QCOMPARE(RowCount(window.table()), 0);  // loaded, not yet run
    RunAll(*state, DefaultPhaseWindows(), Selection{}, collect);
    window.refresh();

    const QStringList lines = QString::fromStdString(ComposeResultsFile(*state, Selection{}))
                                  .split("\r\n", Qt::SkipEmptyParts);
    QTableView* table = window.table();
    QVERIFY(RowCount(table) >= 4);
    QCOMPARE(RowCount(table), static_cast<int>(lines.size()) - 1);
    window.resize(1200, 600);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    for (int row = 0; row < RowCount(table); ++row) {
      const QStringList fields = ResultFields(lines[row + 1]);
      QCOMPARE(Cell(table, row, 0)->text(), fields[0]);
      QCOMPARE(Cell(table, row, 3)->text(), fields[3]);
      const TimingMethod methods[] = {Kwee, Fourier, SI};
      for (int k = 0; k < 3; ++k) {
        const double shown = ParsedNumber(
            Cell(table, row, ColumnOf(table, MethodName(methods[k]) + " time"))->text());
        // The results file rounds to 6 decimals; the table keeps every digit.
        QVERIFY(std::fabs(shown - fields[4 + 2 * k].trimmed().toDouble()) <= 5.0000001e-7);
        const EventRef event = window.events()[static_cast<std::size_t>(row)];
        QCOMPARE(shown, state->results.time[methods[k]][event.eventType][event.number]);
      }
      window.selectEvent(row);
      QVERIFY(window.plot()->plot().haveCurve);
      VerifyMarkers(window, *state, window.events()[static_cast<std::size_t>(row)]);
    }
  }

  // "Export ..." over the loaded data file asks first, naming it; No keeps the file. A new name
  // is written without a question.
  void exportOverTheDataFileAsksByItsName() {
    testsupport::TemporaryDirectory dir;
    const std::string text = GeneratedFile().text;
    testsupport::WriteTextFile(dir.File("run.csv"), text);
    MainWindow main(testsupport::DialogPath(dir.path()));
    testsupport::MessageLog messages;
    messages.Attach(main);
    QStringList questions;
    main.questionHook = [&questions](const QString& question) {
      questions << question;
      return false;
    };
    main.LoadDataFile(testsupport::DialogPath(dir.path()), QStringLiteral("run.csv"));
    main.RunTimings();
    main.ShowLightCurves();
    LightCurveWindow* window = main.lightCurvesWindow();
    QVERIFY(window != nullptr);
    window->saveCurrentPlotAs(QString::fromStdString(dir.File("run.csv")));
    QCOMPARE(questions, QStringList{"Replace the observations file run.csv?"});
    QVERIFY(testsupport::ReadBytes(dir.File("run.csv")) == text);
    questions.clear();
    window->saveCurrentPlotAs(QString::fromStdString(dir.File("plot.png")));
    QVERIFY(questions.isEmpty());
    QCOMPARE(QImage(QString::fromStdString(dir.File("plot.png"))).size(), window->exportSize());
    QCOMPARE(messages.Take(), QStringList());
  }

  // Menu View - "Light Curves ...": like menu "Save ...", it needs a solution; the window it
  // opens exists once and follows every run and load.
  void menuEntryNeedsASolutionAndTheWindowFollowsTheState() {
    testsupport::TemporaryDirectory dir;
    testsupport::WriteTextFile(dir.File("run.csv"), GeneratedFile().text);
    MainWindow main(testsupport::DialogPath(dir.path()));
    testsupport::MessageLog messages;
    messages.Attach(main);
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    QMenu* view = main.findChild<QMenu*>(QStringLiteral("mView"));
    QAction* entry = main.findChild<QAction*>(QStringLiteral("mLightCurves"));
    QVERIFY(view != nullptr && entry != nullptr);
    QCOMPARE(entry->text(), QStringLiteral("Light Curves ..."));

    QVERIFY(entry->isEnabled());
    testsupport::PickMenu(main, view, entry);
    QCOMPARE(messages.Take(),
             QStringList{QStringLiteral("Hey!  You need to find a solution first.")});
    QVERIFY(main.lightCurvesWindow() == nullptr);

    auto load = [&] {
      main.LoadDataFile(testsupport::DialogPath(dir.path()), QStringLiteral("run.csv"));
    };
    load();
    testsupport::PickMenu(main, view, entry);  // loaded but not run: still no solution
    QCOMPARE(messages.Take().size(), 1);
    QVERIFY(main.lightCurvesWindow() == nullptr);

    main.RunTimings();
    testsupport::PickMenu(main, view, entry);
    LightCurveWindow* window = main.lightCurvesWindow();
    QVERIFY(window != nullptr);
    QVERIFY(window->isVisible());
    // The star's name, from the data file's first comment line ("V1234 Cyg photometry").
    QCOMPARE(window->windowTitle(), QStringLiteral("Light Curves - V1234 Cyg"));
    QVERIFY(window->plot()->plot().title.startsWith(QStringLiteral("V1234 Cyg: ")));
    const int rows = RowCount(window->table());
    QCOMPARE(rows, static_cast<int>(TimedEvents(main.state()).size()));
    QVERIFY(rows >= 4);
    QVERIFY(window->plot()->hasPlot());
    main.ShowLightCurves();
    QCOMPARE(main.lightCurvesWindow(), window);  // exists once

    load();  // a further load: the open window empties, the menu asks for a solution again
    QCOMPARE(RowCount(window->table()), 0);
    QVERIFY(!window->plot()->hasPlot());
    main.ShowLightCurves();
    QCOMPARE(messages.Take().size(), 1);

    main.RunTimings();  // the next run fills the open window
    QCOMPARE(RowCount(window->table()), rows);
    QVERIFY(window->plot()->hasPlot());

    window->close();  // closed by its frame: destroyed, and made afresh next time
    QTRY_VERIFY(main.lightCurvesWindow() == nullptr);
    main.ShowLightCurves();
    QVERIFY(main.lightCurvesWindow() != nullptr);
    QCOMPARE(RowCount(main.lightCurvesWindow()->table()), rows);
    QVERIFY(messages.Take().isEmpty());
  }

  // Opened as it first comes, the window fits the screen it opens on (a laptop's 1280 pixels, or
  // the 800 x 600 of the offscreen test screen), with the plot still usable.
  void firstOpenedTheWindowFitsTheScreen() {
    const SyntheticFile file = GeneratedFile();
    auto state = SolvedState(file);
    LightCurveWindow window(*state);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QRect screen = window.screen()->availableGeometry();
    QVERIFY2(
        window.frameGeometry().width() <= screen.width(),
        qPrintable(QString("%1 > %2").arg(window.frameGeometry().width()).arg(screen.width())));
    QVERIFY(window.frameGeometry().height() <= screen.height());
    QVERIFY(window.plot()->width() >= window.plot()->minimumSizeHint().width());
    VerifyMarkers(window, *state, TimedEvents(*state).front());
  }

  void onlyTheMethodsOfTheLastRunGetColumns() {
    const SyntheticFile file = GeneratedFile();
    auto state = SolvedState(file);
    state->lastRunSelection.fourier = false;
    state->lastRunSelection.primary = false;
    LightCurveWindow window(*state);
    QCOMPARE(RowCount(window.table()), static_cast<int>(state->windows.windowCount[2]));
    QCOMPARE(ColumnOf(window.table(), "Fourier time"), -1);
    QVERIFY(ColumnOf(window.table(), "SI classic error") > 0);
    QVERIFY(!window.plot()->plot().haveCurve);
    QCOMPARE(window.plot()->plot().marks.size(), std::size_t{2});
  }

  void checkTextNamesWhatNeedsALook() {
    const SyntheticFile file = GeneratedFile();
    auto state = SolvedState(file);
    state->haveBootstrapErrors = true;
    EventDetails& details = state->eventDetails[1][1];
    details.haveBootstrapError = {false, true, true, true};
    struct Case {
      double kweeTime, kweeError, fourierTime, fourierError;
      bool fourierFellBack;
      double kweeBootstrap, fourierBootstrap, siBootstrap;  // 0: none
      const char* expected;
    } cases[] = {
        // Combined bootstrap error sqrt(0.0003^2 + 0.0004^2) = 0.0005; three times that is
        // 0.0015 day. SI sits at 0.5000 with a bootstrap error of 0.0012 (combined with
        // Fourier's 0.0004: 0.001265, three times 0.003795).
        {0.5000, 0.0003, 0.5014, 0.0004, false, 0.0003, 0.0004, 0.0012, ""},
        {0.5000, 0.0003, 0.5016, 0.0004, false, 0.0003, 0.0004, 0.0012,
         "Kwee: disagree; Fourier: disagree"},
        // The methods' own errors take no part: Kwee's tiny one does not make 0.0016 a miss.
        {0.5000, 0.00001, 0.5016, 0.00001, false, 0.0003, 0.0004, 0.0012,
         "Kwee: disagree; Fourier: disagree"},
        {0.5000, 0.00001, 0.5016, 0.00001, false, 0.0006, 0.0008, 0.0012, ""},
        // Every pair that has bootstrap errors, SI's included (in days like the others).
        {0.5000, 0.0003, 0.5040, 0.0004, false, 0.0030, 0.0004, 0.0012,
         "Fourier: disagree; SI: disagree"},
        // Without a bootstrap error a method is compared with none, and is marked for having
        // none.
        {0.5000, 0.0003, 0.5040, 0.0004, false, 0.0, 0.0004, 0.0,
         "Kwee: no-bootstrap; SI: no-bootstrap"},
        {0.5000, 0.0, 0.5000, 0.0004, false, 0.0003, 0.0004, 0.0012, "Kwee: no-error"},
        {0.5000, 0.0003, 0.5000, 0.0004, true, 0.0003, 0.0004, 0.0012, "Fourier: fallback"},
        {0.5000, 0.0003, 0.5000, 0.0, true, 0.0003, 0.0004, 0.0012, "Fourier: fallback, no-error"},
        // A time that is no number has no error worth the name.
        {std::nan(""), 0.0003, 0.5, 0.0004, false, 0.0003, 0.0004, 0.0012, "Kwee: no-error"},
        // A time outside the window's observations (here half a day before them), which the
        // others' bootstrap errors also tell from theirs.
        {0.0, 0.0003, 0.5, 0.0004, false, 0.0003, 0.0004, 0.0012,
         "Kwee: disagree, outside; Fourier: disagree; SI: disagree"},
    };
    const EventRef event{1, 1};
    // Times counted so that 0.5 lies amid the window's observations.
    const ObservationTable& obs = state->observations;
    const double origin =
        0.5 * (obs.hjd[state->windows.firstRow[1][1]] + obs.hjd[state->windows.lastRow[1][1]]) -
        0.502;
    for (const Case& c : cases) {
      state->results.time[Kwee][1][1] = origin + c.kweeTime;
      state->results.error[Kwee][1][1] = c.kweeError;
      state->results.time[Fourier][1][1] = origin + c.fourierTime;
      state->results.error[Fourier][1][1] = c.fourierError;
      state->results.time[SI][1][1] = origin + 0.5;
      state->eventDetails[1][1].fellBack[Fourier] = c.fourierFellBack;
      const double bootstrap[] = {0.0, c.kweeBootstrap, c.fourierBootstrap, c.siBootstrap};
      for (TimingMethod m : {Kwee, Fourier, SI}) {
        details.haveBootstrapError[m] = bootstrap[m] > 0.0;
        details.bootstrapError[m] = bootstrap[m];
      }
      QCOMPARE(EventCheckText(*state, event), QString::fromLatin1(c.expected));
    }
    // Bootstrap errors of an earlier run are not used.
    state->results.time[Kwee][1][1] = origin + 0.5;
    state->results.time[Fourier][1][1] = origin + 0.52;
    QVERIFY(EventCheckText(*state, event).contains(QStringLiteral("disagree")));
    state->haveBootstrapErrors = false;
    QCOMPARE(EventCheckText(*state, event), QString());
    // An error of 0 of any method counts, SI's too.
    state->results.error[SI][1][1] = 0.0;
    QVERIFY(EventCheckText(*state, event).contains(QStringLiteral("SI: no-error")));
    LightCurveWindow window(*state);
    const ShownCell check = Cell(window.table(), 0, ColumnOf(window.table(), "Check"));
    QVERIFY(!check->text().isEmpty());
    // The tooltip says what each flag means, and why a time has no bootstrap error.
    QVERIFY(check->toolTip().contains(QStringLiteral("SI no-error: its own error is 0")));
    state->eventDetails[1][1].haveBootstrapError[Kwee] = false;
    state->eventDetails[1][1].noBootstrapReason[Kwee] = NoBootstrapReason::TooFewReplicates;
    QVERIFY(EventCheckToolTip(*state, event)
                .contains(QStringLiteral("Kwee no-bootstrap: no bootstrap error could be formed "
                                         "(the method fell back on more than half of the "
                                         "simulated light curves)")));
  }

  // The bands are the bootstrap errors, for all three methods; the window computes them once
  // per run, when it is refreshed.
  void bandsShowTheBootstrapErrorsOfTheLastRun() {
    const SyntheticFile file = GeneratedFile();
    auto state = SolvedState(file);
    const EventRef event{1, 1};
    // Not computed yet: no bands.
    for (const MethodMark& mark : MakeEventPlotData(*state, event).marks) QVERIFY(!mark.band);

    LightCurveWindow window(*state);
    QVERIFY(state->haveBootstrapErrors);
    const EventPlotData shown = window.plot()->plot();
    QCOMPARE(shown.marks.size(), std::size_t{3});
    for (const MethodMark& mark : shown.marks) {
      QVERIFY(mark.band);
      QVERIFY(state->eventDetails[1][1].haveBootstrapError[mark.method]);
      QCOMPARE(mark.error, state->eventDetails[1][1].bootstrapError[mark.method]);
      // Tens of seconds on these generated minima of ~30 points.
      QVERIFY(mark.error > 1.0 / 86400.0 && mark.error < 200.0 / 86400.0);
    }
    // The table shows them to two digits in days and seconds, in full in the tooltip.
    QTableView* table = window.table();
    for (TimingMethod m : {Kwee, Fourier, SI}) {
      const ShownCell item =
          Cell(table, 0, ColumnOf(table, MethodName(m) + " bootstrap error"));
      QVERIFY(item.index.isValid());
      QCOMPARE(item->text(), ErrorInDaysText(state->eventDetails[1][1].bootstrapError[m]));
      QCOMPARE(FullFigureOfTip(item->toolTip()), state->eventDetails[1][1].bootstrapError[m]);
      QVERIFY(item->toolTip().contains(QStringLiteral("noise")));
    }

    // Drawn: the bright side of the panel is tinted within SI's band and white beyond the
    // leftmost band edge.
    window.resize(1200, 600);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QImage image = window.plot()->grab().toImage();
    const PlotGeometry g = window.plot()->plotGeometry();
    const int row = static_cast<int>(g.mainPanel.top()) + 4;
    double leftmost = shown.marks[0].time - shown.marks[0].error;
    for (const MethodMark& mark : shown.marks)
      leftmost = std::min(leftmost, mark.time - mark.error);
    const MethodMark& si = shown.marks[2];
    QCOMPARE(si.method, SI);
    QVERIFY(QColor(image.pixel(static_cast<int>(g.xToPixel(si.time - 0.5 * si.error)), row)) !=
            QColor(Qt::white));
    const int beyond = static_cast<int>(g.xToPixel(leftmost)) - 3;
    QVERIFY(beyond > g.mainPanel.left());
    QCOMPARE(QColor(image.pixel(beyond, row)), QColor(Qt::white));

    // Once per run: a refresh keeps them (a marked value survives); the next run clears them
    // and the next refresh computes them afresh.
    state->eventDetails[1][1].bootstrapError[Kwee] = 0.125;
    window.refresh();
    QCOMPARE(window.plot()->plot().marks[0].error, 0.125);
    state->haveBootstrapErrors = false;  // what RunAll does
    window.refresh();
    QVERIFY(state->haveBootstrapErrors);
    QVERIFY(state->eventDetails[1][1].bootstrapError[Kwee] != 0.125);
  }

  void selectingARowPlotsItsEventWithTheMarkersOnTheTimes() {
    const SyntheticFile file = GeneratedFile();
    auto state = SolvedState(file);
    LightCurveWindow window(*state);
    window.resize(1200, 600);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const std::vector<EventRef> events = TimedEvents(*state);
    const int last = static_cast<int>(events.size()) - 1;
    window.table()->selectRow(last);
    QCOMPARE(window.currentEventIndex(), last);
    const EventPlotData& shown = window.plot()->plot();
    QVERIFY(shown.title.contains(QStringLiteral("secondary minimum")));
    const EventRef event = events.back();
    QCOMPARE(
        static_cast<int>(shown.observations.size()),
        state->windows.lastRow[2][event.number] - state->windows.firstRow[2][event.number] + 1);
    QCOMPARE(shown.reflected.size(), shown.observations.size());
    QCOMPARE(shown.residuals.size(), shown.observations.size());
    VerifyMarkers(window, *state, event);
  }

  void arrowKeysMoveThroughTheEvents() {
    const SyntheticFile file = GeneratedFile();
    auto state = SolvedState(file);
    LightCurveWindow window(*state);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(window.currentEventIndex(), 0);
    const QString firstTitle = window.plot()->plot().title;
    const double firstTime = window.plot()->plot().observations.front().x();
    window.table()->setFocus();
    QTest::keyClick(window.table(), Qt::Key_Down);
    QCOMPARE(window.currentEventIndex(), 1);
    QVERIFY(window.plot()->plot().observations.front().x() != firstTime ||
            window.plot()->plot().title != firstTitle);
    VerifyMarkers(window, *state, TimedEvents(*state)[1]);
    // From the plot, too.
    window.plot()->setFocus();
    QTest::keyClick(window.plot(), Qt::Key_Down);
    QCOMPARE(window.currentEventIndex(), 2);
    QTest::keyClick(window.plot(), Qt::Key_Up);
    QTest::keyClick(window.plot(), Qt::Key_Left);
    QCOMPARE(window.currentEventIndex(), 0);
    QTest::keyClick(window.plot(), Qt::Key_Up);  // stays on the first
    QCOMPARE(window.currentEventIndex(), 0);
    QCOMPARE(window.plot()->plot().title, firstTitle);
  }

  void exportAllWritesOneNonBlankPngPerEvent() {
    const SyntheticFile file = GeneratedFile();
    auto state = SolvedState(file);
    LightCurveWindow window(*state);
    // At the chosen size, by default 1600 x 1000.
    QCOMPARE(window.exportSize(), QSize(ExportImageWidth, ExportImageHeight));
    QVERIFY(window.exportSize().width() >= 1600);
    window.setExportSize(QSize(1200, 700));
    QTemporaryDir dir;
    std::vector<std::string> messages;
    const QString target = dir.filePath(QStringLiteral("plots"));  // made when missing
    QVERIFY(window.exportAllPlots(target, [&](const Message& m) { messages.push_back(m.text); }));
    QVERIFY(messages.empty());
    const QStringList names = QDir(target).entryList(QDir::Files, QDir::Name);
    const std::vector<EventRef> events = TimedEvents(*state);
    QCOMPARE(static_cast<int>(names.size()), static_cast<int>(events.size()));
    for (int i = 0; i < static_cast<int>(events.size()); ++i) {
      // Sorted by name is sorted by event.
      QCOMPARE(names[i], EventPlotFileName(*state, events[static_cast<std::size_t>(i)], i + 1));
      const QImage image(QDir(target).filePath(names[i]));
      QCOMPARE(image.size(), QSize(1200, 700));
      QVERIFY(NonWhitePixels(image) > 5000);
    }
    QVERIFY(names.front().startsWith(QStringLiteral("event-0001- I").remove(' ')));
    // The shown plot as PDF, SVG and PNG.
    window.setExportSize(QSize(ExportImageWidth, ExportImageHeight));
    QVERIFY(window.exportCurrentPlot(dir.filePath("current.pdf")));
    QVERIFY(window.exportCurrentPlot(dir.filePath("current.svg")));
    QVERIFY(window.exportCurrentPlot(dir.filePath("current.png")));
    QCOMPARE(QImage(dir.filePath("current.png")).size(), QSize(1600, 1000));
    QVERIFY(NonWhitePixels(QImage(dir.filePath("current.png"))) > 5000);
    QFile svg(dir.filePath("current.svg"));
    QVERIFY(svg.open(QIODevice::ReadOnly));
    QVERIFY(svg.readAll().contains("<svg"));
  }

  // kelvara-batch --plots with the view's writer: one PNG per results line.
  // The status line names the directory as it is, also one that looks like markup.
  void statusNamesAMarkupLikeDirectoryAsItIs() {
    const SyntheticFile file = GeneratedFile();
    auto state = SolvedState(file);
    LightCurveWindow window(*state);
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("<b>plots"));
    QVERIFY(window.exportAllPlots(target, [](const Message&) {}));
    auto* status = window.findChild<QLabel*>(QStringLiteral("statusLabel"));
    QVERIFY(status != nullptr);
    QVERIFY(status->text().endsWith(QDir::toNativeSeparators(target)));
    QCOMPARE(status->textFormat(), Qt::PlainText);
  }

  void exportAllReportsADirectoryThatCannotBeMade() {
    const SyntheticFile file = GeneratedFile();
    auto state = SolvedState(file);
    QTemporaryDir dir;
    testsupport::WriteTextFile(dir.filePath("afile").toStdString(), "x");
    std::vector<std::string> messages;
    QVERIFY(!WriteEventPlots(*state, dir.filePath("afile/plots").toStdString(),
                             [&](const Message& m) { messages.push_back(m.text); }));
    QCOMPARE(messages.size(), std::size_t{1});
    QCOMPARE(QString::fromStdString(messages[0]), QStringLiteral("Error!!Error: Path not found."));
  }

  // A plot is never written over the data file or the results file, whatever their names; the
  // file is left as it was and the writing ends with the message.
  void aPlotNeverReplacesTheDataOrTheResults() {
    const SyntheticFile file = GeneratedFile();
    auto state = SolvedState(file);
    QTemporaryDir dir;
    const QString first = EventPlotFileName(*state, TimedEvents(*state).front(), 1);
    for (const bool dataFile : {true, false}) {
      const std::string taken = dir.filePath(first).toStdString();
      testsupport::WriteTextFile(taken, "observations or results");
      state->dataDirectory = dataFile ? dir.path().toStdString() : std::string("/nowhere");
      state->dataFileName = dataFile ? first.toStdString() : std::string("data.csv");
      state->resultsDirectory = dataFile ? std::string() : dir.path().toStdString();
      state->resultsFileName = dataFile ? std::string() : first.toStdString();
      std::vector<std::string> messages;
      QVERIFY(!WriteEventPlots(*state, dir.path().toStdString(),
                               [&](const Message& m) { messages.push_back(m.text); }));
      QCOMPARE(messages, std::vector<std::string>{"Error!!Error: File already exists."});
      QCOMPARE(testsupport::ReadBytes(taken), std::string("observations or results"));
    }
  }

  // A plot file is made whole before it takes its name: one that cannot be written leaves an
  // earlier file of that name as it was, and no temporary file.
  void aPlotThatCannotBeWrittenKeepsTheEarlierFile() {
    const SyntheticFile file = GeneratedFile();
    auto state = SolvedState(file);
    LightCurveWindow window(*state);
    QTemporaryDir dir;
    const std::string earlier = dir.filePath("plot.png").toStdString();
    testsupport::WriteTextFile(earlier, "earlier");
    QCOMPARE(WriteEventPlotFile(window.plot()->plot(), QSize(640, 440), "/dev/full"),
             FileError::DiskFull);
    QCOMPARE(WriteEventPlotFile(window.plot()->plot(), QSize(640, 440),
                                dir.filePath("no such dir/plot.png")),
             FileError::PathNotFound);
    QCOMPARE(testsupport::ReadBytes(earlier), std::string("earlier"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"plot.png"});
  }

  void fileNamesSortByEventAndStayInTheDirectory() {
    ProgramState state;
    struct Case {
      int eventType, position;
      const char* night;
      const char* expected;
    } cases[] = {
        {1, 1, "12", "event-0001-I-night12.png"},
        {2, 37, " 7 ", "event-0037-II-night7.png"},
        {2, 2000, "../../etc/x", "event-2000-II-night.._.._etc_x.png"},
        {1, 5, "", "event-0005-I.png"},
    };
    for (const Case& c : cases) {
      state.results.nightId[c.eventType][1] = c.night;
      QCOMPARE(EventPlotFileName(state, {c.eventType, 1}, c.position),
               QString::fromLatin1(c.expected));
    }
  }

  // Errors for reading at a glance: two significant digits, in days and in seconds.
  void errorTextsHaveTwoSignificantDigits() {
    struct Case {
      double value;
      const char* twoDigits;
      const char* inDays;
    } cases[] = {
        {6.16691670443705e-05, "0.000062", "0.000062 d (5.3 s)"},
        {9.96e-05, "0.00010", "0.00010 d (8.6 s)"},  // rounds up to the next power of ten
        {0.000192, "0.00019", "0.00019 d (17 s)"},
        {0.0123456, "0.012", "0.012 d (1100 s)"},
        {1234.5, "1200", "1200 d"},  // a Fourier fit that could not determine a time
        {0.0, "0", "0 d (0 s)"},
        {std::nan(""), "NaN", "NaN d"},
    };
    for (const Case& c : cases) {
      QCOMPARE(TwoDigitText(c.value), QString::fromLatin1(c.twoDigits));
      QCOMPARE(ErrorInDaysText(c.value), QString::fromLatin1(c.inDays));
    }
  }

  void numberTextsKeepEveryDigit() {
    struct Case {
      double value;
      const char* full;
      const char* hjd;
    } cases[] = {
        {58000.3217, "58000.3217", "2458000.3217"},
        {58000.32171234567, "58000.32171234567", "2458000.32171234567"},
        {0.000125, "0.000125", "2400000.000125"},
        {0.0, "0", "2400000"},
        {std::nan(""), "NaN", "NaN"},
    };
    for (const Case& c : cases) {
      QCOMPARE(QString::fromStdString(FullPrecisionText(c.value)), QString::fromLatin1(c.full));
      QCOMPARE(QString::fromStdString(FullHjdText(c.value)), QString::fromLatin1(c.hjd));
    }
  }

  // Re-timing by hand on the plot: a drag sets the window's first and last observation, a click
  // leaves one out; the event then carries exactly what the methods give on those rows, is
  // marked in the table, and Reset Window gives the run's figures back.
  void aDraggedRangeAndALeftOutPointAreTimedAsTheMethodsTimeThem() {
    testsupport::TemporaryDirectory dir;
    testsupport::WriteTextFile(dir.File("sky.csv"), GeneratedFile().text);
    auto state = std::make_unique<ProgramState>();
    QVERIFY(ReadDataFile(*state, dir.File("sky.csv"), {}));
    RunAll(*state, DefaultPhaseWindows(), Selection{}, {});
    LightCurveWindow window(*state);
    std::vector<QString> shownMessages;
    window.messageHook = [&](const QString& text, const QString&) {
      shownMessages.push_back(text);
    };
    window.resize(1300, 700);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.selectEvent(0);
    const ProgramState run(*state);  // the run's figures
    const QString runCheck = Cell(window.table(), 0, ColumnOf(window.table(), "Check"))->text();
    const EventRef event = window.events().front();
    const int e = event.eventType, n = event.number;
    QVERIFY(!window.findChild<QPushButton*>("resetButton")->isEnabled());

    LightCurvePlot* plot = window.plot();
    const EventPlotData before = plot->plot();
    const std::size_t count = before.observations.size();
    QVERIFY(count > 12);
    QVERIFY(!before.context.empty());  // the night's neighbouring rows are shown too
    PlotGeometry g = plot->plotGeometry();
    const auto between = [&](std::size_t i) {
      return static_cast<int>(std::lround(0.5 * (g.xToPixel(before.observations[i].x()) +
                                                 g.xToPixel(before.observations[i + 1].x()))));
    };
    // From between the 3rd and 4th to between the 4th and 3rd from the end.
    const int y = static_cast<int>(g.mainPanel.top()) + 10;
    QTest::mousePress(plot, Qt::LeftButton, {}, QPoint(between(2), y));
    QTest::mouseMove(plot, QPoint((between(2) + between(count - 4)) / 2, y));
    QTest::mouseMove(plot, QPoint(between(count - 4), y));
    QTest::mouseRelease(plot, Qt::LeftButton, {}, QPoint(between(count - 4), y));
    QVERIFY(shownMessages.empty());
    QVERIFY(state->eventEdits[e][n].edited);
    QCOMPARE(int(state->eventEdits[e][n].firstRow), before.observationRows[3]);
    QCOMPARE(int(state->eventEdits[e][n].lastRow), before.observationRows[count - 4]);

    // A click on an observation leaves it out.
    const EventPlotData dragged = plot->plot();
    g = plot->plotGeometry();
    const std::size_t k = dragged.observations.size() / 2;
    const int leftOut = dragged.observationRows[k];
    QTest::mouseClick(
        plot, Qt::LeftButton, {},
        QPoint(static_cast<int>(std::lround(g.xToPixel(dragged.observations[k].x()))),
               static_cast<int>(std::lround(g.yToPixel(dragged.observations[k].y())))));
    QVERIFY(shownMessages.empty());
    QCOMPARE(state->eventEdits[e][n].leftOut, std::vector<RowIndex>{RowIndex(leftOut)});
    QCOMPARE(plot->plot().leftOutRows, std::vector<int>{leftOut});

    // The times are those of the methods on exactly the rows kept.
    std::vector<double> time, mag;
    for (int r = before.observationRows[3]; r <= before.observationRows[count - 4]; ++r) {
      if (r == leftOut) continue;
      time.push_back(state->observations.nightTime[r]);
      mag.push_back(state->observations.vMinusC[r]);
    }
    const double base = EventBaseDay(*state, event);
    const TimingMethodSet methods = RealTimingMethods();
    for (TimingMethod m : {Kwee, Fourier, SI}) {
      const WindowTiming timing = TimeEventWindow(methods, m, time, mag, {});
      QCOMPARE(state->results.time[m][e][n], base + timing.result.time);
      QCOMPARE(state->results.error[m][e][n], timing.result.error);
      QVERIFY(state->results.time[m][e][n] != run.results.time[m][e][n]);
    }
    QTableView* table = window.table();
    QVERIFY(Cell(table, 0, ColumnOf(table, "Check"))->text().contains("Kwee: edited"));
    QVERIFY(!runCheck.contains("edited"));
    QVERIFY(plot->plot().title.endsWith(QStringLiteral(", re-timed by hand")));
    // A second click takes it back.
    QTest::mouseClick(
        plot, Qt::LeftButton, {},
        QPoint(static_cast<int>(std::lround(g.xToPixel(dragged.observations[k].x()))),
               static_cast<int>(std::lround(g.yToPixel(dragged.observations[k].y())))));
    QVERIFY(state->eventEdits[e][n].leftOut.empty());

    // Reset Window: the detected window and the run's very figures again.
    QPushButton* reset = window.findChild<QPushButton*>("resetButton");
    QVERIFY(reset->isEnabled());
    testsupport::Click(reset);
    QVERIFY(!state->eventEdits[e][n].edited);
    QVERIFY(!reset->isEnabled());
    for (TimingMethod m : {Kwee, Fourier, SI}) {
      QCOMPARE(state->results.time[m][e][n], run.results.time[m][e][n]);
    }
    QCOMPARE(Cell(table, 0, ColumnOf(table, "Check"))->text(), runCheck);

    // A window of two observations cannot be timed: a message, and nothing changes.
    g = plot->plotGeometry();
    const int a = static_cast<int>(std::lround(g.xToPixel(before.observations[5].x()))) - 1;
    const int b = static_cast<int>(std::lround(g.xToPixel(before.observations[6].x()))) + 1;
    QTest::mousePress(plot, Qt::LeftButton, {}, QPoint(a - 4, y));
    QTest::mouseMove(plot, QPoint(b, y));
    QTest::mouseRelease(plot, Qt::LeftButton, {}, QPoint(b, y));
    QCOMPARE(shownMessages.size(), std::size_t{1});
    QCOMPARE(shownMessages.front(),
             QStringLiteral("The window must keep at least 3 observations."));
    QVERIFY(!state->eventEdits[e][n].edited);
  }

  // The identification columns stay in view while the method columns scroll sideways.
  void theIdentificationColumnsStayInView() {
    const SyntheticFile file = GeneratedFile();
    auto state = SolvedState(file);
    LightCurveWindow window(*state);
    window.resize(900, 500);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTableView* table = window.table();
    auto* frozen = table->findChild<QTableView*>(QStringLiteral("frozenColumns"));
    QVERIFY(frozen != nullptr && frozen->isVisible());
    for (int c = 0; c < table->model()->columnCount(); ++c) QCOMPARE(frozen->isColumnHidden(c), c >= 5);
    QCOMPARE(frozen->model(), table->model());
    QCOMPARE(frozen->selectionModel(), table->selectionModel());
    QVERIFY(table->horizontalScrollBar()->maximum() > 0);  // the method columns need scrolling
    table->horizontalScrollBar()->setValue(table->horizontalScrollBar()->maximum());
    // The night and type are still drawn at the left edge, over the scrolled columns.
    QCOMPARE(frozen->geometry().left(), table->frameWidth());
    QCOMPARE(frozen->columnViewportPosition(0), 0);
    QCOMPARE(frozen->columnWidth(3), table->columnWidth(3));
    const QRect typeCell = frozen->visualRect(frozen->model()->index(0, 3));
    QVERIFY(typeCell.right() < frozen->width());
    // Selecting a row in one selects it in the other; they scroll up and down together.
    window.selectEvent(2);
    QVERIFY(frozen->selectionModel()->isRowSelected(2, {}));
    table->verticalScrollBar()->setValue(table->verticalScrollBar()->maximum());
    QCOMPARE(frozen->verticalScrollBar()->value(), table->verticalScrollBar()->value());
  }

  // Export All never writes a picture over the loaded data file: the plot's name is taken as
  // one that exists already.
  void exportAllNeverReplacesTheDataFile() {
    const SyntheticFile file = GeneratedFile();
    auto state = SolvedState(file);
    QTemporaryDir dir;
    const QString name = EventPlotFileName(*state, TimedEvents(*state).front(), 1);
    testsupport::WriteTextFile(dir.filePath(name).toStdString(), file.text);
    state->dataDirectory = dir.path().toStdString();
    state->dataFileName = name.toStdString();
    std::vector<Message> messages;
    QVERIFY(!WriteEventPlots(*state, dir.path().toStdString(),
                             [&](const Message& m) { messages.push_back(m); }));
    QCOMPARE(messages.size(), std::size_t{1});
    QCOMPARE(QString::fromStdString(messages[0].text),
             QStringLiteral("Error!!Error: File already exists."));
    QCOMPARE(QString::fromStdString(messages[0].file), dir.filePath(name));
    QVERIFY(testsupport::ReadBytes(dir.filePath(name).toStdString()) == file.text);
  }

  void followsTheStateAfterALoadAndAnotherRun() {
    const SyntheticFile file = GeneratedFile();
    auto state = SolvedState(file);
    LightCurveWindow window(*state);
    window.selectEvent(2);
    QCOMPARE(window.currentEventIndex(), 2);
    // A further load clears the solution: no events until the next run.
    state->haveSolution = false;
    window.refresh();
    QCOMPARE(RowCount(window.table()), 0);
    QVERIFY(!window.plot()->hasPlot());
    QCOMPARE(window.currentEventIndex(), -1);
    // The next run: the events are back, the first one shown.
    state->haveSolution = true;
    window.refresh();
    QCOMPARE(RowCount(window.table()), static_cast<int>(TimedEvents(*state).size()));
    QCOMPARE(window.currentEventIndex(), 0);
    QVERIFY(window.plot()->hasPlot());
    // A run that timed no windows.
    state->lastRunSelection.primary = false;
    state->lastRunSelection.secondary = false;
    window.refresh();
    QCOMPARE(RowCount(window.table()), 0);
    QVERIFY(!window.plot()->hasPlot());
  }
};

}  // namespace kelvara

QTEST_MAIN(kelvara::LightCurveWindowTest)
#include "light_curve_window_test.moc"
