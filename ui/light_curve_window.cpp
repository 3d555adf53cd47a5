/*
 * Lists the timed minima of a run in a table beside a plot of the selected one, with a strip of
 * the whole curve below, and lets the user filter, step, re-time and export them. The table's
 * current row is the record of which event is selected: a row change reaches displayEvent, which
 * brings the strip, the buttons and the plot into line. The filter boxes reach the model through
 * applyFilterBoxes, and an edit goes through a re-timing in the program state and then refresh,
 * which rebuilds everything from that state. Both of those change the list with the selection
 * signal blocked, then select a row and display it themselves. Row numbers refer to the filtered
 * list, so code that changes the list first copies the event it works on.
 */
#include "ui/light_curve_window.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QSplitter>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>
#include <set>
#include <string>

#include "core/bootstrap_run.h"
#include "core/event_edit.h"
#include "core/event_flags.h"
#include "io/file_error.h"
#include "plots/light_curve_plot.h"
#include "ui/frozen_columns.h"
#include "ui/message_box.h"
#include "ui/overview_strip.h"
#include "ui/replace_question.h"

namespace kelvara {
namespace {

// Night, Observer, MonthDay, Type and Check stay in view while the method columns scroll.
constexpr int IdentificationColumns = EventListModel::IdentificationColumns;
// A large run's bootstrap errors (some seconds for thousands of windows) are computed this long
// after the window was asked to show them: once it has painted.
constexpr int BootstrapDelayMs = 150;

// The length is passed along because a string_view need not end in a null character.
QString Latin(std::string_view text) {
  return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

// Builds the widgets first, then connects them, and calls refresh last, since refresh uses the
// table, the strip, the plot, the boxes and the labels. Filling the type and flag boxes before
// they are connected keeps their first items from starting a filter run.
LightCurveWindow::LightCurveWindow(ProgramState& state, QWidget* parent,
                                   std::size_t bootstrapLaterFrom)
    : QWidget(parent, Qt::Window), state_(state), bootstrapLaterFrom_(bootstrapLaterFrom) {
  setObjectName(QStringLiteral("LightCurveWindow"));
  setWindowTitle(QStringLiteral("Light Curves"));
  // Like the other secondary windows: closing it by its frame destroys it, and the next
  // "Light Curves ..." creates it afresh.
  setAttribute(Qt::WA_DeleteOnClose);

  model_ = new EventListModel(state_, this);
  table_ = new QTableView(this);
  table_->setObjectName(QStringLiteral("eventTable"));
  // The view gets its selection model here, so this must come before the selection signal is
  // connected below. Setting another model later would replace the selection model and lose that
  // connection.
  table_->setModel(model_);
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setSelectionMode(QAbstractItemView::SingleSelection);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->setAlternatingRowColors(false);
  table_->verticalHeader()->setDefaultSectionSize(22);
  table_->verticalHeader()->hide();  // the rows are named by their night and type
  frozen_ = new FrozenColumns(*table_, IdentificationColumns);

  typeFilter_ = new QComboBox(this);
  typeFilter_->setObjectName(QStringLiteral("typeFilter"));
  // The number kept with each item, not its text, is what applyFilterBoxes reads: 0 for no choice
  // of type, 1 and 2 for the event types. The texts can change freely, the numbers cannot.
  typeFilter_->addItem(QStringLiteral("both minima"), 0);
  typeFilter_->addItem(QStringLiteral("primary minima"), 1);
  typeFilter_->addItem(QStringLiteral("secondary minima"), 2);
  flagFilter_ = new QComboBox(this);
  flagFilter_->setObjectName(QStringLiteral("flagFilter"));
  // The flag box codes three cases in one number: -2 for no filter, -1 for events with a flag of
  // whatever kind, and 0 or more for one particular flag. setFilter and applyFilterBoxes both rely
  // on this code, so a flag's own value must not be negative.
  flagFilter_->addItem(QStringLiteral("all events"), -2);
  flagFilter_->addItem(QStringLiteral("flagged"), -1);
  for (EventFlag flag : AllEventFlags) {
    flagFilter_->addItem(Latin(EventFlagName(flag)), static_cast<int>(flag));
  }
  flagFilter_->setToolTip(QStringLiteral("only the flagged events, or those with one flag"));
  sectorFilter_ = new QComboBox(this);
  sectorFilter_->setObjectName(QStringLiteral("sectorFilter"));
  sectorFilter_->setToolTip(QStringLiteral("only the events of one sector, quarter or campaign"));
  eventCount_ = new QLabel(this);
  eventCount_->setObjectName(QStringLiteral("eventCount"));
  auto* filters = new QHBoxLayout;
  filters->addWidget(typeFilter_);
  filters->addWidget(flagFilter_);
  filters->addWidget(sectorFilter_);
  filters->addWidget(eventCount_, 1);

  overview_ = new OverviewStrip(this);
  overview_->setMinimumHeight(70);

  plot_ = new LightCurvePlot(this);
  plot_->setObjectName(QStringLiteral("lightCurvePlot"));

  exportButton_ = new QPushButton(QStringLiteral("Export ..."), this);
  exportButton_->setObjectName(QStringLiteral("exportButton"));
  exportAllButton_ = new QPushButton(QStringLiteral("Export All ..."), this);
  exportAllButton_->setObjectName(QStringLiteral("exportAllButton"));
  exportWidth_ = new QSpinBox(this);
  exportWidth_->setObjectName(QStringLiteral("exportWidth"));
  exportHeight_ = new QSpinBox(this);
  exportHeight_->setObjectName(QStringLiteral("exportHeight"));
  for (QSpinBox* box : {exportWidth_, exportHeight_}) {
    // A spin box starts with the range 0 to 99 and clamps what it is given, so the range has to be
    // set before setExportSize below puts the default size in.
    box->setRange(320, 8000);
    box->setSingleStep(100);
    box->setSuffix(QStringLiteral(" px"));
  }
  exportWidth_->setToolTip(QStringLiteral("width of the exported plots"));
  exportHeight_->setToolTip(QStringLiteral("height of the exported plots"));
  setExportSize(QSize(ExportImageWidth, ExportImageHeight));
  resetButton_ = new QPushButton(QStringLiteral("Reset Window"), this);
  resetButton_->setObjectName(QStringLiteral("resetButton"));
  resetButton_->setToolTip(QStringLiteral("time this minimum on its detected window again"));
  auto* hint = new QLabel(
      QStringLiteral("Drag across the plot to set the window; click an observation to leave it "
                     "out or take it back."),
      this);
  hint->setObjectName(QStringLiteral("editHint"));
  hint->setWordWrap(true);
  status_ = new QLabel(this);
  status_->setObjectName(QStringLiteral("statusLabel"));
  status_->setTextFormat(Qt::PlainText);  // it names paths, which may hold "<" and "&"

  previousButton_ = new QPushButton(QStringLiteral("Previous"), this);
  previousButton_->setObjectName(QStringLiteral("previousButton"));
  // The shortcut works wherever the focus is in the window and does nothing while the button is
  // disabled, so P and N stop at the list's ends. Setting a button's text clears its shortcut, so
  // a later change of text would have to set it again.
  previousButton_->setShortcut(QKeySequence(Qt::Key_P));
  previousButton_->setToolTip(QStringLiteral("the listed event before this one (P)"));
  nextButton_ = new QPushButton(QStringLiteral("Next"), this);
  nextButton_->setObjectName(QStringLiteral("nextButton"));
  nextButton_->setShortcut(QKeySequence(Qt::Key_N));
  nextButton_->setToolTip(QStringLiteral("the listed event after this one (N)"));

  auto* editing = new QHBoxLayout;
  editing->addWidget(previousButton_);
  editing->addWidget(nextButton_);
  editing->addWidget(hint, 1);
  editing->addWidget(resetButton_);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(exportButton_);
  buttons->addWidget(exportAllButton_);
  buttons->addWidget(exportWidth_);
  buttons->addWidget(new QLabel(QStringLiteral("\u00d7"), this));
  buttons->addWidget(exportHeight_);
  buttons->addWidget(status_, 1);

  auto* right = new QWidget(this);
  auto* rightLayout = new QVBoxLayout(right);
  rightLayout->setContentsMargins(0, 0, 0, 0);
  rightLayout->addWidget(plot_, 1);
  rightLayout->addLayout(editing);
  rightLayout->addLayout(buttons);

  auto* left = new QWidget(this);
  auto* leftLayout = new QVBoxLayout(left);
  leftLayout->setContentsMargins(0, 0, 0, 0);
  leftLayout->addLayout(filters);
  leftLayout->addWidget(table_, 1);

  auto* splitter = new QSplitter(Qt::Horizontal, this);
  splitter->addWidget(left);
  splitter->addWidget(right);
  // Width gained when the window grows goes to the plot; the list keeps its own.
  splitter->setStretchFactor(0, 0);
  splitter->setStretchFactor(1, 1);
  splitter->setSizes({600, 680});

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(splitter, 1);
  layout->addWidget(overview_);
  // 1300 x 600 where the screen has room; on a smaller screen (a laptop's 1280 pixels) what its
  // free area holds, leaving room for the window frame.
  QSize size(1300, 600);
  if (const QScreen* screen = this->screen()) {
    // Each dimension is bounded separately: a free area of 1280 x 760 gives 1248 x 712, so the
    // window opens at 1248 x 600.
    size = size.boundedTo(screen->availableGeometry().size() - QSize(32, 48));
  }
  resize(size);

  // The signal comes for a change of row, not for a move between the cells of one row, so moving
  // sideways does not redraw the plot.
  connect(
      table_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
      [this](const QModelIndex& current) { displayEvent(current.isValid() ? current.row() : -1); });
  // The step may lead past either end; selectEvent ignores such an index.
  connect(plot_, &LightCurvePlot::stepRequested, this,
          [this](int delta) { selectEvent(currentEventIndex() + delta); });
  connect(exportButton_, &QPushButton::clicked, this, &LightCurveWindow::chooseExportFile);
  connect(exportAllButton_, &QPushButton::clicked, this, &LightCurveWindow::chooseExportDirectory);
  connect(plot_, &LightCurvePlot::rangeChosen, this, &LightCurveWindow::chooseRange);
  connect(plot_, &LightCurvePlot::observationClicked, this, &LightCurveWindow::toggleObservation);
  connect(resetButton_, &QPushButton::clicked, this, &LightCurveWindow::resetWindow);
  connect(previousButton_, &QPushButton::clicked, this,
          [this] { selectEvent(currentEventIndex() - 1); });
  connect(nextButton_, &QPushButton::clicked, this,
          [this] { selectEvent(currentEventIndex() + 1); });
  connect(overview_, &OverviewStrip::eventClicked, this, &LightCurveWindow::selectEvent);
  // One change by the user applies all three boxes together. While settingFilter_ is set the code
  // itself is altering the boxes, and applying the filter halfway would use a mixture of old and
  // new choices.
  for (QComboBox* box : {typeFilter_, flagFilter_, sectorFilter_}) {
    connect(box, &QComboBox::currentIndexChanged, this, [this] {
      if (!settingFilter_) applyFilterBoxes();
    });
  }

  refresh();
}

// Brings the window up to date with the program state, at the start and after each edit. The
// selection is kept by its place in the list, not by its event, and the place must be read before
// fillTable resets the model.
void LightCurveWindow::refresh() {
  const int previous = currentEventIndex();
  setWindowTitle(LightCurvesTitle(state_));
  // The bootstrap of thousands of windows takes seconds: the list and the plot are shown first,
  // without the bootstrap errors and the flags that rest on them, and the errors are computed
  // once they are on screen. A smaller run's are there at once.
  const bool bootstrapLater = state_.haveSolution && !state_.haveBootstrapErrors &&
                              TimedEvents(state_).size() >= bootstrapLaterFrom_;
  // This must precede fillTable, so that the rows and column widths are made with the errors in
  // place.
  if (!bootstrapLater) EnsureBootstrapErrors(state_);  // nothing while no solution is held
  {
    const QSignalBlocker blocker(table_->selectionModel());
    fillTable();
  }
  overview_->SetCurve(state_, events());
  status_->clear();
  // The flag allows one timer at a time: a refresh during the delay, after an edit for instance,
  // does not start a second computation.
  if (bootstrapLater && !bootstrapPending_) {
    bootstrapPending_ = true;
    status_->setText(QStringLiteral("Computing the bootstrap errors of %1 events ...")
                         .arg(model_->events().size()));
    // With this window as the timer's receiver, the call is dropped if the window is destroyed
    // before the delay is over.
    QTimer::singleShot(BootstrapDelayMs, this, &LightCurveWindow::computeDeferredBootstrap);
  }
  if (events().empty()) {
    displayEvent(-1);
    return;
  }
  // A place that no longer exists falls back to the first event: row 7 of a list that now has 5
  // becomes row 0.
  const int index = previous >= 0 && previous < static_cast<int>(events().size()) ? previous : 0;
  table_->setCurrentIndex(model_->index(index, 0));  // the selection signal was blocked above
  table_->scrollTo(model_->index(index, 0));
  // Called directly as well, since no signal comes if the row is already current, while the
  // event's data may have changed.
  displayEvent(index);
}

// The order matters: the sectors, widths and counts are read from the model, so it is reset first,
// and the sector box comes before the count because it can change the filter.
void LightCurveWindow::fillTable() {
  model_->Reset();
  fillSectorBox();
  // The columns as wide as their texts (of the first thousand rows: a long list costs no more).
  table_->resizeColumnsToContents();
  // A long check text would push the method columns out of view: its column is kept narrow, the
  // whole text is in the tooltip.
  table_->setColumnWidth(EventListModel::CheckColumn,
                         std::min(table_->columnWidth(EventListModel::CheckColumn), 180));
  frozen_->update();
  eventCount_->setText(
      QStringLiteral("%1 of %2 events").arg(model_->shown().size()).arg(model_->events().size()));
}

// Refills the box from the model's sectors and keeps the user's choice if that sector still
// exists; otherwise it returns to "every sector".
void LightCurveWindow::fillSectorBox() {
  const QVariant chosen = sectorFilter_->currentData();
  // Clearing and refilling moves the box's current index several times, and none of these moves is
  // a choice of the user's.
  settingFilter_ = true;
  sectorFilter_->clear();
  sectorFilter_->addItem(QStringLiteral("every sector"), -1);
  for (int sector : model_->sectors()) {
    sectorFilter_->addItem(QStringLiteral("sector %1").arg(sector), sector);
  }
  const int keep = sectorFilter_->findData(chosen);
  sectorFilter_->setCurrentIndex(keep >= 0 ? keep : 0);
  settingFilter_ = false;
  // A data file's nights have no sectors.
  sectorFilter_->setVisible(model_->sectors().size() > 1);
  // The chosen sector is gone but the model still filters by it. Applying the boxes drops that
  // filter, so the list again agrees with what the box shows.
  if (keep < 0 && model_->filter().sector) applyFilterBoxes();
}

// Runs in the window's own thread, so the window does not respond until the errors are done, hence
// the wait cursor. The refresh at the end puts them in the list and clears the status line.
void LightCurveWindow::computeDeferredBootstrap() {
  // Cleared before anything else, so that a later refresh can start the timer again even when this
  // call returns early.
  bootstrapPending_ = false;
  // The state may have changed during the delay: the solution may be gone, or the errors already
  // computed elsewhere.
  if (!state_.haveSolution || state_.haveBootstrapErrors) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  EnsureBootstrapErrors(state_);
  QApplication::restoreOverrideCursor();
  refresh();
}

// The listed events after filtering, in the table's row order; the model's own events() holds all
// of the run's. The reference follows the list, so after a filter change or a refresh the same
// index can mean another event.
const std::vector<EventRef>& LightCurveWindow::events() const {
  return model_->shown();
}

const EventFilter& LightCurveWindow::filter() const {
  return model_->filter();
}

// Sets the boxes and then applies them as a user's choice would be, so the boxes and the model's
// filter agree. A type or flag that its box does not hold falls back to the first item, which
// filters nothing: findData gives -1, and the maximum with 0 selects item 0.
void LightCurveWindow::setFilter(const EventFilter& filter) {
  settingFilter_ = true;
  typeFilter_->setCurrentIndex(std::max(typeFilter_->findData(filter.eventType), 0));
  // A particular flag takes precedence over the general "flagged" if both are set.
  const int flag = filter.flag ? static_cast<int>(*filter.flag) : filter.flagged ? -1 : -2;
  flagFilter_->setCurrentIndex(std::max(flagFilter_->findData(flag), 0));
  const int sector = sectorFilter_->findData(filter.sector ? *filter.sector : -1);
  // A sector the box does not hold is added to it; falling back to the first item would list the
  // events of every sector instead.
  if (filter.sector && sector < 0)
    sectorFilter_->addItem(QStringLiteral("sector %1").arg(*filter.sector), *filter.sector);
  sectorFilter_->setCurrentIndex(
      std::max(sectorFilter_->findData(filter.sector ? *filter.sector : -1), 0));
  settingFilter_ = false;
  applyFilterBoxes();
}

void LightCurveWindow::applyFilterBoxes() {
  const int row = currentEventIndex();
  // The event itself is copied, not its row: after SetFilter the same row can hold another event.
  const std::optional<EventRef> current =
      row >= 0 ? std::optional<EventRef>(events()[static_cast<std::size_t>(row)]) : std::nullopt;
  EventFilter filter;
  filter.eventType = typeFilter_->currentData().toInt();
  const int flag = flagFilter_->currentData().toInt();
  filter.flagged = flag == -1;
  // The codes -2 and -1 leave the particular flag unset, just as -1 leaves the sector unset below.
  if (flag >= 0) filter.flag = static_cast<EventFlag>(flag);
  const int sector = sectorFilter_->currentData().toInt();
  if (sector >= 0) filter.sector = sector;
  {
    // When fillSectorBox calls this during a refresh, the signals are already blocked; the blocker
    // restores the state it found, so they stay blocked until the refresh releases them.
    const QSignalBlocker blocker(table_->selectionModel());
    model_->SetFilter(filter);
  }
  eventCount_->setText(
      QStringLiteral("%1 of %2 events").arg(model_->shown().size()).arg(model_->events().size()));
  // The strip needs the new list before displayEvent gives it the current index, which counts
  // within that list.
  overview_->SetEvents(events());
  frozen_->update();
  if (events().empty()) {
    displayEvent(-1);
    return;
  }
  // The event shown stays where it is listed, else the first listed.
  const int keep = current ? model_->RowOf(*current) : -1;
  const int index = keep >= 0 ? keep : 0;
  table_->setCurrentIndex(model_->index(index, 0));
  table_->scrollTo(model_->index(index, 0));
  displayEvent(index);
}

// An index outside the list is ignored, so the buttons and the plot's steps need not check the
// ends. The event is displayed through the selection signal, not from here.
void LightCurveWindow::selectEvent(int index) {
  if (index < 0 || index >= static_cast<int>(events().size())) return;
  // The current column is kept while stepping; without a current cell it is -1, which becomes
  // column 0.
  table_->setCurrentIndex(model_->index(index, std::max(table_->currentIndex().column(), 0)));
  table_->scrollTo(model_->index(index, 0));
}

int LightCurveWindow::currentEventIndex() const {
  const QModelIndex current = table_->currentIndex();
  const int row = current.isValid() ? current.row() : -1;
  // The row is checked against the list as well, so a caller can use any result but -1 to index
  // events().
  return row >= 0 && row < static_cast<int>(events().size()) ? row : -1;
}

// Takes -1, or any index outside the list, to mean that there is nothing to show: the plot is
// cleared and the buttons that need an event are disabled.
void LightCurveWindow::displayEvent(int index) {
  const std::vector<EventRef>& shown = events();
  const bool have = index >= 0 && index < static_cast<int>(shown.size());
  overview_->SetCurrent(have ? index : -1);
  previousButton_->setEnabled(have && index > 0);
  // Of three listed events the last has index 2, and 2 + 1 < 3 is false, so Next is disabled
  // there.
  nextButton_->setEnabled(have && index + 1 < static_cast<int>(shown.size()));
  exportButton_->setEnabled(have);
  // Depends on the run's events, not the listed ones, so a filter that lists nothing leaves this
  // button enabled.
  exportAllButton_->setEnabled(!model_->events().empty());
  // The index is used only once it is known to be valid.
  resetButton_->setEnabled(have &&
                           IsEditedEvent(state_, shown[index].eventType, shown[index].number));
  if (!have) {
    plot_->clearPlot(state_.haveRun && state_.haveSolution
                         ? QStringLiteral("The last run timed no events.")
                         : QStringLiteral("No timed events: run a solution first."));
    return;
  }
  plot_->setPlot(MakeEventPlotData(state_, shown[index]));
}

QSize LightCurveWindow::exportSize() const {
  return {exportWidth_->value(), exportHeight_->value()};
}

// The boxes clamp the size to their range, so exportSize can differ from what was given: a width
// of 100 becomes 320.
void LightCurveWindow::setExportSize(QSize size) {
  exportWidth_->setValue(size.width());
  exportHeight_->setValue(size.height());
}

MessageSink LightCurveWindow::OnceEachSink() {
  // A fit's solver message is shown once per re-timing, however often it arises.
  auto shown = std::make_shared<std::set<std::string>>();
  return [this, shown](const Message& message) {
    if (shown->insert(message.text).second) showMessage(QString::fromStdString(message.text));
  };
}

// Times the selected event again on the rows first to last without those in leftOut, which is the
// complete list and not a change to it. If the re-timing is refused, the reason is shown and the
// list and the plot are left as they are.
void LightCurveWindow::retime(int first, int last, std::vector<int> leftOut) {
  const int index = currentEventIndex();
  if (index < 0) return;
  const EventRef event = events()[static_cast<std::size_t>(index)];
  const EditProblem problem = RetimeEvent(state_, event.eventType, event.number, first, last,
                                          std::move(leftOut), OnceEachSink());
  if (problem != EditProblem::None) {
    showMessage(QString::fromStdString(EditProblemText(problem)));
    return;
  }
  refresh();
}

// Turns a range dragged on the plot into a window of rows. The two times are on the plot's scale,
// counted from the event's base day, so each row's time is converted before it is compared; both
// limits are included.
void LightCurveWindow::chooseRange(double from, double to) {
  const int index = currentEventIndex();
  if (index < 0) return;
  const EventRef event = events()[static_cast<std::size_t>(index)];
  // The night's observations between the two times; those already left out stay out.
  const EventRowSpan night = EventNightRows(state_, event.eventType, event.number);
  int first = 0, last = 0;
  const double baseDay = EventBaseDay(state_, event);
  for (int r = night.first; r <= night.last; ++r) {
    const double t = ScaleTime(state_, r, baseDay);
    if (t < from || t > to) continue;
    // Row numbers start at 1, so 0 means that none was found yet. With times 0.1, 0.2, 0.3 and 0.4
    // in rows 11 to 14, a range from 0.15 to 0.4 gives first = 12 and last = 14.
    if (first == 0) first = r;
    last = r;
  }
  if (first == 0) {
    showMessage(QString::fromStdString(EditProblemText(EditProblem::TooFewRows)));
    return;
  }
  const EventEdit& edit = state_.eventEdits[event.eventType][event.number];
  retime(first, last, std::vector<int>(edit.leftOut.begin(), edit.leftOut.end()));
}

// Leaves a row out of the timing or takes it back, with the window itself unchanged. With rows 41
// and 45 left out, a click on 45 leaves just 41 out, and a click on 43 adds it to the two.
void LightCurveWindow::toggleObservation(int row) {
  const int index = currentEventIndex();
  if (index < 0) return;
  const EventRef event = events()[static_cast<std::size_t>(index)];
  const EventRowSpan window = EventWindowRows(state_, event.eventType, event.number);
  if (row < window.first || row > window.last) return;  // only the window's own observations
  const EventEdit& edit = state_.eventEdits[event.eventType][event.number];
  // A copy is changed, not the stored edit, which is left to the re-timing.
  std::vector<int> leftOut(edit.leftOut.begin(), edit.leftOut.end());
  const auto found = std::find(leftOut.begin(), leftOut.end(), row);
  if (found == leftOut.end()) {
    leftOut.push_back(row);
  } else {
    leftOut.erase(found);
  }
  retime(window.first, window.last, std::move(leftOut));
}

void LightCurveWindow::resetWindow() {
  const int index = currentEventIndex();
  if (index < 0) return;
  const EventRef event = events()[static_cast<std::size_t>(index)];
  ResetEvent(state_, event.eventType, event.number, OnceEachSink());
  refresh();
}

// Draws the plot's current data at the export size, whatever its size on the screen. The result is
// false when no plot is shown or saving fails.
bool LightCurveWindow::exportCurrentPlot(const QString& path) {
  if (!plot_->hasPlot()) return false;
  return SaveEventPlot(plot_->plot(), exportSize(), path);
}

// Works from the state, not from the list, so the filter has no influence on what is written. On
// failure the status line is left alone and the messages go to the caller's report.
bool LightCurveWindow::exportAllPlots(const QString& directory, const MessageSink& report) {
  if (!WriteEventPlotsOfSize(state_, directory.toStdString(), report, exportSize())) return false;
  status_->setText(QStringLiteral("Wrote %1 plots to %2")
                       .arg(model_->events().size())
                       .arg(QDir::toNativeSeparators(directory)));
  return true;
}

// The directory of the last export in this window comes first, then the data's, then the program's
// current one. The first is forgotten when the window is closed, as closing destroys it.
QString LightCurveWindow::startDirectory() const {
  if (!lastDirectory_.isEmpty()) return lastDirectory_;
  if (!state_.dataDirectory.empty()) return QString::fromStdString(state_.dataDirectory);
  return QDir::currentPath();
}

void LightCurveWindow::chooseExportFile() {
  const int index = currentEventIndex();
  if (index < 0) return;
  // The file is numbered by the event's place among all of the run's, as "Export All ..." names
  // it, whatever the list's filter.
  const std::vector<EventRef>& all = model_->events();
  // Counted from 1: an event that is fourth in the run but first in the filtered list gets the
  // number 4.
  const int position = static_cast<int>(
      std::find(all.begin(), all.end(), events()[static_cast<std::size_t>(index)]) - all.begin() +
      1);
  const QString proposed =
      QDir(startDirectory()).filePath(EventPlotFileName(state_, events()[index], position));
  const QString pngFilter = QStringLiteral("PNG image (*.png)");
  const QString pdfFilter = QStringLiteral("PDF document (*.pdf)");
  const QString svgFilter = QStringLiteral("SVG drawing (*.svg)");
  // The dialog starts with this filter and writes the user's choice back into it, which decides
  // the suffix below.
  QString filter = pngFilter;
  // The question before a file is replaced is the window's own (saveCurrentPlotAs).
  QString path = QFileDialog::getSaveFileName(
      this, QStringLiteral("Export Plot"), proposed,
      pngFilter + QStringLiteral(";;") + pdfFilter + QStringLiteral(";;") + svgFilter, &filter,
      QFileDialog::DontConfirmOverwrite);
  if (path.isEmpty()) return;
  // A known suffix typed by the user wins over the chosen filter, in capitals too. Anything else
  // gets one appended: "plot.v2" with the PDF filter becomes "plot.v2.pdf". This has to come
  // before the question about replacing a file, which must name the file really written.
  const QString suffix = QFileInfo(path).suffix().toLower();
  if (suffix != QStringLiteral("png") && suffix != QStringLiteral("pdf") &&
      suffix != QStringLiteral("svg")) {
    path += filter == pdfFilter   ? QStringLiteral(".pdf")
            : filter == svgFilter ? QStringLiteral(".svg")
                                  : QStringLiteral(".png");
  }
  // Remembered before saving, so the next dialog opens here even if the user declines to replace
  // the file or writing fails.
  lastDirectory_ = QFileInfo(path).absolutePath();
  saveCurrentPlotAs(path);
}

void LightCurveWindow::saveCurrentPlotAs(const QString& path) {
  const std::filesystem::path file = QFile::encodeName(path).toStdString();
  // If mayReplace is set it answers in place of the dialog; a refusal from either ends the export
  // with nothing written.
  if (mayReplace ? !mayReplace(file) : !AskToReplace(this, file)) return;
  if (exportCurrentPlot(path)) {
    status_->setText(QStringLiteral("Wrote ") + QDir::toNativeSeparators(path));
  } else {
    showMessage(QString::fromStdString(FileErrorMessage(FileError::PathFileAccess)),
                QStringLiteral("in ") + QDir::toNativeSeparators(path));
  }
}

void LightCurveWindow::chooseExportDirectory() {
  const QString directory =
      QFileDialog::getExistingDirectory(this, QStringLiteral("Export All Plots"), startDirectory());
  if (directory.isEmpty()) return;
  lastDirectory_ = directory;
  // The report adds the file concerned as a second text when the message names one.
  exportAllPlots(directory, [this](const Message& message) {
    showMessage(QString::fromStdString(message.text),
                message.file.empty()
                    ? QString()
                    : QStringLiteral("in ") + QString::fromStdString(message.file));
  });
}

// A set messageHook receives the texts instead, and no message box is opened.
void LightCurveWindow::showMessage(const QString& text, const QString& detail) {
  if (messageHook) {
    messageHook(text, detail);
    return;
  }
  ShowKelvaraMessage(this, text, detail);
}

}  // namespace kelvara
