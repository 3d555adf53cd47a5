/*
 * Collects the minima of the current run and of a loaded list, draws their O-C diagram, fits the
 * chosen model and writes the minima or the picture to files. refresh is the hub: a changed box,
 * zoom_ or excluded_ leads to it, and it rebuilds the diagram from state_, list_ and these. plot_
 * then holds the result, which compareModels, togglePoint and exportPlot read back, so they work
 * on what was last drawn. File actions have two steps: a choose... slot asks for the path, and a
 * method taking that path does the work and returns whether it succeeded.
 */
#include "ui/oc_window.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "core/bootstrap_run.h"
#include "format/number_from_text.h"
#include "io/file_error.h"
#include "io/minima_latex.h"
#include "io/minima_table.h"
#include "oc/ephemeris_fit.h"
#include "oc/list_ephemeris.h"
#include "oc/model_minima.h"
#include "oc/models/fit_lines.h"
#include "oc/models/fit_oc_model.h"
#include "platform/machine_threads.h"
#include "plots/light_curve_plot.h"
#include "plots/oc_plot.h"
#include "ui/message_box.h"
#include "ui/replace_question.h"

namespace kelvara {
namespace {

// fitModelBox: None, then the models; each entry's data the model's number, -1 for None.
constexpr int NoFit = -1;

// The Fit box's text of a model.
QString ModelTitle(oc::OcModel model) {
  // Titles are matched by enumerator, not by position in OcModelEntries, so reordering the entries
  // leaves them right. A model without a case here falls through to its OcModelName.
  switch (model) {
    case oc::OcModel::Linear:
      return QStringLiteral("Linear");
    case oc::OcModel::Quadratic:
      return QStringLiteral("Quadratic");
    case oc::OcModel::Lite:
      return QStringLiteral("Light time (third body)");
    case oc::OcModel::LiteQuadratic:
      return QStringLiteral("Light time + quadratic");
    case oc::OcModel::Lite2:
      return QStringLiteral("Light time, two bodies");
    case oc::OcModel::Apsidal:
      return QStringLiteral("Apsidal motion");
  }
  return QString::fromUtf8(oc::OcModelName(model));
}

// Goes through QFile::encodeName, so the bytes are those Qt itself would use for the file name.
std::filesystem::path PathOf(const QString& path) {
  return std::filesystem::path(QFile::encodeName(path).toStdString());
}

// Tells modelFitOf whether its kept fit still belongs to these minima. Values are compared
// exactly, without a tolerance: any difference in a time, error, kind or cycle calls for a new
// fit. The order counts too, so the same minima in another order are not the same list.
bool SameMinima(const oc::MinimaList& a, const oc::MinimaList& b) {
  if (a.epoch != b.epoch || a.period != b.period || a.minima.size() != b.minima.size()) {
    return false;
  }
  // The sizes were found equal above, so the index is in range for both lists.
  for (std::size_t i = 0; i < a.minima.size(); ++i) {
    const oc::Minimum &x = a.minima[i], &y = b.minima[i];
    if (x.time != y.time || x.error != y.error || x.kind != y.kind || x.cycle != y.cycle) {
      return false;
    }
  }
  return true;
}

// The thread count is left out on purpose, as it does not change the sampler's result. An option
// that fitOptions starts to set from a new box must be compared here as well, or modelFitOf would
// go on returning the fit made with the old choice.
bool SameChoices(const oc::OcFitOptions& a, const oc::OcFitOptions& b) {
  return a.errors == b.errors && a.binaryMass == b.binaryMass &&
         a.inclinationDegrees == b.inclinationDegrees && a.fitInclination == b.fitInclination &&
         a.sampler.seed == b.sampler.seed;
}

// How the main window's boxes are named in the window's messages.
constexpr const char* TypeTheEphemeris = "type the epoch and period in the main window";

}  // namespace

// Qt::Window makes this a window of its own even though it has a parent. buildControls must run
// before refresh, which reads the boxes and writes to plot_ and fitText_.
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
  columnsBox_ = new QLineEdit(this);
  columnsBox_->setObjectName(QStringLiteral("columnsBox"));
  columnsBox_->setPlaceholderText(QStringLiteral("columns of a table, e.g. time=1,error=3,type=2"));
  columnsBox_->setToolTip(
      QStringLiteral("Empty: the list is a Kelvara minima list (header time,error,type,"
                     "timeStandard,source). Otherwise the columns of any table: time=, error= or "
                     "errorSeconds=, type=, standard=, source=, offset=; each a column number from "
                     "1 or a header name."));
  columnsBox_->setMinimumWidth(220);
  listFileLabel_ = new QLabel(QStringLiteral("(no minima list)"), this);
  listFileLabel_->setObjectName(QStringLiteral("listFileLabel"));
  // Left to itself, QLabel guesses the format, and a file name that looks like markup would be
  // shown as rich text.
  listFileLabel_->setTextFormat(Qt::PlainText);
  saveListButton_ = new QPushButton(QStringLiteral("Save List ..."), this);
  saveListButton_->setObjectName(QStringLiteral("saveListButton"));
  exportTableButton_ = new QPushButton(QStringLiteral("Export Table ..."), this);
  exportTableButton_->setObjectName(QStringLiteral("exportTableButton"));
  exportLatexButton_ = new QPushButton(QStringLiteral("Export LaTeX ..."), this);
  exportLatexButton_->setObjectName(QStringLiteral("exportLatexButton"));
  exportPlotButton_ = new QPushButton(QStringLiteral("Export Plot ..."), this);
  exportPlotButton_->setObjectName(QStringLiteral("exportPlotButton"));
  files->addWidget(loadListButton_);
  files->addWidget(columnsBox_);
  files->addWidget(listFileLabel_, 1);
  files->addWidget(saveListButton_);
  files->addWidget(exportTableButton_);
  files->addWidget(exportLatexButton_);
  files->addWidget(exportPlotButton_);
  layout->addLayout(files);

