// The light-curve view on a long imported light curve: the list's filters, the steps through it,
// the overview strip's decimation and marks, the local baseline on the event plot, and the time
// from a finished import and run of five million rows to the view's first paint.
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QtTest>
#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "core/event_edit.h"
#include "core/run_driver.h"
#include "import/import_light_curve.h"
#include "plots/light_curve_plot.h"
#include "ui/event_list_model.h"
#include "ui/light_curve_window.h"
#include "ui/overview_strip.h"
#include "ui/window_test_support.h"

namespace kelvara {
namespace {

using testsupport::Click;

// The sanitizers' builds run many times slower: there the time is printed, not judged, on a
// smaller curve.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

constexpr double kPeriod = 0.41237;  // no whole number of cadences: the fold fills every bin
constexpr double kEpoch = 2459000.1;

// A binary of P = 0.41237 d seen at `cadenceSeconds` for `days` days from BJD 2459000, in sectors
// of 27.4 days with a day's gap between them (windows cut by a gap are partial), the out-of-
// eclipse light drifting slowly (a spot's rotation: the local baseline has a slope to take
// out), with a little scatter.
LightCurve SpaceCurve(double days, double cadenceSeconds) {
  LightCurve curve;
  const double step = cadenceSeconds / 86400.0;
  const auto rows = static_cast<std::size_t>(days / step);
  curve.time.reserve(rows);
  curve.brightness.reserve(rows);
  curve.line.reserve(rows);
  curve.sector.reserve(rows);
  for (std::size_t i = 0; i < rows; ++i) {
    const double day = static_cast<double>(i) * step;
    const double inSector = std::fmod(day, 27.4);
    if (inSector > 26.4) continue;  // the orbit's gap
    const double t = 2459000.0 + day;
    const double phase = (t - kEpoch) / kPeriod - std::floor((t - kEpoch) / kPeriod);
    const double u = std::min(phase, 1.0 - phase) * kPeriod;  // from the primary
    const double v = std::fabs(phase - 0.5) * kPeriod;        // from the secondary
    double mag = 0.004 * std::sin(2.0 * M_PI * day / 3.1) + 0.001 * std::sin(1.7 * i);
    if (u < 0.03) mag += 0.5 * (1.0 - (u / 0.03) * (u / 0.03));
    if (v < 0.03) mag += 0.2 * (1.0 - (v / 0.03) * (v / 0.03));
    curve.time.push_back(t);
    curve.brightness.push_back(mag);
    curve.line.push_back(static_cast<int>(i) + 1);
    curve.sector.push_back(1 + static_cast<int>(day / 27.4));
  }
  curve.exposure.assign(curve.time.size(), step);
  curve.timeColumnName = "time";
  curve.timeStandard = ColumnTimeStandard{TimeStandard::BjdTdb, 0.0};
  return curve;
}

// The curve imported and run as the main window's Run does for an import: windows from the
// ephemeris with the linear baseline, here timed by Kwee and van Woerden alone.
std::unique_ptr<ProgramState> ImportedAndRun(const LightCurve& curve) {
  ImportSettings settings;
  settings.outputStandard = TimeStandard::BjdTdb;
  settings.ephemeris = Ephemeris{kEpoch, kPeriod, TimeStandard::BjdTdb};
  auto state = std::make_unique<ProgramState>();
  if (!ImportLightCurve(*state, curve, "long.txt", settings, nullptr)) return nullptr;
  WindowChoice choice;
  choice.source = WindowSource::Ephemeris;
  choice.baseline = BaselineModel::Linear;
  Selection kweeOnly;
  kweeOnly.SetEveryMethod(false);
  kweeOnly.kwee = true;
  RunAll(*state, DefaultPhaseWindows(), choice, kweeOnly, nullptr);
  return state;
}

// Records when each watched widget is first painted.
class FirstPaints : public QObject {
 public:
  FirstPaints(const QElapsedTimer& clock, std::vector<QWidget*> widgets)
      : clock_(clock), widgets_(std::move(widgets)), at_(widgets_.size(), -1) {
    for (QWidget* widget : widgets_) widget->installEventFilter(this);
  }
  bool AllPainted() const {
    return std::all_of(at_.begin(), at_.end(), [](qint64 t) { return t >= 0; });
  }
  qint64 Last() const { return *std::max_element(at_.begin(), at_.end()); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) {
      for (std::size_t i = 0; i < widgets_.size(); ++i) {
        if (widgets_[i] == watched && at_[i] < 0) at_[i] = clock_.elapsed();
      }
    }
    return false;
  }

