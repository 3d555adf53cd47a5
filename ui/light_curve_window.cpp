#include "ui/light_curve_window.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QSplitter>
#include <QTableWidget>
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
#include "ui/replace_question.h"

namespace kelvara {
namespace {

const QColor CheckRowColour(255, 236, 196);
// Night, Observer, MonthDay, Type and Check stay in view while the method columns scroll.
constexpr int IdentificationColumns = 5;

QTableWidgetItem* TextItem(const QString& text, bool number = false) {
  auto* item = new QTableWidgetItem(text);
  item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
  if (number) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
  return item;
}

}  // namespace

LightCurveWindow::LightCurveWindow(ProgramState& state, QWidget* parent)
    : QWidget(parent, Qt::Window), state_(state) {
  setObjectName(QStringLiteral("LightCurveWindow"));
  setWindowTitle(QStringLiteral("Light Curves"));
  // Like the other secondary windows: closing it by its frame destroys it, and the next
  // "Light Curves ..." creates it afresh.
  setAttribute(Qt::WA_DeleteOnClose);

  table_ = new QTableWidget(this);
  table_->setObjectName(QStringLiteral("eventTable"));
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setSelectionMode(QAbstractItemView::SingleSelection);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->setAlternatingRowColors(false);
  table_->verticalHeader()->setDefaultSectionSize(22);
  table_->verticalHeader()->hide();  // the rows are named by their night and type
  frozen_ = new FrozenColumns(*table_, IdentificationColumns);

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

  auto* editing = new QHBoxLayout;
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

  auto* splitter = new QSplitter(Qt::Horizontal, this);
  splitter->addWidget(table_);
  splitter->addWidget(right);
  splitter->setStretchFactor(0, 0);
  splitter->setStretchFactor(1, 1);
  splitter->setSizes({600, 680});

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(splitter);
  // 1300 x 600 where the screen has room; on a smaller screen (a laptop's 1280 pixels) what its
  // free area holds, leaving room for the window frame.
  QSize size(1300, 600);
  if (const QScreen* screen = this->screen()) {
    size = size.boundedTo(screen->availableGeometry().size() - QSize(32, 48));
  }
  resize(size);

  connect(
      table_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
      [this](const QModelIndex& current) { displayEvent(current.isValid() ? current.row() : -1); });
  connect(plot_, &LightCurvePlot::stepRequested, this,
          [this](int delta) { selectEvent(currentEventIndex() + delta); });
  connect(exportButton_, &QPushButton::clicked, this, &LightCurveWindow::chooseExportFile);
  connect(exportAllButton_, &QPushButton::clicked, this, &LightCurveWindow::chooseExportDirectory);
  connect(plot_, &LightCurvePlot::rangeChosen, this, &LightCurveWindow::chooseRange);
  connect(plot_, &LightCurvePlot::observationClicked, this, &LightCurveWindow::toggleObservation);
  connect(resetButton_, &QPushButton::clicked, this, &LightCurveWindow::resetWindow);

  refresh();
}

void LightCurveWindow::refresh() {
  const int previous = currentEventIndex();
  setWindowTitle(LightCurvesTitle(state_));
  EnsureBootstrapErrors(state_);  // nothing while no solution is held
  events_ = TimedEvents(state_);
  {
    const QSignalBlocker blocker(table_->selectionModel());
    fillTable();
  }
  status_->clear();
  if (events_.empty()) {
    displayEvent(-1);
    return;
  }
  const int index = previous >= 0 && previous < static_cast<int>(events_.size()) ? previous : 0;
  table_->setCurrentCell(index, 0);  // the selection signal was blocked above: show it now
  table_->scrollToItem(table_->item(index, 0));
  displayEvent(index);
}

void LightCurveWindow::fillTable() {
  const std::vector<TimingMethod> methods = MethodsRun(state_);
  QStringList headers = {QStringLiteral("Night"), QStringLiteral("Observer"),
                         QStringLiteral("MonthDay"), QStringLiteral("Type"),
                         QStringLiteral("Check")};
  for (TimingMethod m : methods) {
    headers << MethodName(m) + QStringLiteral(" time")
            << MethodName(m) + QStringLiteral(" classic error")
            << MethodName(m) + QStringLiteral(" bootstrap error");
  }

  table_->clearContents();
  table_->setColumnCount(static_cast<int>(headers.size()));
  table_->setHorizontalHeaderLabels(headers);
  table_->setRowCount(static_cast<int>(events_.size()));
  for (int row = 0; row < static_cast<int>(events_.size()); ++row) {
    const int e = events_[row].eventType, n = events_[row].number;
    int column = 0;
    table_->setItem(row, column++, TextItem(QString::fromStdString(state_.results.nightId[e][n])));
    table_->setItem(row, column++,
                    TextItem(QString::fromStdString(state_.results.observerId[e][n])));
    table_->setItem(row, column++,
                    TextItem(QString::fromStdString(state_.results.monthDayId[e][n])));
    table_->setItem(row, column++, TextItem(QString::fromStdString(state_.eventLabels[e])));
    // The check goes before the times, where it is seen without scrolling.
    const QString check = EventCheckText(state_, events_[row]);
    QTableWidgetItem* checkItem = TextItem(check);
    checkItem->setToolTip(EventCheckToolTip(state_, events_[row]));
    table_->setItem(row, column++, checkItem);
    for (TimingMethod m : methods) {
      const double time = state_.results.time[m][e][n];
      QTableWidgetItem* timeItem = TextItem(QString::fromStdString(FullPrecisionText(time)), true);
      timeItem->setToolTip(TimeScaleLabel(state_.timeStandard) + QStringLiteral(" ") +
                           QString::fromStdString(FullHjdText(time)));
      table_->setItem(row, column++, timeItem);
      // The classic error: days for Kwee and Fourier; the sliding-integrations figure is in
      // magnitude times day, not a time, so it has no seconds. The tooltip has every digit.
      const double error = state_.results.error[m][e][n];
      const QString full = QString::fromStdString(FullPrecisionText(error));
      const bool inDays = MethodEntry(m).errorInDays;
      QTableWidgetItem* errorItem =
          inDays ? TextItem(ErrorInDaysText(error), true)
                 : TextItem(TwoDigitText(error) + QStringLiteral(" mag\u00b7d"), true);
      errorItem->setToolTip(inDays
                                ? QStringLiteral("classic error ") + full + QStringLiteral(" days")
                                : QStringLiteral("classic error ") + full +
                                      QStringLiteral(" magnitude times day (not a time)"));
      table_->setItem(row, column++, errorItem);
      const std::optional<double> bootstrap = EventBootstrapError(state_, events_[row], m);
      QTableWidgetItem* bootstrapItem =
          TextItem(bootstrap ? ErrorInDaysText(*bootstrap) : QString(), true);
      const EventDetails& details = state_.eventDetails[e][n];
      QString tip = bootstrap ? QStringLiteral("bootstrap error ") +
                                    QString::fromStdString(FullPrecisionText(*bootstrap)) +
                                    QStringLiteral(" days")
                              : QString();
      if (!bootstrap) {
        const std::string_view reason = NoBootstrapReasonText(details.noBootstrapReason[m]);
        tip = QStringLiteral("no bootstrap error could be formed");
        if (state_.haveBootstrapErrors && !reason.empty()) {
          tip += QStringLiteral(": ") +
                 QString::fromUtf8(reason.data(), static_cast<qsizetype>(reason.size()));
        }
      }
      if (state_.haveBootstrapErrors && details.haveNoise) {
        tip += QStringLiteral("; noise of the window %1 mag")
                   .arg(QString::number(details.noise, 'g', 3));
      }
      bootstrapItem->setToolTip(tip);
      table_->setItem(row, column++, bootstrapItem);
    }
    if (!check.isEmpty()) {
      for (int c = 0; c < column; ++c) table_->item(row, c)->setBackground(CheckRowColour);
    }
  }
  table_->resizeColumnsToContents();
  // A long check text would push the method columns out of view: its column is kept narrow, the
  // whole text is in the tooltip.
  table_->setColumnWidth(4, std::min(table_->columnWidth(4), 180));
  frozen_->update();
}

void LightCurveWindow::selectEvent(int index) {
  if (index < 0 || index >= static_cast<int>(events_.size())) return;
  table_->setCurrentCell(index, std::max(table_->currentColumn(), 0));
  table_->scrollToItem(table_->item(index, 0));
}

int LightCurveWindow::currentEventIndex() const {
  const int row = table_->currentRow();
  return row >= 0 && row < static_cast<int>(events_.size()) ? row : -1;
}

void LightCurveWindow::displayEvent(int index) {
  const bool have = index >= 0 && index < static_cast<int>(events_.size());
  exportButton_->setEnabled(have);
  exportAllButton_->setEnabled(!events_.empty());
  resetButton_->setEnabled(have &&
                           IsEditedEvent(state_, events_[index].eventType, events_[index].number));
  if (!have) {
    plot_->clearPlot(state_.haveRun && state_.haveSolution
                         ? QStringLiteral("The last run timed no events.")
                         : QStringLiteral("No timed events: run a solution first."));
    return;
  }
  plot_->setPlot(MakeEventPlotData(state_, events_[index]));
}

QSize LightCurveWindow::exportSize() const {
  return {exportWidth_->value(), exportHeight_->value()};
}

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

void LightCurveWindow::retime(int first, int last, std::vector<int> leftOut) {
  const int index = currentEventIndex();
  if (index < 0) return;
  const EventRef event = events_[static_cast<std::size_t>(index)];
  const EditProblem problem = RetimeEvent(state_, event.eventType, event.number, first, last,
                                          std::move(leftOut), OnceEachSink());
  if (problem != EditProblem::None) {
    showMessage(QString::fromStdString(EditProblemText(problem)));
    return;
  }
  refresh();
}

void LightCurveWindow::chooseRange(double from, double to) {
  const int index = currentEventIndex();
  if (index < 0) return;
  const EventRef event = events_[static_cast<std::size_t>(index)];
  // The night's observations between the two times; those already left out stay out.
  const EventRowSpan night = EventNightRows(state_, event.eventType, event.number);
  int first = 0, last = 0;
  const double baseDay = EventBaseDay(state_, event);
  for (int r = night.first; r <= night.last; ++r) {
    const double t = ScaleTime(state_, r, baseDay);
    if (t < from || t > to) continue;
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

void LightCurveWindow::toggleObservation(int row) {
  const int index = currentEventIndex();
  if (index < 0) return;
  const EventRef event = events_[static_cast<std::size_t>(index)];
  const EventRowSpan window = EventWindowRows(state_, event.eventType, event.number);
  if (row < window.first || row > window.last) return;  // only the window's own observations
  const EventEdit& edit = state_.eventEdits[event.eventType][event.number];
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
  const EventRef event = events_[static_cast<std::size_t>(index)];
  ResetEvent(state_, event.eventType, event.number, OnceEachSink());
  refresh();
}

bool LightCurveWindow::exportCurrentPlot(const QString& path) {
  if (!plot_->hasPlot()) return false;
  return SaveEventPlot(plot_->plot(), exportSize(), path);
}

bool LightCurveWindow::exportAllPlots(const QString& directory, const MessageSink& report) {
  if (!WriteEventPlotsOfSize(state_, directory.toStdString(), report, exportSize())) return false;
  status_->setText(QStringLiteral("Wrote %1 plots to %2")
                       .arg(events_.size())
                       .arg(QDir::toNativeSeparators(directory)));
  return true;
}

QString LightCurveWindow::startDirectory() const {
  if (!lastDirectory_.isEmpty()) return lastDirectory_;
  if (!state_.dataDirectory.empty()) return QString::fromStdString(state_.dataDirectory);
  return QDir::currentPath();
}

void LightCurveWindow::chooseExportFile() {
  const int index = currentEventIndex();
  if (index < 0) return;
  const QString proposed =
      QDir(startDirectory()).filePath(EventPlotFileName(state_, events_[index], index + 1));
  const QString pngFilter = QStringLiteral("PNG image (*.png)");
  const QString pdfFilter = QStringLiteral("PDF document (*.pdf)");
  const QString svgFilter = QStringLiteral("SVG drawing (*.svg)");
  QString filter = pngFilter;
  // The question before a file is replaced is the window's own (saveCurrentPlotAs).
  QString path = QFileDialog::getSaveFileName(
      this, QStringLiteral("Export Plot"), proposed,
      pngFilter + QStringLiteral(";;") + pdfFilter + QStringLiteral(";;") + svgFilter, &filter,
      QFileDialog::DontConfirmOverwrite);
  if (path.isEmpty()) return;
  const QString suffix = QFileInfo(path).suffix().toLower();
  if (suffix != QStringLiteral("png") && suffix != QStringLiteral("pdf") &&
      suffix != QStringLiteral("svg")) {
    path += filter == pdfFilter   ? QStringLiteral(".pdf")
            : filter == svgFilter ? QStringLiteral(".svg")
                                  : QStringLiteral(".png");
  }
  lastDirectory_ = QFileInfo(path).absolutePath();
  saveCurrentPlotAs(path);
}

void LightCurveWindow::saveCurrentPlotAs(const QString& path) {
  const std::filesystem::path file = QFile::encodeName(path).toStdString();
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
  exportAllPlots(directory, [this](const Message& message) {
    showMessage(QString::fromStdString(message.text),
                message.file.empty()
                    ? QString()
                    : QStringLiteral("in ") + QString::fromStdString(message.file));
  });
}

void LightCurveWindow::showMessage(const QString& text, const QString& detail) {
  if (messageHook) {
    messageHook(text, detail);
    return;
  }
  ShowKelvaraMessage(this, text, detail);
}

}  // namespace kelvara