  auto* choices = new QHBoxLayout;
  xAxisBox_ = new QComboBox(this);
  xAxisBox_->setObjectName(QStringLiteral("xAxisBox"));
  xAxisBox_->addItems({QStringLiteral("Cycle E"), QStringLiteral("Date")});
  fitMethodBox_ = new QComboBox(this);
  fitMethodBox_->setObjectName(QStringLiteral("fitMethodBox"));
  // The method travels as the entry's data, which fitMethod casts back, so the entries may be
  // reordered freely.
  for (const TimingMethodEntry& entry : TimingMethods()) {
    fitMethodBox_->addItem(MethodName(entry.method), int{entry.method});
  }
  // Fourier is looked up by its data and not by its place in the list.
  fitMethodBox_->setCurrentIndex(fitMethodBox_->findData(int{Fourier}));
  fitModelBox_ = new QComboBox(this);
  fitModelBox_->setObjectName(QStringLiteral("fitModelBox"));
  fitModelBox_->addItem(QStringLiteral("None"), NoFit);
  for (const oc::OcModelEntry& entry : oc::OcModelEntries()) {
    fitModelBox_->addItem(ModelTitle(entry.model), static_cast<int>(entry.model));
  }
  // Entry 0 is None, so 1 is the first model of OcModelEntries.
  fitModelBox_->setCurrentIndex(1);
  errorsBox_ = new QComboBox(this);
  errorsBox_->setObjectName(QStringLiteral("errorsBox"));
  errorsBox_->addItem(QStringLiteral("MCMC errors"), static_cast<int>(oc::ErrorMethod::Mcmc));
  errorsBox_->addItem(QStringLiteral("Covariance errors"),
                      static_cast<int>(oc::ErrorMethod::Covariance));
  errorsBox_->setToolTip(
      QStringLiteral("The models' errors: the posterior's median and 16th/84th percentiles from "
                     "the ensemble sampler (some seconds), or the covariance matrix's. A linear or "
                     "quadratic ephemeris has the covariance's either way."));
  binaryMassBox_ = new QLineEdit(this);
  binaryMassBox_->setObjectName(QStringLiteral("binaryMassBox"));
  binaryMassBox_->setPlaceholderText(QStringLiteral("M (solar)"));
  binaryMassBox_->setToolTip(
      QStringLiteral("The binary's mass in solar masses: the light-time fits then give the least "
                     "mass of the third body."));
  binaryMassBox_->setMaximumWidth(80);
  starBox_ = new QLineEdit(QString::fromStdString(state_.targetName), this);
  starBox_->setObjectName(QStringLiteral("starBox"));
  starBox_->setPlaceholderText(QStringLiteral("star's name"));
  starBox_->setToolTip(QStringLiteral("The star's name: the diagram's title, and %1 characters in "
                                      "the exported table")
                           .arg(MinimaTableStarWidth));
  // Unlike the Star box, this one is not connected to refresh: the diagram does not use the
  // filter, and exportMinimaTable reads the box when it runs.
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
  choices->addWidget(errorsBox_);
  choices->addWidget(new QLabel(QStringLiteral("Binary mass:"), this));
  choices->addWidget(binaryMassBox_);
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
  // There is no zoom to undo yet; setZoom enables the button and showFullView disables it again.
  fullViewButton_->setEnabled(false);
  below->addWidget(hint, 1);
  below->addWidget(fullViewButton_);
  layout->addLayout(below);

