#include "ui/oc_window.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/bootstrap_run.h"
#include "io/file_error.h"
#include "oc/ephemeris_fit.h"
#include "plots/light_curve_plot.h"
#include "plots/oc_plot.h"
#include "ui/message_box.h"
#include "ui/replace_question.h"

namespace kelvara {
namespace {

constexpr int NoFit = 0;  // fitModelBox: None, Linear, Quadratic

std::filesystem::path PathOf(const QString& path) {
  return std::filesystem::path(QFile::encodeName(path).toStdString());
}

}  // namespace

OcWindow::OcWindow(ProgramState& state, QWidget* parent)
    : QWidget(parent, Qt::Window), state_(state) {
  setObjectName(QStringLiteral("OcWindow"));
  setWindowTitle(QStringLiteral("O\u2013C Diagram"));
  buildControls();
  resize(980, 760);
  refresh();
}

void OcWindow::buildControls() {
  auto* layout = new QVBoxLayout(this);

  auto* files = new QHBoxLayout;
  loadListButton_ = new QPushButton(QStringLiteral("Load Minima List ..."), this);
  loadListButton_->setObjectName(QStringLiteral("loadListButton"));
  listFileLabel_ = new QLabel(QStringLiteral("(no minima list)"), this);
  listFileLabel_->setObjectName(QStringLiteral("listFileLabel"));
  listFileLabel_->setTextFormat(Qt::PlainText);
  saveListButton_ = new QPushButton(QStringLiteral("Save List ..."), this);
  saveListButton_->setObjectName(QStringLiteral("saveListButton"));
  exportTableButton_ = new QPushButton(QStringLiteral("Export Table ..."), this);
  exportTableButton_->setObjectName(QStringLiteral("exportTableButton"));
  exportPlotButton_ = new QPushButton(QStringLiteral("Export Plot ..."), this);
  exportPlotButton_->setObjectName(QStringLiteral("exportPlotButton"));
  files->addWidget(loadListButton_);
  files->addWidget(listFileLabel_, 1);
  files->addWidget(saveListButton_);
  files->addWidget(exportTableButton_);
  files->addWidget(exportPlotButton_);
  layout->addLayout(files);

  auto* choices = new QHBoxLayout;
  xAxisBox_ = new QComboBox(this);
  xAxisBox_->setObjectName(QStringLiteral("xAxisBox"));
  xAxisBox_->addItems({QStringLiteral("Cycle E"), QStringLiteral("Date")});
  fitMethodBox_ = new QComboBox(this);
  fitMethodBox_->setObjectName(QStringLiteral("fitMethodBox"));
  for (const TimingMethodEntry& entry : TimingMethods()) {
    fitMethodBox_->addItem(MethodName(entry.method), int{entry.method});
  }
  fitMethodBox_->setCurrentIndex(fitMethodBox_->findData(int{Fourier}));
  fitModelBox_ = new QComboBox(this);
  fitModelBox_->setObjectName(QStringLiteral("fitModelBox"));
  fitModelBox_->addItems(
      {QStringLiteral("None"), QStringLiteral("Linear"), QStringLiteral("Quadratic")});
  fitModelBox_->setCurrentIndex(1);
  starBox_ = new QLineEdit(QString::fromStdString(state_.targetName), this);
  starBox_->setObjectName(QStringLiteral("starBox"));
  starBox_->setPlaceholderText(QStringLiteral("star's name"));
  starBox_->setToolTip(QStringLiteral("The star's name: the diagram's title, and %1 characters in "
                                      "the exported table")
                           .arg(MinimaTableStarWidth));
  filterBox_ = new QLineEdit(QString::fromStdString(state_.magnitudes.filter), this);
  filterBox_->setObjectName(QStringLiteral("filterBox"));
  filterBox_->setPlaceholderText(QStringLiteral("e.g. V"));
  filterBox_->setToolTip(QStringLiteral("The filter, %1 characters in the exported table")
                             .arg(MinimaTableFilterWidth));
  filterBox_->setMaximumWidth(70);
  choices->addWidget(new QLabel(QStringLiteral("Against:"), this));
  choices->addWidget(xAxisBox_);
  choices->addSpacing(12);
  choices->addWidget(new QLabel(QStringLiteral("Fit:"), this));
  choices->addWidget(fitModelBox_);
  choices->addWidget(new QLabel(QStringLiteral("on the times of"), this));
  choices->addWidget(fitMethodBox_);
  choices->addStretch(1);
  choices->addWidget(new QLabel(QStringLiteral("Star:"), this));
  choices->addWidget(starBox_);
  choices->addWidget(new QLabel(QStringLiteral("Filter:"), this));
  choices->addWidget(filterBox_);
  layout->addLayout(choices);

  plot_ = new OcPlot(this);
  layout->addWidget(plot_, 1);
  auto* below = new QHBoxLayout;
  auto* hint = new QLabel(
      QStringLiteral("Click a point to leave it out of the fit; click it again to take it back. "
                     "Drag across the diagram or turn the wheel to zoom."),
      this);
  hint->setWordWrap(true);
  fullViewButton_ = new QPushButton(QStringLiteral("Full View"), this);
  fullViewButton_->setObjectName(QStringLiteral("fullViewButton"));
  fullViewButton_->setEnabled(false);
  below->addWidget(hint, 1);
  below->addWidget(fullViewButton_);
  layout->addLayout(below);

  auto* result = new QHBoxLayout;
  fitText_ = new QPlainTextEdit(this);
  fitText_->setObjectName(QStringLiteral("fitText"));
  fitText_->setReadOnly(true);
  QFont mono(QStringLiteral("Liberation Mono"));
  mono.setStyleHint(QFont::Monospace);
  fitText_->setFont(mono);
  fitText_->setFixedHeight(130);
  copyFitButton_ = new QPushButton(QStringLiteral("Copy"), this);
  copyFitButton_->setObjectName(QStringLiteral("copyFitButton"));
  result->addWidget(fitText_, 1);
  result->addWidget(copyFitButton_, 0, Qt::AlignTop);
  layout->addLayout(result);

  connect(loadListButton_, &QPushButton::clicked, this, &OcWindow::chooseListToLoad);
  connect(saveListButton_, &QPushButton::clicked, this, &OcWindow::chooseListToSave);
  connect(exportTableButton_, &QPushButton::clicked, this, &OcWindow::chooseTableToExport);
  connect(exportPlotButton_, &QPushButton::clicked, this, &OcWindow::choosePlotToExport);
  connect(copyFitButton_, &QPushButton::clicked, this,
          [this] { QApplication::clipboard()->setText(fitText()); });
  for (QComboBox* box : {fitMethodBox_, fitModelBox_}) {
    connect(box, &QComboBox::currentIndexChanged, this, &OcWindow::refresh);
  }
  // Another axis: the zoom's range means nothing on it.
  connect(xAxisBox_, &QComboBox::currentIndexChanged, this, &OcWindow::showFullView);
  connect(plot_, &OcPlot::pointClicked, this, &OcWindow::togglePoint);
  connect(plot_, &OcPlot::zoomChosen, this, &OcWindow::setZoom);
  connect(fullViewButton_, &QPushButton::clicked, this, &OcWindow::showFullView);
  // The title follows the Star box.
  connect(starBox_, &QLineEdit::editingFinished, this, &OcWindow::refresh);
}

void OcWindow::showNewTable() {
  starBox_->setText(QString::fromStdString(state_.targetName));
  filterBox_->setText(QString::fromStdString(state_.magnitudes.filter));
  showFullView();
}

void OcWindow::setZoom(const OcZoom& zoom) {
  zoom_ = zoom;
  fullViewButton_->setEnabled(true);
  refresh();
}

void OcWindow::showFullView() {
  zoom_.reset();
  fullViewButton_->setEnabled(false);
  refresh();
}

OcWindow::PointKey OcWindow::KeyOf(const TimedMinimum& minimum) {
  return {minimum.fromRun, minimum.method, minimum.source, minimum.time,
          static_cast<int>(minimum.type)};
}

TimingMethod OcWindow::fitMethod() const {
  return static_cast<TimingMethod>(fitMethodBox_->currentData().toInt());
}

QString OcWindow::fitText() const {
  return fitText_->toPlainText();
}

void OcWindow::refresh() {
  EnsureBootstrapErrors(state_);
  const std::optional<Ephemeris> ephemeris = StateEphemeris(state_);
  if (!ephemeris) {
    plot_->clearDiagram(
        QStringLiteral("Type the star's epoch and period in the main window first."));
    fitText_->clear();
    return;
  }
  const std::string mixed =
      MixedStandardsProblem(list_, ephemeris->standard, QFile::encodeName(listFile_).toStdString());
  if (!mixed.empty()) {
    // The table's standard changed under the list (another file was loaded or imported).
    list_.clear();
    listFile_.clear();
    listFileLabel_->setText(QStringLiteral("(no minima list)"));
    showMessage(QString::fromStdString(mixed));
  }
  std::vector<TimedMinimum> minima = RunMinima(state_);
  minima.insert(minima.end(), list_.begin(), list_.end());

  OcDiagram diagram;
  diagram.ephemeris = *ephemeris;
  diagram.points = OcPointsOf(*ephemeris, minima);
  for (OcPoint& point : diagram.points) point.excluded = excluded_.count(KeyOf(point.minimum)) > 0;
  diagram.fitMethod = fitMethod();
  diagram.againstDate = xAxisBox_->currentIndex() == 1;
  diagram.title = starBox_->text().toStdString();
  diagram.zoom = zoom_;
  if (diagram.points.empty()) {
    plot_->clearDiagram(QStringLiteral("No minima yet: make a run (Run !) or load a minima list."));
    fitText_->clear();
    return;
  }

  QString text;
  if (fitModelBox_->currentIndex() != NoFit) {
    const EphemerisModel model =
        fitModelBox_->currentIndex() == 1 ? EphemerisModel::Linear : EphemerisModel::Quadratic;
    const std::vector<FitPoint> points = FitPointsOf(diagram.points, diagram.fitMethod);
    const EphemerisFitOutcome outcome =
        FitEphemeris(points, model, ephemeris->epoch, ephemeris->period);
    diagram.fit = outcome.fit;
    const QString source = MethodName(diagram.fitMethod) + QStringLiteral(" times of this run") +
                           (list_.empty() ? QString() : QStringLiteral(" and the minima list"));
    if (outcome.fit) {
      text = QString::fromStdString(EphemerisFitText(
                 *outcome.fit, TimeStandardLabel(ephemeris->standard).toStdString())) +
             QStringLiteral("Fitted: ") + source;
    } else {
      text =
          QString::fromStdString(FitProblemText(outcome.problem, model, UsableFitPoints(points)));
    }
  }
  fitText_->setPlainText(text);
  plot_->setDiagram(std::move(diagram));
}

void OcWindow::togglePoint(int index) {
  if (!plot_->hasDiagram() || index < 0 ||
      index >= static_cast<int>(plot_->diagram().points.size())) {
    return;
  }
  const PointKey key = KeyOf(plot_->diagram().points[static_cast<std::size_t>(index)].minimum);
  if (!excluded_.erase(key)) excluded_.insert(key);
  refresh();
}

std::vector<TimedMinimum> OcWindow::listedMinima() const {
  std::vector<TimedMinimum> minima;
  for (const TimedMinimum& minimum : RunMinima(state_)) {
    if (minimum.method == TimingMethodKey(fitMethod())) minima.push_back(minimum);
  }
  minima.insert(minima.end(), list_.begin(), list_.end());
  return minima;
}

bool OcWindow::loadMinimaList(const QString& path) {
  const MessageSink sink = [this](const Message& message) {
    showMessage(QString::fromStdString(message.text));
  };
  std::optional<std::vector<TimedMinimum>> list = ReadMinimaList(PathOf(path), sink);
  if (!list) return false;  // the reader has said why; the loaded list stays
  const std::optional<Ephemeris> ephemeris = StateEphemeris(state_);
  const TimeStandard standard = ephemeris ? ephemeris->standard : state_.timeStandard;
  const std::string mixed =
      MixedStandardsProblem(*list, standard, QFile::encodeName(path).toStdString());
  if (!mixed.empty()) {
    showMessage(QString::fromStdString(mixed));
    return false;
  }
  list_ = std::move(*list);
  listFile_ = path;
  listFileLabel_->setText(QStringLiteral("%1 (%2 minima)")
                              .arg(QFileInfo(path).fileName())
                              .arg(static_cast<int>(list_.size())));
  refresh();
  return true;
}

bool OcWindow::saveMinimaList(const QString& path) {
  const MessageSink sink = [this](const Message& message) {
    showMessage(QString::fromStdString(message.text));
  };
  if (!mayWrite(path)) return false;
  return WriteMinimaList(listedMinima(), StateEphemeris(state_), PathOf(path), sink);
}

bool OcWindow::exportMinimaTable(const QString& path) {
  const MessageSink sink = [this](const Message& message) {
    showMessage(QString::fromStdString(message.text));
  };
  const std::string star = starBox_->text().toStdString();
  const std::string filter = filterBox_->text().toStdString();
  // The table's fields are fixed: a name that does not fit is said, never cut unseen.
  if (const std::string problem = MinimaTableTextProblem(star, filter); !problem.empty()) {
    showMessage(QString::fromStdString(problem));
    QLineEdit* box = star.size() > MinimaTableStarWidth ? starBox_ : filterBox_;
    box->setFocus();
    box->selectAll();
    return false;
  }
  if (!mayWrite(path)) return false;
  return WriteMinimaTable(listedMinima(), star, filter, PathOf(path), sink);
}

bool OcWindow::exportPlot(const QString& path) {
  if (!plot_->hasDiagram()) return false;
  if (!mayWrite(path)) return false;
  if (SaveOcDiagram(plot_->diagram(), QSize(OcImageWidth, OcImageHeight), path)) return true;
  showMessage(QString::fromStdString(FileErrorMessage(FileError::PathFileAccess)));
  return false;
}

QString OcWindow::startDirectory() const {
  if (!lastDirectory_.isEmpty()) return lastDirectory_;
  if (!state_.dataDirectory.empty()) return QFile::decodeName(state_.dataDirectory.c_str());
  return QDir::currentPath();
}

void OcWindow::chooseListToLoad() {
  const QString path =
      QFileDialog::getOpenFileName(this, QStringLiteral("Load Minima List"), startDirectory(),
                                   QStringLiteral("Minima lists (*.csv);;All files (*)"));
  if (path.isEmpty()) return;
  lastDirectory_ = QFileInfo(path).absolutePath();
  loadMinimaList(path);
}

// The file dialogs leave the question before a file is replaced to the window (mayWrite), which
// names what the file is.
void OcWindow::chooseListToSave() {
  const QString path = QFileDialog::getSaveFileName(
      this, QStringLiteral("Save Minima List"), QDir(startDirectory()).filePath("minima.csv"),
      QStringLiteral("Minima lists (*.csv)"), nullptr, QFileDialog::DontConfirmOverwrite);
  if (path.isEmpty()) return;
  lastDirectory_ = QFileInfo(path).absolutePath();
  saveMinimaList(path);
}

void OcWindow::chooseTableToExport() {
  const QString path = QFileDialog::getSaveFileName(
      this, QStringLiteral("Export Minima Table"), QDir(startDirectory()).filePath("minima.txt"),
      QStringLiteral("Text files (*.txt);;All files (*)"), nullptr,
      QFileDialog::DontConfirmOverwrite);
  if (path.isEmpty()) return;
  lastDirectory_ = QFileInfo(path).absolutePath();
  exportMinimaTable(path);
}

void OcWindow::choosePlotToExport() {
  const QString pngFilter = QStringLiteral("PNG image (*.png)");
  const QString pdfFilter = QStringLiteral("PDF document (*.pdf)");
  QString filter = pngFilter;
  QString path = QFileDialog::getSaveFileName(
      this, QStringLiteral("Export O-C Diagram"), QDir(startDirectory()).filePath("o-c.png"),
      pngFilter + QStringLiteral(";;") + pdfFilter, &filter, QFileDialog::DontConfirmOverwrite);
  if (path.isEmpty()) return;
  const QString suffix = QFileInfo(path).suffix().toLower();
  if (suffix != QStringLiteral("png") && suffix != QStringLiteral("pdf")) {
    path += filter == pdfFilter ? QStringLiteral(".pdf") : QStringLiteral(".png");
  }
  lastDirectory_ = QFileInfo(path).absolutePath();
  exportPlot(path);
}

bool OcWindow::mayWrite(const QString& path) {
  if (mayReplace) return mayReplace(PathOf(path));
  const KnownFile list{PathOf(listFile_), QStringLiteral("minima list")};
  return AskToReplace(
      this, PathOf(path),
      listFile_.isEmpty() ? std::span<const KnownFile>{} : std::span<const KnownFile>(&list, 1));
}

void OcWindow::showMessage(const QString& text) {
  if (messageHook) {
    messageHook(text);
    return;
  }
  ShowKelvaraMessage(this, text);
}

}  // namespace kelvara
