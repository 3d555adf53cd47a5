/*
 * Shows the timed events as a table beside the plot of the selected one, and exports one plot or
 * all of them. refresh takes the events from the program state into events_ and fills the table,
 * whose row i stands for events_[i]; sorting the table would break that link. The table's current
 * row is the only record of the selection: clicks and arrow keys in the plot both change it, and
 * its signal leads to displayEvent, which builds the plot. Exports draw the same plot data again
 * at a size taken from the widget.
 */
#include "ui/light_curve_window.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "core/bootstrap_run.h"
#include "core/event_flags.h"
#include "core/file_error.h"
#include "ui/light_curve_plot.h"
#include "ui/message_box.h"

namespace kelvara {
namespace {

// Background of a whole row whose check text is not empty.
const QColor CheckRowColour(255, 236, 196);

// Returns an item that can be selected but not edited. The caller hands it to the table, which
// then owns it.
QTableWidgetItem* TextItem(const QString& text, bool number = false) {
  auto* item = new QTableWidgetItem(text);
  item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
  if (number) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
  return item;
}

}  // namespace

// Builds the widgets, connects them and fills them once. The child widgets belong to the window or
// to a layout's parent, so none is deleted by hand.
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

  plot_ = new LightCurvePlot(this);
  plot_->setObjectName(QStringLiteral("lightCurvePlot"));

  exportButton_ = new QPushButton(QStringLiteral("Export ..."), this);
  exportButton_->setObjectName(QStringLiteral("exportButton"));
  exportAllButton_ = new QPushButton(QStringLiteral("Export All ..."), this);
  exportAllButton_->setObjectName(QStringLiteral("exportAllButton"));
  status_ = new QLabel(this);
  status_->setObjectName(QStringLiteral("statusLabel"));
  status_->setTextFormat(Qt::PlainText);  // it names paths, which may hold "<" and "&"

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(exportButton_);
  buttons->addWidget(exportAllButton_);
  buttons->addWidget(status_, 1);

  auto* right = new QWidget(this);
  auto* rightLayout = new QVBoxLayout(right);
  rightLayout->setContentsMargins(0, 0, 0, 0);
  rightLayout->addWidget(plot_, 1);
  rightLayout->addLayout(buttons);

  auto* splitter = new QSplitter(Qt::Horizontal, this);
  splitter->addWidget(table_);
  splitter->addWidget(right);
  // With factors 0 and 1 the plot takes the extra width when the window grows, while the table
  // keeps its own.
  splitter->setStretchFactor(0, 0);
  splitter->setStretchFactor(1, 1);
  splitter->setSizes({560, 720});

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(splitter);
  // 1300 x 600 where the screen has room; on a smaller screen (a laptop's 1280 pixels) what its
  // free area holds, leaving room for the window frame.
  QSize size(1300, 600);
  if (const QScreen* screen = this->screen()) {
    // boundedTo takes the smaller value in each direction: a free area of 1280 x 720 gives 1248 x
    // 600.
    size = size.boundedTo(screen->availableGeometry().size() - QSize(32, 48));
  }
  resize(size);

  // Every change of row, by mouse, keyboard or selectEvent, arrives here. An invalid index means
  // no current row and becomes -1, which displayEvent answers with a message.
  connect(
      table_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
      [this](const QModelIndex& current) { displayEvent(current.isValid() ? current.row() : -1); });
  // Steps the table rather than the plot, so the highlighted row and the drawn event stay
  // together.
  connect(plot_, &LightCurvePlot::stepRequested, this,
          [this](int delta) { selectEvent(currentEventIndex() + delta); });
  connect(exportButton_, &QPushButton::clicked, this, &LightCurveWindow::chooseExportFile);
  connect(exportAllButton_, &QPushButton::clicked, this, &LightCurveWindow::chooseExportDirectory);

  // Comes last because it uses the table, plot, buttons and label made above.
  refresh();
}