  auto* result = new QHBoxLayout;
  fitText_ = new QPlainTextEdit(this);
  fitText_->setObjectName(QStringLiteral("fitText"));
  fitText_->setReadOnly(true);
  QFont mono(QStringLiteral("Liberation Mono"));
  // Where the named font is not installed, the hint makes Qt choose another fixed-width one.
  mono.setStyleHint(QFont::Monospace);
  fitText_->setFont(mono);
  fitText_->setFixedHeight(130);
  copyFitButton_ = new QPushButton(QStringLiteral("Copy"), this);
  copyFitButton_->setObjectName(QStringLiteral("copyFitButton"));
  compareButton_ = new QPushButton(QStringLiteral("Compare Models"), this);
  compareButton_->setObjectName(QStringLiteral("compareButton"));
  compareButton_->setToolTip(
      QStringLiteral("Fit every model to the same minima and list them with their BIC, the lowest "
                     "preferred; a click on a row chooses its model."));
  modelTable_ = new QTableWidget(0, 5, this);
  modelTable_->setObjectName(QStringLiteral("modelTable"));
  // The order must match the column numbers that compareModels fills. The click handler also
  // relies on column 0, whose item carries the model's number.
  modelTable_->setHorizontalHeaderLabels({QStringLiteral("Model"), QStringLiteral("Points"),
                                          QStringLiteral("chi2/dof"), QStringLiteral("BIC"),
                                          QStringLiteral("dBIC")});
  modelTable_->verticalHeader()->setVisible(false);
  modelTable_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  modelTable_->setSelectionBehavior(QAbstractItemView::SelectRows);
  modelTable_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  modelTable_->setFixedHeight(130);
  auto* buttons = new QVBoxLayout;
  buttons->addWidget(copyFitButton_);
  buttons->addWidget(compareButton_);
  buttons->addStretch(1);
  result->addWidget(fitText_, 1);
  result->addLayout(buttons);
  result->addWidget(modelTable_, 1);
  layout->addLayout(result);