 private:
  const QElapsedTimer& clock_;
  std::vector<QWidget*> widgets_;
  std::vector<qint64> at_;
};

class LightCurveScaleTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    // 90 days at 2 min: some 63000 rows in four sectors, about 450 minima of each kind.
    state_ = ImportedAndRun(SpaceCurve(90.0, 120.0));
    QVERIFY(state_ != nullptr);
    QVERIFY(state_->windows.windowCount[1] > 200);
  }
  void cleanupTestCase() { state_.reset(); }

  // Each column holds the least and the greatest value of the rows that fall in it, whatever
  // their order; empty columns are marked; rows outside the range and values that are not
  // finite are left out.
  void decimationKeepsEachColumnsRange() {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<double> time = {0.95, 0.05, 0.10, 0.55, 1.0, 2.0, 0.3, -0.1};
    const std::vector<double> value = {4.0, 1.0, -2.0, 7.0, 5.0, 9.0, nan, 3.0};
    const std::vector<ColumnRange> columns = DecimateToColumns(time, value, 0.0, 1.0, 4);
    QCOMPARE(columns.size(), std::size_t{4});
    // [0, 0.25): 1 and -2; [0.25, 0.5): only a NaN; [0.5, 0.75): 7; [0.75, 1]: 4 and 5 (t = 1 in
    // the last column).
    QVERIFY(columns[0].filled && columns[0].least == -2.0 && columns[0].greatest == 1.0);
    QVERIFY(!columns[1].filled);
    QVERIFY(columns[2].filled && columns[2].least == 7.0 && columns[2].greatest == 7.0);
    QVERIFY(columns[3].filled && columns[3].least == 4.0 && columns[3].greatest == 5.0);
    QVERIFY(DecimateToColumns(time, value, 1.0, 1.0, 4)[0].filled == false);  // no range
    QVERIFY(DecimateToColumns(time, value, 0.0, 1.0, 0).empty());
  }

  // The filters: by EventType, by flag, by sector, together; the counts add up, every listed
  // event passes, and the event shown stays selected where it still passes.
  void theListFiltersByTypeFlagAndSector() {
    LightCurveWindow window(*state_);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    EventListModel* model = window.model();
    const std::size_t all = model->events().size();
    QCOMPARE(all, std::size_t(state_->windows.windowCount[1] + state_->windows.windowCount[2]));
    QCOMPARE(window.table()->model()->rowCount(), static_cast<int>(all));
    QCOMPARE(model->sectors(), (std::vector<int>{1, 2, 3, 4}));
    QVERIFY(window.findChild<QComboBox*>("sectorFilter")->isVisible());

    window.selectEvent(5);
    const EventRef shown = window.events()[5];
    QCOMPARE(shown.eventType, 1);
    window.findChild<QComboBox*>("typeFilter")->setCurrentText("primary minima");
    QCOMPARE(window.events().size(), std::size_t(state_->windows.windowCount[1]));
    QVERIFY(window.events()[static_cast<std::size_t>(window.currentEventIndex())] == shown);
    for (const EventRef& e : window.events()) QCOMPARE(e.eventType, 1);

    // Sectors: each event in its window's first row's sector, the four adding up to them all.
    window.setFilter({});
    std::size_t inSectors = 0;
    for (int sector : model->sectors()) {
      EventFilter filter;
      filter.sector = sector;
      window.setFilter(filter);
      QCOMPARE(window.findChild<QComboBox*>("sectorFilter")->currentText(),
               QString("sector %1").arg(sector));
      for (const EventRef& e : window.events()) {
        const EventRowSpan rows = EventWindowRows(*state_, e.eventType, e.number);
        QCOMPARE(state_->observations.sector[rows.first], sector);
      }
      inSectors += window.events().size();
    }
    QCOMPARE(inSectors, all);

    // Flags: the windows cut by the orbits' gaps are partial; "flagged" lists every event with
    // a check and no other.
    window.setFilter({});
    std::size_t checked = 0;
    for (std::size_t i = 0; i < all; ++i)
      checked += !EventCheckText(*state_, model->events()[i]).isEmpty();
    window.findChild<QComboBox*>("flagFilter")->setCurrentText("flagged");
    QCOMPARE(window.events().size(), checked);
    QVERIFY2(checked > 0 && checked < all, qPrintable(QString("%1 of %2").arg(checked).arg(all)));
    window.findChild<QComboBox*>("flagFilter")->setCurrentText("partial");
    QVERIFY(!window.events().empty());
    for (int row = 0; row < window.table()->model()->rowCount(); ++row) {
      const QString check =
          window.table()->model()->index(row, EventListModel::CheckColumn).data().toString();
      QVERIFY2(check.contains("partial"), qPrintable(check));
    }
    // Together with a type and a sector: the intersection.
    EventFilter both;
    both.eventType = 2;
    both.flag = EventFlag::Partial;
    both.sector = 2;
    window.setFilter(both);
    for (const EventRef& e : window.events()) {
      QCOMPARE(e.eventType, 2);
      QVERIFY(EventCheckText(*state_, e).contains("partial"));
    }
    QCOMPARE(window.findChild<QLabel*>("eventCount")->text(),
             QString("%1 of %2 events").arg(window.events().size()).arg(all));
    // A filter nothing passes: an empty list, no plot, nothing to step to.
    EventFilter none;
    none.flag = EventFlag::Edited;
    window.setFilter(none);
    QVERIFY(window.events().empty());
    QCOMPARE(window.currentEventIndex(), -1);
    QVERIFY(!window.findChild<QPushButton*>("nextButton")->isEnabled());
  }

  // Next and Previous (and their keys N and P) step through the listed events, filtered or not;
  // they stop at the ends.
  void nextAndPreviousStepThroughTheList() {
    LightCurveWindow window(*state_);
    window.show();
    window.activateWindow();  // the keys are the window's shortcuts
    QVERIFY(QTest::qWaitForWindowActive(&window));
    auto* next = window.findChild<QPushButton*>("nextButton");
    auto* previous = window.findChild<QPushButton*>("previousButton");
    QCOMPARE(window.currentEventIndex(), 0);
    QVERIFY(!previous->isEnabled());
    Click(next);
    Click(next);
    QCOMPARE(window.currentEventIndex(), 2);
    // A key clicks its button as a click would, after the button has shown itself pressed.
    QTest::keyClick(window.table(), Qt::Key_P);
    QTRY_COMPARE(window.currentEventIndex(), 1);
    QTest::keyClick(window.plot(), Qt::Key_N);
    QTRY_COMPARE(window.currentEventIndex(), 2);
    // The plot follows: its title is the event's.
    QCOMPARE(window.plot()->plot().title, EventTitle(*state_, window.events()[2]));

    EventFilter secondaries;
    secondaries.eventType = 2;
    window.setFilter(secondaries);
    const int last = static_cast<int>(window.events().size()) - 1;
    window.selectEvent(last - 1);
    Click(next);
    QCOMPARE(window.currentEventIndex(), last);
    QCOMPARE(window.events()[static_cast<std::size_t>(last)].eventType, 2);
    QVERIFY(!next->isEnabled());
    QTest::keyClick(window.table(), Qt::Key_N);
    QTest::qWait(300);
    QCOMPARE(window.currentEventIndex(), last);
  }

  // The overview strip: one column per pixel of its width (never a mark per row), the listed
  // windows marked, the selected one followed, and a click showing the nearest event.
  void theOverviewStripMarksTheListedWindows() {
    LightCurveWindow window(*state_);
    window.resize(1200, 700);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    OverviewStrip* strip = window.overview();
    QTRY_VERIFY(!strip->columns().empty());
    QVERIFY(static_cast<int>(strip->columns().size()) <= strip->width());
    QVERIFY(static_cast<int>(strip->columns().size()) > strip->width() - 20);
    QCOMPARE(strip->markedWindows(), static_cast<int>(window.events().size()));
    // The columns hold the curve's range: the deepest eclipse and the brightest light.
    double faintest = -1e9, brightest = 1e9;
    for (const ColumnRange& c : strip->columns()) {
      if (!c.filled) continue;
      faintest = std::max(faintest, c.greatest);
      brightest = std::min(brightest, c.least);
    }
    double rowFaintest = -1e9, rowBrightest = 1e9;
    for (int r = 1; r <= state_->observations.rowCount; ++r) {
      rowFaintest = std::max(rowFaintest, state_->observations.vMinusC[r]);
      rowBrightest = std::min(rowBrightest, state_->observations.vMinusC[r]);
    }
    QCOMPARE(faintest, rowFaintest);
    QCOMPARE(brightest, rowBrightest);

    // A click at an event's window shows it.
    const int target = 100;
    const EventRef event = window.events()[target];
    const EventRowSpan rows = EventWindowRows(*state_, event.eventType, event.number);
    const double middle =
        0.5 * (state_->observations.hjd[rows.first] + state_->observations.hjd[rows.last]);
    QCOMPARE(strip->NearestEvent(middle), target);
    int x = 0;
    while (x < strip->width() && strip->TimeAt(x + 1) <= middle) ++x;
    QTest::mouseClick(strip, Qt::LeftButton, {}, QPoint(x, strip->height() / 2));
    // A pixel spans about two windows here: the one clicked or its neighbour.
    QVERIFY2(std::abs(window.currentEventIndex() - target) <= 2,
             qPrintable(QString::number(window.currentEventIndex())));
    // Filtered, only the listed windows are marked.
    EventFilter primaries;
    primaries.eventType = 1;
    window.setFilter(primaries);
    QCOMPARE(strip->markedWindows(), state_->windows.windowCount[1]);
  }

  // The event plot of a window with a local baseline draws it: its model named, at the flanks'
  // level across the window.
  void theEventPlotDrawsTheLocalBaseline() {
    LightCurveWindow window(*state_);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.selectEvent(3);
    const EventPlotData& data = window.plot()->plot();
    const EventRef event = window.events()[3];
    const EventDetails& details = state_->eventDetails[event.eventType][event.number];
    QCOMPARE(details.baselineDegree, 1);
    QVERIFY(data.haveBaseline);
    QCOMPARE(data.baselineModel, QString("linear"));
    QCOMPARE(data.baselineLevel, details.baseline[0]);
    QVERIFY(data.baselineFrom < data.marks.front().time &&
            data.marks.front().time < data.baselineTo);
    // The first and last points of the window (flanks, out of eclipse) lie near the level.
    QVERIFY(std::abs(data.observations.front().y() - data.baselineLevel) < 0.01);
    QVERIFY(std::abs(data.observations.back().y() - data.baselineLevel) < 0.01);
  }

  // A large run's bootstrap errors are computed once the window has painted without them: the
  // status line says so meanwhile, and the list then shows them.
  void aLargeRunsBootstrapFollowsTheFirstPaint() {
    std::unique_ptr<ProgramState> state = ImportedAndRun(SpaceCurve(12.0, 120.0));
    QVERIFY(state != nullptr && !state->haveBootstrapErrors);
    LightCurveWindow window(*state, nullptr, 10);
    const QString computing =
        QString("Computing the bootstrap errors of %1 events ...").arg(window.events().size());
    auto* status = window.findChild<QLabel*>("statusLabel");
    QCOMPARE(status->text(), computing);
    const int column = EventListModel::IdentificationColumns + 2;  // Kwee's bootstrap error
    QCOMPARE(window.table()->model()->headerData(column, Qt::Horizontal).toString(),
             QString("Kwee bootstrap error"));
    QVERIFY(window.table()->model()->index(0, column).data().toString().isEmpty());
    QVERIFY(!state->haveBootstrapErrors);
    window.show();
    QTRY_VERIFY_WITH_TIMEOUT(state->haveBootstrapErrors, 60000);
    QVERIFY(!window.table()->model()->index(0, column).data().toString().isEmpty());
    QVERIFY(status->text().isEmpty());
  }

  // Five million rows (1157 days at 20 s, 43 sectors, some 5400 minima): from the end of the
  // import and its run to the first paint of the list, the overview strip and the event plot,
  // at most a second; the bootstrap errors follow.
  void aFiveMillionRowImportPaintsWithinASecond() {
    const double days = kSanitized ? 40.0 : 1157.5;
    const LightCurve curve = SpaceCurve(days, 20.0);
    std::unique_ptr<ProgramState> state = ImportedAndRun(curve);
    QVERIFY(state != nullptr);
    if (!kSanitized) QVERIFY(state->observations.rowCount > 4'800'000);
    QElapsedTimer clock;
    clock.start();
    LightCurveWindow window(*state);
    FirstPaints paints(clock, {window.table()->viewport(), window.overview(), window.plot()});
    window.resize(1300, 700);
    window.show();
    QTRY_VERIFY_WITH_TIMEOUT(paints.AllPainted(), 60000);
    const qint64 ms = paints.Last();
    qInfo("%d rows, %d events: first paint %lld ms after the run",
          int(state->observations.rowCount), static_cast<int>(window.events().size()),
          static_cast<long long>(ms));
    QVERIFY(window.events().size() > (kSanitized ? 150u : 5000u));
    if (!kSanitized) QVERIFY2(ms <= 1000, qPrintable(QString("%1 ms").arg(ms)));
    // The bootstrap errors would follow; on two cores they take half a minute and more, which
    // the window's closing here spares the test.
    auto* status = window.findChild<QLabel*>("statusLabel");
    if (window.events().size() >= LightCurveWindow::DeferredBootstrapEvents) {
      QVERIFY(status->text().startsWith("Computing the bootstrap errors of "));
    }
  }

 private:
  std::unique_ptr<ProgramState> state_;
};

}  // namespace
}  // namespace kelvara

QTEST_MAIN(kelvara::LightCurveScaleTest)
#include "light_curve_scale_test.moc"