// Rebuilds everything from the program state and is to be called again after that state changes.
// The selection is kept by row number, not by event, and falls back to the first row when the new
// list is shorter.
void LightCurveWindow::refresh() {
  // Read before events_ is replaced, since the index is checked against the list it belongs to.
  const int previous = currentEventIndex();
  // Has to run before fillTable, which shows these errors and the reasons for absent ones.
  EnsureBootstrapErrors(state_);  // nothing while no solution is held
  events_ = TimedEvents(state_);
  {
    // Clearing and resizing can move the current row. Its signal would then draw events while the
    // table is only half filled.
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
  // setCurrentCell signals only when the row changes. The same row may now hold new results, so
  // the plot is rebuilt here in any case.
  displayEvent(index);
}

// Writes five fixed columns and then three for each method that ran, so three methods give 14
// columns. Headers and cells are made in the same order by separate loops; a new column has to be
// added to both.
void LightCurveWindow::fillTable() {
  const std::vector<TimingMethod> methods = MethodsRun(state_);
  QStringList headers = {QStringLiteral("Night"), QStringLiteral("Observer"),
                         QStringLiteral("MonthDay"), QStringLiteral("Type"),
                         QStringLiteral("Check")};
  for (TimingMethod m : methods) {
    headers << MethodName(m) + QStringLiteral(" time") << MethodName(m) + QStringLiteral(" error")
            << MethodName(m) + QStringLiteral(" bootstrap error");
  }

  table_->clearContents();
  table_->setColumnCount(static_cast<int>(headers.size()));
  table_->setHorizontalHeaderLabels(headers);
  table_->setRowCount(static_cast<int>(events_.size()));
  for (int row = 0; row < static_cast<int>(events_.size()); ++row) {
    // These two numbers address the event in all result arrays: type first, then position within
    // the type.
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
    // The item is created even for an empty check, because the colouring loop below expects one in
    // every column.
    QTableWidgetItem* checkItem = TextItem(check);
    checkItem->setToolTip(EventCheckToolTip(state_, events_[row]));
    table_->setItem(row, column++, checkItem);
    for (TimingMethod m : methods) {
      const double time = state_.results.time[m][e][n];
      QTableWidgetItem* timeItem = TextItem(QString::fromStdString(FullPrecisionText(time)), true);
      // The cell holds the number itself; the tooltip adds the time scale and the full-day form.
      timeItem->setToolTip(TimeScaleLabel(state_.timeStandard) + QStringLiteral(" ") +
                           QString::fromStdString(FullHjdText(time)));
      table_->setItem(row, column++, timeItem);
      // The SI method's own error is not a time, so it cannot be compared with the other methods'
      // errors. The bootstrap error next to it is in days for all methods.
      const QString unit = m == SI ? QStringLiteral("magnitude times day") : QStringLiteral("days");
      QTableWidgetItem* errorItem =
          TextItem(QString::fromStdString(FullPrecisionText(state_.results.error[m][e][n])), true);
      errorItem->setToolTip(QStringLiteral("error in ") + unit);
      table_->setItem(row, column++, errorItem);
      // No value leaves the cell blank instead of showing a zero, which could be read as a perfect
      // timing. The tooltip then tells why.
      const std::optional<double> bootstrap = EventBootstrapError(state_, events_[row], m);
      QTableWidgetItem* bootstrapItem = TextItem(
          bootstrap ? QString::fromStdString(FullPrecisionText(*bootstrap)) : QString(), true);
      const EventDetails& details = state_.eventDetails[e][n];
      QString tip = QStringLiteral("bootstrap error in days");
      if (!bootstrap) {
        const std::string_view reason = NoBootstrapReasonText(details.noBootstrapReason[m]);
        tip = QStringLiteral("no bootstrap error could be formed");
        // The reason is added only when bootstrap errors are held and a text exists for it;
        // otherwise the general sentence stands alone.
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
    // Done after the last column is filled, when column equals the number of items in the row.
    if (!check.isEmpty()) {
      for (int c = 0; c < column; ++c) table_->item(row, c)->setBackground(CheckRowColour);
    }
  }
  table_->resizeColumnsToContents();
}

// Ignores an index outside the list, so an arrow key on the first or last event does nothing.
// Setting the cell triggers the row signal, which draws the plot.
void LightCurveWindow::selectEvent(int index) {
  if (index < 0 || index >= static_cast<int>(events_.size())) return;
  // Keeps the user's column, or takes the first when no cell is current yet.
  table_->setCurrentCell(index, std::max(table_->currentColumn(), 0));
  table_->scrollToItem(table_->item(index, 0));
}

// Returns -1 when no row is current or the row has no event behind it; callers use that as "no
// selection".
int LightCurveWindow::currentEventIndex() const {
  const int row = table_->currentRow();
  return row >= 0 && row < static_cast<int>(events_.size()) ? row : -1;
}

// Brings buttons and plot in line with the given index. Export needs a shown event, while Export
// All needs only a list that is not empty.
void LightCurveWindow::displayEvent(int index) {
  const bool have = index >= 0 && index < static_cast<int>(events_.size());
  exportButton_->setEnabled(have);
  exportAllButton_->setEnabled(!events_.empty());
  if (!have) {
    // Tells a run that timed nothing apart from no run at all, since the user has to act
    // differently.
    plot_->clearPlot(state_.haveRun && state_.haveSolution
                         ? QStringLiteral("The last run timed no events.")
                         : QStringLiteral("No timed events: run a solution first."));
    return;
  }
  plot_->setPlot(MakeEventPlotData(state_, events_[index]));
}

QSize LightCurveWindow::exportSize() const {
  // What the user sees, but never smaller than a readable page.
  return plot_->size().expandedTo(QSize(640, 440));
}

bool LightCurveWindow::exportCurrentPlot(const QString& path) {
  // After clearPlot there is only a message, and that is not written to a file.
  if (!plot_->hasPlot()) return false;
  return SaveEventPlot(plot_->plot(), exportSize(), path);
}

bool LightCurveWindow::exportAllPlots(const QString& directory, const MessageSink& report) {
  if (!WriteEventPlots(state_, directory.toStdString(), report)) return false;
  // Reached only on success; a failure leaves the status as it was and is told through report. The
  // directory is filled in last, so a percent sign in it is not taken for a placeholder.
  status_->setText(QStringLiteral("Wrote %1 plots to %2")
                       .arg(events_.size())
                       .arg(QDir::toNativeSeparators(directory)));
  return true;
}

// Prefers the directory of the last export in this window, then that of the data, then the current
// one.
QString LightCurveWindow::startDirectory() const {
  if (!lastDirectory_.isEmpty()) return lastDirectory_;
  if (!state_.dataDirectory.empty()) return QString::fromStdString(state_.dataDirectory);
  return QDir::currentPath();
}

void LightCurveWindow::chooseExportFile() {
  const int index = currentEventIndex();
  if (index < 0) return;
  // The list counts from 0, the number in the proposed file name from 1.
  const QString proposed =
      QDir(startDirectory()).filePath(EventPlotFileName(state_, events_[index], index + 1));
  const QString pngFilter = QStringLiteral("PNG image (*.png)");
  const QString pdfFilter = QStringLiteral("PDF document (*.pdf)");
  // Goes in as the preselected filter and comes back as the one the user chose.
  QString filter = pngFilter;
  QString path =
      QFileDialog::getSaveFileName(this, QStringLiteral("Export Plot"), proposed,
                                   pngFilter + QStringLiteral(";;") + pdfFilter, &filter);
  if (path.isEmpty()) return;
  const QString suffix = QFileInfo(path).suffix().toLower();
  // Compared in lower case, so "A.PNG" is kept. With any other ending the chosen filter decides:
  // "night.12" becomes "night.12.png" or "night.12.pdf".
  if (suffix != QStringLiteral("png") && suffix != QStringLiteral("pdf")) {
    path += filter == pdfFilter ? QStringLiteral(".pdf") : QStringLiteral(".png");
  }
  // Remembered before writing, so the next dialog opens there even if this export fails.
  lastDirectory_ = QFileInfo(path).absolutePath();
  if (exportCurrentPlot(path)) {
    status_->setText(QStringLiteral("Wrote ") + QDir::toNativeSeparators(path));
  } else {
    showMessage(QString::fromStdString(FileErrorMessage(FileError::PathFileAccess)));
  }
}

void LightCurveWindow::chooseExportDirectory() {
  const QString directory =
      QFileDialog::getExistingDirectory(this, QStringLiteral("Export All Plots"), startDirectory());
  if (directory.isEmpty()) return;
  lastDirectory_ = directory;
  // The returned bool is not needed here, because messages already reach the user through the
  // callback.
  exportAllPlots(directory, [this](const Message& message) {
    showMessage(QString::fromStdString(message.text));
  });
}

void LightCurveWindow::showMessage(const QString& text) {
  // A hook, when set, receives the text in place of the message box, so nothing waits for a click.
  if (messageHook) {
    messageHook(text);
    return;
  }
  ShowKelvaraMessage(this, text);
}

}  // namespace kelvara