  // The signals are connected after the widgets exist and have their starting values. Connected
  // earlier, the setCurrentIndex calls above would run refresh while plot_ and fitText_ are not
  // yet made.
  connect(loadListButton_, &QPushButton::clicked, this, &OcWindow::chooseListToLoad);
  connect(saveListButton_, &QPushButton::clicked, this, &OcWindow::chooseListToSave);
  connect(exportTableButton_, &QPushButton::clicked, this, &OcWindow::chooseTableToExport);
  connect(exportLatexButton_, &QPushButton::clicked, this, &OcWindow::chooseLatexToExport);
  connect(compareButton_, &QPushButton::clicked, this, &OcWindow::compareModels);
  // Finds the clicked row's model in the Fit box by its number. Choosing it there emits
  // currentIndexChanged, and so refresh makes the full fit; a click on the model already chosen
  // changes nothing.
  connect(modelTable_, &QTableWidget::cellClicked, this, [this](int row, int) {
    const QTableWidgetItem* item = modelTable_->item(row, 0);
    if (item == nullptr) return;
    const int at = fitModelBox_->findData(item->data(Qt::UserRole));
    if (at >= 0) fitModelBox_->setCurrentIndex(at);
  });
  // editingFinished comes with Enter or when the box loses the focus, not with each key, so typing
  // "1.85" does not start a fit for "1" and another for "1.8".
  connect(binaryMassBox_, &QLineEdit::editingFinished, this, &OcWindow::refresh);
  connect(exportPlotButton_, &QPushButton::clicked, this, &OcWindow::choosePlotToExport);
  connect(copyFitButton_, &QPushButton::clicked, this,
          [this] { QApplication::clipboard()->setText(fitText()); });
  for (QComboBox* box : {fitMethodBox_, fitModelBox_, errorsBox_}) {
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

// Takes the star and filter of the newly loaded table, overwriting what was typed in the two
// boxes. setText does not emit editingFinished, so the diagram is redrawn once, by showFullView.
// The minima list and the excluded points are not reset here.
void OcWindow::showNewTable() {
  starBox_->setText(QString::fromStdString(state_.targetName));
  filterBox_->setText(QString::fromStdString(state_.magnitudes.filter));
  showFullView();
}

// The zoom is kept in the window and not just in the plot, because refresh builds a new diagram
// each time and has to hand the range over again.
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

// Identifies a minimum by its contents instead of its index, since refresh rebuilds the points and
// their indices may shift. An exclusion thus survives a redraw or a reload of the same list. A
// minimum whose time has changed gets another key and is back in the fit, while two entries alike
// in these five values share one key and are toggled together.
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

// No value means None, for which refresh draws the points without a fit.
std::optional<oc::OcModel> OcWindow::fitModel() const {
  const int data = fitModelBox_->currentData().toInt();
  if (data == NoFit) return std::nullopt;
  return static_cast<oc::OcModel>(data);
}

// Reads the boxes afresh at each call; what is not set here keeps the default of OcFitOptions.
oc::OcFitOptions OcWindow::fitOptions() const {
  oc::OcFitOptions options;
  options.errors = static_cast<oc::ErrorMethod>(errorsBox_->currentData().toInt());
  // The sampler's threads change no digit of its chain.
  options.sampler.threads = MachineThreads();
  // Zero stands for "no mass given". A box without a readable number, or with one that is not
  // above zero, ends there: 1.8 stays 1.8, while -2 becomes 0.
  const std::optional<double> mass = WholeNumber(binaryMassBox_->text().toStdString());
  options.binaryMass = mass && *mass > 0.0 ? *mass : 0.0;
  return options;
}

// The reference points into lastFit_, so it holds until the next call that makes a new fit. A
// failed outcome is kept like a good one, and the same minima and choices do not repeat the
// attempt.
const oc::OcFitOutcome& OcWindow::modelFitOf(const oc::MinimaList& list, oc::OcModel model,
                                             const oc::OcFitOptions& options) {
  // A zoom, a click on the axis box or a new star's name redraws the diagram; the fit (up to
  // seconds for the sampler) is made again only for other minima or choices.
  if (!lastFit_ || lastFit_->model != model || !SameChoices(lastFit_->options, options) ||
      !SameMinima(lastFit_->list, list)) {
    // Qt stacks override cursors: each set needs its restore, or the wait cursor would stay.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The inputs are stored beside the outcome, as they are what the next call is compared with.
    lastFit_ = CachedFit{list, model, options, oc::FitOcModel(list, model, options)};
    QApplication::restoreOverrideCursor();
  }
  return lastFit_->outcome;
}

// Chooses the ephemeris for the diagram and for compareModels. The typed one comes first; a list
// without a run may get one counted from its spacing. Without a value `problem` holds the sentence
// to show instead of the diagram. `note` is filled when the ephemeris was counted, and has no full
// stop yet, since refresh adds it.
std::optional<Ephemeris> OcWindow::diagramEphemeris(QString& note, QString& problem) const {
  std::optional<Ephemeris> ephemeris = StateEphemeris(state_);
  // A list without a run is on its own time standard, and numbers its own cycles where no
  // ephemeris is typed.
  if (!list_.empty() && RunMinima(state_).empty()) {
    if (ephemeris) {
      // The first minimum can speak for the whole list because loadMinimaList refuses a list of
      // mixed standards. Only the standard is replaced; the typed epoch and period stay.
      ephemeris->standard = list_.front().standard;
    } else if (const std::optional<ListEphemeris> counted = EphemerisFromSpacing(list_)) {
      note = QString::fromStdString(ListEphemerisNote(*counted, TypeTheEphemeris));
      // The text begins a line of its own in the fit box, hence the capital.
      note[0] = note[0].toUpper();
      ephemeris = counted->ephemeris;
    } else {
      QString text = QString::fromStdString(ListEphemerisProblem(TypeTheEphemeris));
      text[0] = text[0].toUpper();
      problem = text + QStringLiteral(".");
    }
  } else if (!ephemeris) {
    problem = QStringLiteral(
        "Type the star's epoch and period in the main window first, or load a minima list.");
  }
  return ephemeris;
}

// Rebuilds everything shown from the current state, and is cheap to call again because modelFitOf
// keeps the slow fits. The order matters: the ephemeris comes first, as the list's standard is
// checked against it and the points are computed from it. Without an ephemeris or without points
// the plot is cleared, and the actions that need a diagram then do nothing.
void OcWindow::refresh() {
  // Done before RunMinima reads the state further down.
  EnsureBootstrapErrors(state_);
  QString note, problem;
  const std::optional<Ephemeris> ephemeris = diagramEphemeris(note, problem);
  if (!ephemeris) {
    plot_->clearDiagram(problem);
    fitText_->clear();
    return;
  }
  // Loading has checked the list already, but against the standard of that moment. Suppose a list
  // was loaded beside a run on one standard and then a table on another was opened: the two can no
  // longer share an axis, so the list is dropped and the user told.
  const std::string mixed =
      MixedStandardsProblem(list_, ephemeris->standard, QFile::encodeName(listFile_).toStdString());
  if (!mixed.empty()) {
    // The table's standard changed under the list (another file was loaded or imported).
    list_.clear();
    // Cleared together with the list, as mayWrite would otherwise still present this file as the
    // loaded minima list.
    listFile_.clear();
    listFileLabel_->setText(QStringLiteral("(no minima list)"));
    showMessage(QString::fromStdString(mixed));
  }
  std::vector<TimedMinimum> minima = RunMinima(state_);
  // Must be taken before the list is appended, since afterwards a non-empty vector no longer tells
  // that there was a run.
  const bool fromRun = !minima.empty();
  minima.insert(minima.end(), list_.begin(), list_.end());

  OcDiagram diagram;
  diagram.ephemeris = *ephemeris;
  diagram.points = OcPointsOf(*ephemeris, minima);
  // New points know nothing of earlier clicks, so the marks are set again from excluded_. This has
  // to precede the fits below, which are made from these points.
  for (OcPoint& point : diagram.points) point.excluded = excluded_.count(KeyOf(point.minimum)) > 0;
  diagram.fitMethod = fitMethod();
  // Index 1 is "Date", by the order in which buildControls adds the entries.
  diagram.againstDate = xAxisBox_->currentIndex() == 1;
  diagram.title = starBox_->text().toStdString();
  diagram.zoom = zoom_;
  if (diagram.points.empty()) {
    plot_->clearDiagram(QStringLiteral("No minima yet: make a run (Run !) or load a minima list."));
    fitText_->clear();
    return;
  }

  QString text;
  const std::optional<oc::OcModel> model = fitModel();
  const QString source =
      fromRun ? MethodName(diagram.fitMethod) + QStringLiteral(" times of this run") +
                    (list_.empty() ? QString() : QStringLiteral(" and the minima list"))
              : QStringLiteral("the minima list");
  // These two go to FitEphemeris, which takes neither the Errors box nor the binary mass. They are
  // not cached, and their result goes into diagram.fit, while the other models fill
  // diagram.modelFit.
  if (model == oc::OcModel::Linear || model == oc::OcModel::Quadratic) {
    const EphemerisModel ephemerisModel =
        model == oc::OcModel::Linear ? EphemerisModel::Linear : EphemerisModel::Quadratic;
    const std::vector<FitPoint> points = FitPointsOf(diagram.points, diagram.fitMethod);
    const EphemerisFitOutcome outcome =
        FitEphemeris(points, ephemerisModel, ephemeris->epoch, ephemeris->period);
    diagram.fit = outcome.fit;
    if (outcome.fit) {
      text = QString::fromStdString(EphemerisFitText(
                 *outcome.fit, TimeStandardLabel(ephemeris->standard).toStdString())) +
             QStringLiteral("Fitted: ") + source;
    } else {
      text = QString::fromStdString(
          FitProblemText(outcome.problem, ephemerisModel, UsableFitPoints(points)));
    }
  } else if (model) {
    // The options are kept in a variable because a failed fit needs them again for its problem
    // text.
    const oc::OcFitOptions options = fitOptions();
    const oc::MinimaList list = ModelMinimaOf(diagram.points, diagram.fitMethod, *ephemeris);
    const oc::OcFitOutcome& outcome = modelFitOf(list, *model, options);
    if (outcome.fit) {
      // A copy, so that moving the diagram into the plot below leaves the fit in lastFit_ whole.
      diagram.modelFit = outcome.fit;
      text = QString::fromStdString(oc::OcFitLines(*outcome.fit, ReducedJulianDateOffset));
      const std::string weighting = WeightingNote(outcome.fit->weighted, outcome.fit->withoutError);
      if (!weighting.empty()) text += QString::fromStdString(weighting) + QStringLiteral("\n");
      text += QStringLiteral("Fitted: ") + source;
    } else {
      text = QString::fromStdString(
          oc::OcFitProblemText(outcome.problem, *model, outcome.usablePoints, options));
    }
  }
  // A counted ephemeris is mentioned whatever the fit gave. With the model None the text is still
  // empty and the note stands alone; otherwise it starts a new line below the fit.
  if (!note.isEmpty()) text += (text.isEmpty() ? QString() : QStringLiteral("\n")) + note + ".";
  fitText_->setPlainText(text);
  // Moves the diagram, which must not be read after this line; later calls get it from
  // plot_->diagram().
  plot_->setDiagram(std::move(diagram));
}

// Fits every model to the minima of the drawn diagram, so the points clicked away and the chosen
// method count as they do in the single fit. The outcomes go straight to the table and leave
// lastFit_ alone, and the fit on display does not have to be made again.
void OcWindow::compareModels() {
  QString note, problem;
  const std::optional<Ephemeris> ephemeris = diagramEphemeris(note, problem);
  // Emptied before the check below, so that rows of an earlier comparison do not stay when there
  // is nothing to compare.
  modelTable_->setRowCount(0);
  if (!ephemeris || !plot_->hasDiagram()) return;
  const OcDiagram& diagram = plot_->diagram();
  const oc::MinimaList list = ModelMinimaOf(diagram.points, diagram.fitMethod, *ephemeris);
  oc::OcFitOptions options = fitOptions();
  // Replaces the user's choice: with MCMC errors each light-time or apsidal model could take the
  // sampler's seconds, and the table shows no parameter errors anyway.
  options.errors = oc::ErrorMethod::Covariance;
  std::vector<oc::OcModel> models;
  for (const oc::OcModelEntry& entry : oc::OcModelEntries()) models.push_back(entry.model);
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const std::vector<oc::OcFitOutcome> outcomes = oc::FitOcModels(list, models, options);
  QApplication::restoreOverrideCursor();
  // Infinity lets the first fitted BIC win. If no model could be fitted it stays infinite, but
  // then no row gets as far as using it.
  double lowest = INFINITY;
  for (const oc::OcFitOutcome& outcome : outcomes) {
    if (outcome.fit) lowest = std::min(lowest, outcome.fit->bic);
  }
  // outcomes[i] is taken as the outcome of models[i], so FitOcModels has to answer in the order it
  // was asked.
  for (std::size_t i = 0; i < outcomes.size(); ++i) {
    const int row = modelTable_->rowCount();
    modelTable_->insertRow(row);
    auto* name = new QTableWidgetItem(ModelTitle(models[i]));
    // Read back by the click handler in buildControls to find the model in the Fit box.
    name->setData(Qt::UserRole, static_cast<int>(models[i]));
    modelTable_->setItem(row, 0, name);
    const std::optional<oc::OcModelFit>& fit = outcomes[i].fit;
    const auto cell = [&](int column, const QString& text) {
      modelTable_->setItem(row, column, new QTableWidgetItem(text));
    };
    // A failed fit has no point count of its own, so the row shows how many minima were usable,
    // which may explain the failure.
    cell(1, QString::number(fit ? fit->points : outcomes[i].usablePoints));
    if (!fit) {
      cell(2, QStringLiteral("no fit"));
      continue;
    }
    cell(2, QString::number(fit->chi2PerDof, 'f', 3));
    cell(3, QString::number(fit->bic, 'f', 2));
    // With BICs of 41.20 and 45.70 the rows show "0.00 (preferred)" and "4.50". The exact
    // comparison of doubles works because `lowest` is a copy of one of these values; models that
    // tie for it are each marked.
    cell(4, QString::number(fit->bic - lowest, 'f', 2) +
                (fit->bic == lowest ? QStringLiteral(" (preferred)") : QString()));
  }
}

// The index refers to the points of the diagram now in the plot, and is checked against them
// before it is cast to an unsigned type, where a negative one would become huge.
void OcWindow::togglePoint(int index) {
  if (!plot_->hasDiagram() || index < 0 ||
      index >= static_cast<int>(plot_->diagram().points.size())) {
    return;
  }
  const PointKey key = KeyOf(plot_->diagram().points[static_cast<std::size_t>(index)].minimum);
  // erase returns how many keys it removed. A 1 means the point was left out and is now taken
  // back; a 0 means it was in the fit, so its key is inserted.
  if (!excluded_.erase(key)) excluded_.insert(key);
  refresh();
}

// Gathers what the saved list and the exported tables hold: of the run, the times by the method
// chosen for the fit, then the whole loaded list. With 4 minima timed by each of 3 methods and a
// list of 10, that is 14 entries. Points left out of the fit are included, as excluded_ is not
// consulted.
std::vector<TimedMinimum> OcWindow::listedMinima() const {
  std::vector<TimedMinimum> minima;
  for (const TimedMinimum& minimum : RunMinima(state_)) {
    if (minimum.method == TimingMethodKey(fitMethod())) minima.push_back(minimum);
  }
  minima.insert(minima.end(), list_.begin(), list_.end());
  return minima;
}

// Reads into a local list and replaces list_ only after the columns, the reading and the standards
// have passed. A failure at any of these steps returns false and leaves the loaded list, its file
// name and the diagram as they were.
bool OcWindow::loadMinimaList(const QString& path) {
  const MessageSink sink = [this](const Message& message) {
    showMessage(QString::fromStdString(message.text));
  };
  const std::optional<Ephemeris> ephemeris = StateEphemeris(state_);
  // Handed to ReadMinimaTable for a table read by columns, and also the standard the list must
  // have when there is a run.
  const TimeStandard standard = ephemeris ? ephemeris->standard : state_.timeStandard;
  std::optional<std::vector<TimedMinimum>> list;
  const std::string columnsText = columnsBox_->text().trimmed().toStdString();
  if (columnsText.empty()) {
    list = ReadMinimaList(PathOf(path), sink);
  } else {
    std::string problem;
    const std::optional<MinimaColumns> columns = ParseMinimaColumns(columnsText, problem);
    if (!columns) {
      showMessage(QStringLiteral("The Columns box ") + QString::fromStdString(problem) +
                  QStringLiteral("."));
      return false;
    }
    std::vector<std::string> notes;
    list = ReadMinimaTable(PathOf(path), *columns, standard, sink, &notes);
    if (list) {
      // The notes are shown for a table that was read; after a failure the reader's own message is
      // enough.
      for (const std::string& text : notes) showMessage(QString::fromStdString(text));
    }
  }
  if (!list) return false;  // the reader has said why; the loaded list stays
  // Beside a run the list is on the run's standard; alone, on its own (one for all its minima).
  const bool alone = RunMinima(state_).empty();
  // Example: with a run on standard A, a list on B is refused. Without a run the same list is
  // compared with its own first entry, and fails only if its entries differ among themselves. The
  // emptiness check guards front().
  const TimeStandard wanted = alone && !list->empty() ? list->front().standard : standard;
  const std::string mixed =
      MixedStandardsProblem(*list, wanted, QFile::encodeName(path).toStdString());
  if (!mixed.empty()) {
    showMessage(QString::fromStdString(mixed));
    return false;
  }
  // From here on nothing can fail. File, label and list change together, and refresh comes last so
  // that it sees the new list.
  list_ = std::move(*list);
  listFile_ = path;
  listFileLabel_->setText(QStringLiteral("%1 (%2 minima)")
                              .arg(QFileInfo(path).fileName())
                              .arg(static_cast<int>(list_.size())));
  refresh();
  return true;
}

// Returns false both when the user declines to replace a file and when the writer fails.
bool OcWindow::saveMinimaList(const QString& path) {
  const MessageSink sink = [this](const Message& message) {
    showMessage(QString::fromStdString(message.text));
  };
  if (!mayWrite(path)) return false;
  // The diagram's ephemeris is preferred because it may have been counted from the list, or carry
  // the list's standard, neither of which state_ knows. Without a diagram the typed one is used,
  // if there is one.
  const std::optional<Ephemeris> ephemeris =
      plot_->hasDiagram() ? std::optional(plot_->diagram().ephemeris) : StateEphemeris(state_);
  return WriteMinimaList(listedMinima(), ephemeris, PathOf(path), sink);
}

bool OcWindow::exportLatexTable(const QString& path) {
  const MessageSink sink = [this](const Message& message) {
    showMessage(QString::fromStdString(message.text));
  };
  if (!mayWrite(path)) return false;
  // Same choice as in saveMinimaList, so the LaTeX table and the saved list agree on the
  // ephemeris.
  const std::optional<Ephemeris> ephemeris =
      plot_->hasDiagram() ? std::optional(plot_->diagram().ephemeris) : StateEphemeris(state_);
  return WriteMinimaLatexTable(listedMinima(), ephemeris, starBox_->text().toStdString(),
                               PathOf(path), sink);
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
    // Puts the user in the box to correct, with its text selected for typing over. If both names
    // are too long, the Star box comes first.
    QLineEdit* box = star.size() > MinimaTableStarWidth ? starBox_ : filterBox_;
    box->setFocus();
    box->selectAll();
    return false;
  }
  if (!mayWrite(path)) return false;
  return WriteMinimaTable(listedMinima(), star, filter, PathOf(path), sink);
}

// Saves the diagram as drawn, with its zoom and excluded points, but at the fixed image size and
// not that of the window. Without a diagram it returns false and shows no message.
bool OcWindow::exportPlot(const QString& path) {
  if (!plot_->hasDiagram()) return false;
  if (!mayWrite(path)) return false;
  if (SaveOcDiagram(plot_->diagram(), QSize(OcImageWidth, OcImageHeight), path)) return true;
  showMessage(QString::fromStdString(FileErrorMessage(FileError::PathFileAccess)));
  return false;
}

// The folder of the last file dialog wins, then that of the loaded data, then the working
// directory. The choose... slots set lastDirectory_; calling a load or export method directly does
// not.
QString OcWindow::startDirectory() const {
  if (!lastDirectory_.isEmpty()) return lastDirectory_;
  if (!state_.dataDirectory.empty()) return QFile::decodeName(state_.dataDirectory.c_str());
  return QDir::currentPath();
}

void OcWindow::chooseListToLoad() {
  const QString path = QFileDialog::getOpenFileName(
      this, QStringLiteral("Load Minima List"), startDirectory(),
      QStringLiteral("Minima lists (*.csv);;Tables (*.txt *.dat *.csv);;All files (*)"));
  // An empty path means that the dialog was cancelled. The folder is remembered before the
  // loading, so it is kept even if the file cannot be read.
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

void OcWindow::chooseLatexToExport() {
  const QString path = QFileDialog::getSaveFileName(
      this, QStringLiteral("Export Minima as LaTeX"), QDir(startDirectory()).filePath("minima.tex"),
      QStringLiteral("LaTeX files (*.tex);;All files (*)"), nullptr,
      QFileDialog::DontConfirmOverwrite);
  if (path.isEmpty()) return;
  lastDirectory_ = QFileInfo(path).absolutePath();
  exportLatexTable(path);
}

void OcWindow::choosePlotToExport() {
  const QString pngFilter = QStringLiteral("PNG image (*.png)");
  const QString pdfFilter = QStringLiteral("PDF document (*.pdf)");
  // Passed by pointer: it preselects PNG when the dialog opens and holds the user's choice when it
  // closes.
  QString filter = pngFilter;
  QString path = QFileDialog::getSaveFileName(
      this, QStringLiteral("Export O-C Diagram"), QDir(startDirectory()).filePath("o-c.png"),
      pngFilter + QStringLiteral(";;") + pdfFilter, &filter, QFileDialog::DontConfirmOverwrite);
  if (path.isEmpty()) return;
  const QString suffix = QFileInfo(path).suffix().toLower();
  // A suffix typed by the user wins over the filter, in either case of letters: "a.PDF" stays as
  // it is. Anything else gets one from the filter, so "night" with the PDF filter becomes
  // "night.pdf", and "o-c.v2" with PNG becomes "o-c.v2.png". This has to happen before exportPlot,
  // so that the question about replacing concerns the final name.
  if (suffix != QStringLiteral("png") && suffix != QStringLiteral("pdf")) {
    path += filter == pdfFilter ? QStringLiteral(".pdf") : QStringLiteral(".png");
  }
  lastDirectory_ = QFileInfo(path).absolutePath();
  exportPlot(path);
}

// Called by each writing method before it touches the file; false means leave it alone. A
// mayReplace function, when set, decides in place of the dialog.
bool OcWindow::mayWrite(const QString& path) {
  if (mayReplace) return mayReplace(PathOf(path));
  // Lets the question say that the target is the minima list now loaded. The span below points at
  // this local, so it is good for the length of the call. With no list file an empty span is
  // passed, as an empty path would name nothing.
  const KnownFile list{PathOf(listFile_), QStringLiteral("minima list")};
  return AskToReplace(
      this, PathOf(path),
      listFile_.isEmpty() ? std::span<const KnownFile>{} : std::span<const KnownFile>(&list, 1));
}

// The window's messages all pass through here, so setting messageHook keeps them from opening a
// box. Without it the call blocks until the user closes the box; refresh, for one, draws the
// diagram after that.
void OcWindow::showMessage(const QString& text) {
  if (messageHook) {
    messageHook(text);
    return;
  }
  ShowKelvaraMessage(this, text);
}

}  // namespace kelvara
