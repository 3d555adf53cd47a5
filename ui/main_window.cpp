#include "ui/main_window.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <filesystem>
#include <optional>
#include <set>

#include "core/ephemeris_windows.h"
#include "core/event_windows.h"
#include "core/found_eclipse_windows.h"
#include "core/run_driver.h"
#include "core/run_summary.h"
#include "import/light_curve_formats.h"
#include "io/data_file_reader.h"
#include "io/data_file_writer.h"
#include "io/results_writer.h"
#include "methods/profile_entries.h"
#include "oc/ephemeris_text.h"
#include "plots/event_plots.h"
#include "ui/about_window.h"
#include "ui/fonts.h"
#include "ui/help_window.h"
#include "ui/import_dialog.h"
#include "ui/light_curve_window.h"
#include "ui/load_data_dialog.h"
#include "ui/message_box.h"
#include "ui/oc_window.h"
#include "ui/save_results_dialog.h"
#include "ui/twips.h"

namespace kelvara {
namespace {

const QColor kWindowColour(184, 184, 248);  // &H00F8B8B8&, behind the window, labels, check boxes
const QColor kTitleColour(128, 0, 0);       // &H00000080&
const QColor kDisabledTextColour(96, 96, 96);  // disabled check-box texts on kWindowColour

const char* const kNeedSolution = "Hey!  You need to find a solution first.";

// What the known files are to the user, as the save questions name them.
const char* const kObservationsFile = "observations file";
const char* const kLightCurve = "light curve";
const char* const kMinimaList = "minima list";
const char* const kResultsFile = "results file";

// The labels of the window: name, text, left, top, width, height (twips).
struct LabelDesign {
  const char* name;
  const char* text;
  int left, top, width, height;
};

// The captions and section titles, 9.75 bold unless set otherwise below.
constexpr LabelDesign kCaptions[] = {
    {"Label2", "File:", 2520, 960, 615, 255},   {"Label8", "Starting", 3720, 1320, 975, 255},
    {"Label9", "Phase", 3720, 1560, 975, 255},  {"Label10", "Ending", 5400, 1320, 975, 255},
    {"Label11", "Phase", 5400, 1560, 975, 255}, {"Label6", "File:", 2520, 5520, 615, 255},
};

// The EventType group: check box text and size, top of the row; and the phase-box defaults.
struct EventRowDesign {
  const char* text;
  int width;
  int top;
};
constexpr EventRowDesign kEventRows[EventTypeCount + 1] = {
    {"", 0, 0},  // element 0 unused
    {"Primary Minimum", 2415, 1920},
    {"Secondary Minimum", 2415, 2760},
    {"1st Max. (phase 0.25)", 2895, 2280},
    {"2nd Max (phase 0.75)", 2895, 3120},
};

QString Qs(const std::string& text) {
  return QString::fromStdString(text);
}

QLabel* AddLabel(QWidget* parent, const TwipScale& scale, const char* name, const char* text,
                 QRect twipRect, const QFont& font, Qt::Alignment alignment) {
  auto* label = new QLabel(QString::fromLatin1(text), parent);
  label->setObjectName(QString::fromLatin1(name));
  label->setGeometry(scale.Rect(twipRect.x(), twipRect.y(), twipRect.width(), twipRect.height()));
  label->setFont(font);
  label->setTextFormat(Qt::PlainText);  // file names may hold "<" and "&": never markup
  // Like the design's labels: text from the top, wrapped at the width, cut at the height.
  label->setAlignment(alignment | Qt::AlignTop);
  label->setWordWrap(true);
  return label;
}

QCheckBox* AddCheckBox(QWidget* parent, const TwipScale& scale, const QString& name,
                       const char* text, QRect twipRect, bool checked) {
  auto* box = new QCheckBox(QString::fromLatin1(text), parent);
  box->setObjectName(name);
  box->setGeometry(scale.Rect(twipRect.x(), twipRect.y(), twipRect.width(), twipRect.height()));
  box->setFont(SansSerifFont(9.75, true));
  box->setChecked(checked);
  return box;
}

QPushButton* AddButton(QWidget* parent, const TwipScale& scale, const char* name, const char* text,
                       QRect twipRect) {
  auto* button = new QPushButton(QString::fromLatin1(text), parent);
  button->setObjectName(QString::fromLatin1(name));
  button->setGeometry(scale.Rect(twipRect.x(), twipRect.y(), twipRect.width(), twipRect.height()));
  button->setFont(SansSerifFont(12, true));
  button->setAutoDefault(false);
  return button;
}

QLineEdit* AddPhaseBox(QWidget* parent, const TwipScale& scale, const QString& name,
                       const std::string& text, int left, int top) {
  auto* box = new QLineEdit(Qs(text), parent);
  box->setObjectName(name);
  box->setGeometry(scale.Rect(left, top, 975, 285));
  box->setAlignment(Qt::AlignHCenter);
  return box;
}

// Shows a secondary window, brought to the front if it is already open.
void ShowInFront(QWidget& window) {
  window.show();
  window.raise();
  window.activateWindow();
}

}  // namespace

MainWindow::MainWindow(const QString& startDirectory, QWidget* parent)
    : QMainWindow(parent),
      state_(std::make_unique<ProgramState>()),
      workingDirectory_(startDirectory) {
  state_->profileEntries = &LinkedProfileEntries();
  setObjectName("MainWindow");
  setWindowTitle("Kelvara");
  // A fixed single border: a title and a close button, no minimise or maximise.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                 Qt::MSWindowsFixedSizeDialogHint);
  BuildControls();
  BuildMenus();
  BuildRunSummary();
  layout()->setSizeConstraint(QLayout::SetFixedSize);

  eventCheck_[3]->setEnabled(false);
  eventCheck_[4]->setEnabled(false);
  runButton_->setEnabled(false);
  saveButton_->setEnabled(false);
  doneLabel_->hide();
}

MainWindow::~MainWindow() {
  // The secondary windows go first, while the state they work on still exists.
  delete loadDialog_.data();
  delete saveDialog_.data();
  delete helpWindow_.data();
  delete aboutWindow_.data();
  delete lightCurvesWindow_.data();
  delete ocWindow_.data();
  delete importDialog_.data();
}

LoadDataDialog* MainWindow::loadDialog() const {
  return loadDialog_;
}
SaveResultsDialog* MainWindow::saveDialog() const {
  return saveDialog_;
}
HelpWindow* MainWindow::helpWindow() const {
  return helpWindow_;
}
AboutWindow* MainWindow::aboutWindow() const {
  return aboutWindow_;
}
LightCurveWindow* MainWindow::lightCurvesWindow() const {
  return lightCurvesWindow_;
}
OcWindow* MainWindow::ocWindow() const {
  return ocWindow_;
}
ImportDialog* MainWindow::importDialog() const {
  return importDialog_;
}

void MainWindow::BuildControls() {
  const TwipScale scale = TwipScale::Of(*this);
  auto* client = new QWidget(this);
  client->setObjectName("client");
  // The design's area below the menu bar, 7335 x 6120 twips.
  client->setFixedSize(scale.X(7335), scale.Y(6120));
  QPalette palette = client->palette();
  palette.setColor(QPalette::Window, kWindowColour);
  // The toolkit's pale disabled grey has about the luminance of this background, so the texts of
  // the disabled maximum boxes would all but vanish; a darker grey keeps them legible and still
  // plainly disabled beside the black of the enabled ones.
  palette.setColor(QPalette::Disabled, QPalette::WindowText, kDisabledTextColour);
  client->setPalette(palette);
  client->setAutoFillBackground(true);
  client->setFont(SansSerifFont(8.25, false));  // the text boxes and the two file-name labels
  setCentralWidget(client);

  QLabel* title = AddLabel(client, scale, "Label1", "Kelvara", {120, 120, 7215, 615},
                           SansSerifFont(24, false), Qt::AlignHCenter);
  QPalette titlePalette = title->palette();
  titlePalette.setColor(QPalette::WindowText, kTitleColour);
  title->setPalette(titlePalette);

  loadButton_ = AddButton(client, scale, "Command1", "Load File ...", {240, 840, 2055, 495});

  for (const LabelDesign& design : kCaptions) {
    AddLabel(client, scale, design.name, design.text,
             {design.left, design.top, design.width, design.height}, SansSerifFont(9.75, true),
             Qt::AlignLeft);
  }
  const QFont fileNameFont = SansSerifFont(8.25, false);
  dataFileLabel_ =
      AddLabel(client, scale, "Label3", "", {3120, 960, 3855, 255}, fileNameFont, Qt::AlignHCenter);
  resultsFileLabel_ = AddLabel(client, scale, "Label7", "", {3120, 5520, 2055, 255}, fileNameFont,
                               Qt::AlignHCenter);
  for (QLabel* fileLabel : {dataFileLabel_, resultsFileLabel_}) {
    fileLabel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    fileLabel->setLineWidth(1);
  }

  const QFont sectionFont = SansSerifFont(13.5, true);
  AddLabel(client, scale, "Label4", "Events:", {240, 1440, 1935, 375}, sectionFont, Qt::AlignLeft);
  AddLabel(client, scale, "Label5", "Methods:", {240, 3600, 1575, 375}, sectionFont, Qt::AlignLeft);

  const PhaseTexts defaults = DefaultPhaseTexts();
  for (int e = 1; e <= EventTypeCount; ++e) {
    const EventRowDesign& row = kEventRows[e];
    const QString index = QString::number(e);
    eventCheck_[e] = AddCheckBox(client, scale, "Check1_" + index, row.text,
                                 {360, row.top, row.width, 375}, e <= TimedEventTypeCount);
    startPhaseBox_[e] =
        AddPhaseBox(client, scale, "Text1_" + index, defaults.start[e], 3600, row.top);
    endPhaseBox_[e] = AddPhaseBox(client, scale, "Text2_" + index, defaults.end[e], 5280, row.top);
  }

  kweeCheck_ =
      AddCheckBox(client, scale, "Check5", "Kwee and van Woerden", {240, 4080, 2775, 375}, true);
  fourierCheck_ =
      AddCheckBox(client, scale, "Check6", "Fourier Fit", {3240, 4080, 1455, 375}, true);
  slidingIntegrationsCheck_ =
      AddCheckBox(client, scale, "Check7", "Sliding Integrations", {4800, 4080, 2415, 375}, true);

  runButton_ = AddButton(client, scale, "Command3", "Run !", {240, 4680, 1335, 495});
  doneLabel_ = AddLabel(client, scale, "Label12", "DONE !!", {1920, 4800, 975, 255},
                        SansSerifFont(9.75, true), Qt::AlignLeft);
  saveButton_ = AddButton(client, scale, "Command2", "Save File ...", {240, 5400, 2055, 495});

  BuildEphemerisBoxes(client);

  connect(loadButton_, &QPushButton::clicked, this, &MainWindow::ShowLoadDialog);
  connect(runButton_, &QPushButton::clicked, this, &MainWindow::RunTimings);
  connect(saveButton_, &QPushButton::clicked, this, &MainWindow::ShowSaveDialog);
}

// The star's ephemeris, beside "Run !" and "DONE !!" where the design leaves room: two captions
// and two boxes, the epoch on the table's time standard (a full Julian date, or without the
// leading "24") and the period in days.
void MainWindow::BuildEphemerisBoxes(QWidget* client) {
  const TwipScale scale = TwipScale::Of(*this);
  const QFont captionFont = SansSerifFont(9.75, true);
  AddLabel(client, scale, "ephemerisEpochLabel", "Epoch:", {3240, 4620, 1095, 255}, captionFont,
           Qt::AlignLeft);
  AddLabel(client, scale, "ephemerisPeriodLabel", "Period (d):", {3240, 4980, 1095, 255},
           captionFont, Qt::AlignLeft);
  epochBox_ = new QLineEdit(client);
  epochBox_->setObjectName("ephemerisEpoch");
  epochBox_->setGeometry(scale.Rect(4440, 4590, 2655, 285));
  epochBox_->setPlaceholderText("e.g. 2451571.1676");
  ShowTimeStandard();
  periodBox_ = new QLineEdit(client);
  periodBox_->setObjectName("ephemerisPeriod");
  periodBox_->setGeometry(scale.Rect(4440, 4950, 2655, 285));
  periodBox_->setPlaceholderText("e.g. 0.4967951");
  periodBox_->setToolTip("The orbital period in days");
  // A finished edit that makes a valid ephemeris is taken at once (an open O-C diagram follows);
  // a faulty one is reported when the diagram is asked for.
  for (QLineEdit* box : {epochBox_, periodBox_}) {
    connect(box, &QLineEdit::editingFinished, this, [this] {
      std::string problem;
      if (EphemerisFromTexts(epochBox_->text().toStdString(), periodBox_->text().toStdString(),
                             problem)) {
        ApplyEphemerisBoxes();
      }
    });
  }
}

void MainWindow::ShowTimeStandard() {
  epochBox_->setToolTip(
      QStringLiteral("The Julian date of a primary minimum, on the table's time standard (%1)")
          .arg(TimeScaleLabel(state_->timeStandard)));
}

void MainWindow::ShowEphemeris() {
  if (!state_->ephemeris) {
    epochBox_->clear();
    periodBox_->clear();
    return;
  }
  epochBox_->setText(Qs(EpochText(*state_->ephemeris)));
  periodBox_->setText(Qs(PeriodText(*state_->ephemeris)));
}

bool MainWindow::ApplyEphemerisBoxes() {
  const std::string epoch = epochBox_->text().trimmed().toStdString();
  const std::string period = periodBox_->text().trimmed().toStdString();
  std::optional<Ephemeris> ephemeris;
  if (!epoch.empty() || !period.empty()) {
    std::string problem;
    ephemeris = EphemerisFromTexts(epoch, period, problem);
    if (!ephemeris) {
      ShowMessage(Qs(problem));
      return false;
    }
  }
  const bool changed = ephemeris.has_value() != state_->ephemeris.has_value() ||
                       (ephemeris && (ephemeris->epoch != state_->ephemeris->epoch ||
                                      ephemeris->period != state_->ephemeris->period));
  state_->ephemeris = ephemeris;
  if (changed && ocWindow_ != nullptr) ocWindow_->refresh();
  return true;
}

void MainWindow::BuildRunSummary() {
  // What the last run timed, shown with "DONE !!". The room beside that label holds the star's
  // ephemeris, so the summary takes the window's status line below the design's area, one line
  // wide enough for the longest text.
  runSummaryLabel_ = new QLabel(this);
  runSummaryLabel_->setObjectName("RunSummary");
  runSummaryLabel_->setTextFormat(Qt::PlainText);
  runSummaryLabel_->setFont(SansSerifFont(8.25, true));
  statusBar()->setSizeGripEnabled(false);
  statusBar()->addWidget(runSummaryLabel_, 1);
}

void MainWindow::BuildMenus() {
  // The menus in menu-bar order; a further menu goes between File and Help.
  fileMenu_ = menuBar()->addMenu("File");
  fileMenu_->setObjectName("mFile");
  openAction_ = fileMenu_->addAction("Open ...", this, &MainWindow::ShowLoadDialog);
  openAction_->setObjectName("mOpen");
  saveAction_ = fileMenu_->addAction("Save ...", this, &MainWindow::ShowSaveDialog);
  saveAction_->setObjectName("mSave");
  fileMenu_->addSeparator();
  importAction_ =
      fileMenu_->addAction("Import Light Curve ...", this, &MainWindow::ShowImportDialog);
  importAction_->setObjectName("mImport");
  saveDataAction_ = fileMenu_->addAction("Save Data As ...", this, &MainWindow::SaveDataFileAs);
  saveDataAction_->setObjectName("mSaveData");
  fileMenu_->addSeparator();
  exitAction_ = fileMenu_->addAction("Exit", this, &MainWindow::ExitProgram);
  exitAction_->setObjectName("mExit");

  // Like menu "Save ...", always enabled: it tests for a solution itself.
  viewMenu_ = menuBar()->addMenu("View");
  viewMenu_->setObjectName("mView");
  lightCurvesAction_ = viewMenu_->addAction("Light Curves ...", this, &MainWindow::ShowLightCurves);
  lightCurvesAction_->setObjectName("mLightCurves");
  ocDiagramAction_ = viewMenu_->addAction("O\u2013C Diagram ...", this, &MainWindow::ShowOcDiagram);
  ocDiagramAction_->setObjectName("mOcDiagram");

  helpMenu_ = menuBar()->addMenu("Help");
  helpMenu_->setObjectName("mHelp");
  dataInputHelpAction_ =
      helpMenu_->addAction("Help - Data Input", this, &MainWindow::ShowHelpWindow);
  dataInputHelpAction_->setObjectName("mIntro");
  helpMenu_->addSeparator();
  aboutAction_ = helpMenu_->addAction("About", this, &MainWindow::ShowAboutWindow);
  aboutAction_->setObjectName("mAbout");
}

void MainWindow::ShowMessage(const QString& text, const QString& detail) {
  if (messageHook) {
    messageHook(text, detail);
    return;
  }
  ShowKelvaraMessage(this, text, detail);
}

bool MainWindow::Ask(const QString& question) {
  if (questionHook) return questionHook(question);
  return AskKelvaraQuestion(this, question);
}

QString MainWindow::MessagePlace(const Message& message) const {
  if (message.file.empty()) return {};
  // The reader and the writer name the file by the whole path made from the dialog's directory
  // and name box; the user knows it by what the name box held.
  std::string name = message.file;
  if (message.file == DataFilePath(*state_).string()) {
    name = state_->dataFileName;
  } else if (message.file == ResultsFilePath(*state_).string()) {
    name = state_->resultsFileName;
  }
  QString place = QStringLiteral("in ") + QFile::decodeName(name.c_str());
  if (message.line > 0) place += QStringLiteral(", line %1").arg(message.line);
  return place;
}

MessageSink MainWindow::Sink() {
  return [this](const Message& message) { ShowMessage(Qs(message.text), MessagePlace(message)); };
}

void MainWindow::FollowDirectory(const std::string& directory) {
  if (std::filesystem::is_directory(directory))
    workingDirectory_ = QFile::decodeName(directory.c_str());
}

PhaseTexts MainWindow::CurrentPhaseTexts() const {
  PhaseTexts texts;
  for (int e = 1; e <= EventTypeCount; ++e) {
    texts.start[e] = startPhaseBox_[e]->text().toStdString();
    texts.end[e] = endPhaseBox_[e]->text().toStdString();
  }
  return texts;
}

Selection MainWindow::CurrentSelection() const {
  Selection selection;
  selection.primary = eventCheck_[1]->isChecked();
  selection.secondary = eventCheck_[2]->isChecked();
  // The three check boxes are the window's own; a further method of the list runs with them.
  selection.SetMethod(Kwee, kweeCheck_->isChecked());
  selection.SetMethod(Fourier, fourierCheck_->isChecked());
  selection.SetMethod(SI, slidingIntegrationsCheck_->isChecked());
  return selection;
}

void MainWindow::ShowLoadDialog() {
  if (loadDialog_ == nullptr) {
    loadDialog_ = new LoadDataDialog(workingDirectory_, this);
    connect(loadDialog_, &LoadDataDialog::fileChosen, this, &MainWindow::LoadDataFile);
    connect(loadDialog_, &LoadDataDialog::message, this,
            [this](const QString& text) { ShowMessage(text); });
  }
  ShowInFront(*loadDialog_);
}

void MainWindow::ShowSaveDialog() {
  if (!state_->haveSolution) {
    ShowMessage(kNeedSolution);
    return;
  }
  if (saveDialog_ == nullptr) {
    saveDialog_ = new SaveResultsDialog(workingDirectory_, this);
    // Direct: the dialog hides itself once the writer has returned from here.
    connect(saveDialog_, &SaveResultsDialog::fileChosen, this, &MainWindow::SaveResultsFile,
            Qt::DirectConnection);
    connect(saveDialog_, &SaveResultsDialog::message, this,
            [this](const QString& text) { ShowMessage(text); });
  }
  ShowInFront(*saveDialog_);
}

void MainWindow::ShowHelpWindow() {
  if (helpWindow_ == nullptr) helpWindow_ = new HelpWindow(this);
  ShowInFront(*helpWindow_);
}

void MainWindow::ShowAboutWindow() {
  if (aboutWindow_ == nullptr) aboutWindow_ = new AboutWindow(this);
  ShowInFront(*aboutWindow_);
}

void MainWindow::ShowLightCurves() {
  if (!state_->haveSolution) {
    ShowMessage(kNeedSolution);
    return;
  }
  if (lightCurvesWindow_ == nullptr) {
    lightCurvesWindow_ = new LightCurveWindow(*state_, this);
    lightCurvesWindow_->messageHook = [this](const QString& text, const QString& detail) {
      ShowMessage(text, detail);
    };
    lightCurvesWindow_->mayReplace = [this](const std::filesystem::path& path) {
      return MayWriteOver(path);
    };
  }
  ShowInFront(*lightCurvesWindow_);
}

void MainWindow::ShowOcDiagram() {
  if (!ApplyEphemerisBoxes()) return;
  // A run's minima need the ephemeris; without a run the window opens for a minima list alone,
  // which can count its own cycles.
  if (!state_->ephemeris && state_->haveSolution) {
    ShowMessage(
        "Type the star's ephemeris first: the epoch (the Julian date of a primary minimum) and "
        "the period in days, in the boxes beside Run !.");
    return;
  }
  if (ocWindow_ == nullptr) {
    ocWindow_ = new OcWindow(*state_, this);
    ocWindow_->messageHook = [this](const QString& text) { ShowMessage(text); };
    ocWindow_->mayReplace = [this](const std::filesystem::path& path) {
      return MayWriteOver(path);
    };
  } else {
    ocWindow_->refresh();
  }
  ShowInFront(*ocWindow_);
}

void MainWindow::ExitProgram() {
  close();
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // Ends the program at once: nothing is asked and nothing is saved.
  for (QWidget* window :
       std::initializer_list<QWidget*>{loadDialog_, saveDialog_, helpWindow_, aboutWindow_,
                                       lightCurvesWindow_, ocWindow_, importDialog_}) {
    if (window != nullptr) window->close();
  }
  event->accept();
  QCoreApplication::quit();
}

void MainWindow::LoadDataFile(const QString& directory, const QString& name) {
  state_->dataDirectory = QFile::encodeName(directory).toStdString();
  state_->dataFileName = QFile::encodeName(name).toStdString();
  doneLabel_->hide();
  // The name is taken from the chosen directory (a full path is used as it stands), which the
  // next file dialog starts in, whether or not the file can be read.
  FollowDirectory(state_->dataDirectory);
  if (!ReadDataFile(*state_, DataFilePath(*state_), Sink(),
                    {.threadCount = 0, .lookAlike = ImportHintForDataFile}))
    return;  // the reader has said why; nothing changes
  ShowNewTable(DataFilePath(*state_), false);
}

void MainWindow::ShowNewTable(const std::filesystem::path& file, bool imported) {
  tableFile_ = file;
  tableImported_ = imported;
  windowChoice_ = {};  // a data file's phase windows; an import sets its own after this
  ShowFileName(*dataFileLabel_, state_->dataFileName);
  resultsFileLabel_->clear();
  resultsFileLabel_->setToolTip({});
  runSummaryLabel_->clear();  // the last table's run
  runButton_->setEnabled(true);
  saveButton_->setEnabled(false);
  // The table's own ephemeris (a data file's comment line, an import's), or none: never the last
  // table's, which may be on another time standard.
  ShowEphemeris();
  ShowTimeStandard();
  if (lightCurvesWindow_ != nullptr) lightCurvesWindow_->refresh();  // no events until a run
  if (ocWindow_ != nullptr) ocWindow_->showNewTable();
}

void MainWindow::ShowFileName(QLabel& label, const std::string& name) {
  // The label is one line wide: a full path typed into a dialog would show only its directory.
  const QString typed = QFile::decodeName(name.c_str());
  const QString fileName = QFileInfo(typed).fileName();
  label.setText(fileName.isEmpty() ? typed : fileName);
  label.setToolTip(typed);
}

void MainWindow::RunTimings() {
  // A phase text that is no number from 0 to 1 ("0,92") would read as 0 and silently drop the
  // events of its window: nothing runs, and the box with the text is ready for a correction.
  const PhaseTexts texts = CurrentPhaseTexts();
  if (const std::optional<PhaseTextFault> fault = FindPhaseTextFault(texts)) {
    ShowMessage(Qs(PhaseTextFaultMessage(*fault)));
    QLineEdit* box =
        fault->start ? startPhaseBox_[fault->eventType] : endPhaseBox_[fault->eventType];
    box->setFocus();
    box->selectAll();
    return;
  }
  doneLabel_->hide();
  runSummaryLabel_->clear();
  // A numeric routine may raise the same message for many windows of one run (a singular fit in
  // every night, say); each distinct text is shown once per run, the first time it arises.
  std::set<std::string> shown;
  const MessageSink onceEach = [this, &shown](const Message& message) {
    if (shown.insert(message.text).second) ShowMessage(Qs(message.text), MessagePlace(message));
  };
  RunAll(*state_, ReadPhaseWindows(texts), windowChoice_, CurrentSelection(), onceEach);
  doneLabel_->show();
  runSummaryLabel_->setText(Qs(RunSummaryText(SummariseRun(*state_))));
  saveButton_->setEnabled(true);
  if (lightCurvesWindow_ != nullptr) lightCurvesWindow_->refresh();
  if (ocWindow_ != nullptr) ocWindow_->refresh();
}

std::vector<KnownFile> MainWindow::KnownFiles() const {
  std::vector<KnownFile> files;
  if (!tableFile_.empty() && state_->observations.rowCount > 0) {
    files.push_back({tableFile_, tableImported_ ? kLightCurve : kObservationsFile});
  }
  if (ocWindow_ != nullptr && !ocWindow_->listFile().isEmpty()) {
    files.push_back({QFile::encodeName(ocWindow_->listFile()).toStdString(), kMinimaList});
  }
  if (!resultsFile_.empty()) files.push_back({resultsFile_, kResultsFile});
  return files;
}

bool MainWindow::MayWriteOver(const std::filesystem::path& path) {
  const QString question = ReplaceQuestion(path, KnownFiles());
  return question.isEmpty() || Ask(question);
}

bool MainWindow::MayReplace(const std::filesystem::path& path) {
  const std::vector<KnownFile> known = KnownFiles();
  // A file the program has read is named by what it is; an earlier results file goes unasked.
  if (const KnownFile* file = KnownFileAt(path, known);
      file != nullptr && file->kind != kResultsFile) {
    const QString shown = QFile::decodeName(file->path.filename().string().c_str());
    return Ask(QStringLiteral("Replace the %1 %2 with results?").arg(file->kind, shown));
  }
  if (WhatSavingWouldReplace(path) != ReplacedFile::OtherFile) return true;
  const QString shown = QFile::decodeName(path.filename().string().c_str());
  return Ask(
      QStringLiteral("Replace %1 with results? It is not a Kelvara results file.").arg(shown));
}

void MainWindow::SaveResultsFile(const QString& directory, const QString& name) {
  // Asked before anything changes: after No the state keeps the last results file's names.
  const std::filesystem::path path =
      std::filesystem::path(QFile::encodeName(directory).toStdString()) /
      QFile::encodeName(name).toStdString();
  if (!name.isEmpty() && !MayReplace(path)) {
    if (saveDialog_ != nullptr) saveDialog_->keepOpen();
    return;
  }
  state_->resultsDirectory = QFile::encodeName(directory).toStdString();
  state_->resultsFileName = QFile::encodeName(name).toStdString();
  FollowDirectory(state_->resultsDirectory);
  if (!WriteResultsFile(*state_, ResultsFilePath(*state_), CurrentSelection(), Sink())) return;
  resultsFile_ = ResultsFilePath(*state_);
  ShowFileName(*resultsFileLabel_, state_->resultsFileName);
}

void MainWindow::ShowImportDialog() {
  if (importDialog_ == nullptr) {
    importDialog_ = new ImportDialog(workingDirectory_, this);
    connect(importDialog_, &ImportDialog::importChosen, this,
            [this](const QStringList& paths, const ImportSettings& settings) {
              ImportLightCurveFiles(paths, settings, importDialog_->ChosenWindows());
            });
    connect(importDialog_, &ImportDialog::message, this,
            [this](const QString& text) { ShowMessage(text); });
  }
  ShowInFront(*importDialog_);
}

void MainWindow::ImportLightCurveFile(const QString& path, const ImportSettings& settings) {
  ImportLightCurveFiles({path}, settings);
}

void MainWindow::ImportLightCurveFiles(const QStringList& paths, const ImportSettings& settings) {
  ImportLightCurveFiles(paths, settings, DefaultImportWindows());
}

void MainWindow::ImportLightCurveFiles(const QStringList& paths, const ImportSettings& settings,
                                       const WindowOptions& windows) {
  if (paths.isEmpty()) return;
  // The first file names the table, as a loaded file does.
  const QFileInfo file(paths.front());
  FollowDirectory(QFile::encodeName(file.absolutePath()).toStdString());
  std::vector<std::filesystem::path> files;
  for (const QString& path : paths) files.emplace_back(QFile::encodeName(path).toStdString());
  // On a refusal nothing changes, "DONE !!" included.
  if (!ImportLightCurve(*state_, files, settings, Sink())) return;
  doneLabel_->hide();
  // Kept as a loaded file's name and directory are, for the label and the next dialogs.
  state_->dataDirectory = QFile::encodeName(file.absolutePath()).toStdString();
  state_->dataFileName = QFile::encodeName(file.fileName()).toStdString();
  ShowNewTable(DataFilePath(*state_), true);
  windowChoice_ = windows.choice;
  if (state_->foundEphemeris) {
    windowChoice_ =
        WithFoundEphemeris(windowChoice_, *state_->foundEphemeris, windows.secondaryPhaseGiven);
  }
  ShowWindowPhases();
}

void MainWindow::ShowWindowPhases() {
  std::optional<PhaseTexts> texts;
  if (windowChoice_.source == WindowSource::Ephemeris) {
    // The phases the windows about the predicted minima cover, as the run will find them.
    const std::optional<Ephemeris> ephemeris =
        windowChoice_.ephemeris ? windowChoice_.ephemeris : state_->ephemeris;
    if (ephemeris) {
      texts = EphemerisWindowPhaseTexts(FindEclipses(*state_, windowChoice_), ephemeris->period);
    }
  } else if (state_->foundEphemeris) {
    // An ephemeris found from the light curve places the phase windows about its eclipses.
    texts = FoundEclipsePhaseTexts(*state_->foundEphemeris);
  }
  if (!texts) return;
  for (int e = 1; e <= EventTypeCount; ++e) {
    startPhaseBox_[e]->setText(Qs(texts->start[e]));
    endPhaseBox_[e]->setText(Qs(texts->end[e]));
  }
}

void MainWindow::SaveDataFileAs() {
  if (state_->observations.rowCount < 1) {
    ShowMessage("There is no data to save.");
    return;
  }
  // The question before a file is replaced is the program's own, naming what the file is.
  const QString path = QFileDialog::getSaveFileName(this, "Save Data As", workingDirectory_,
                                                    "Data files (*.csv);;All files (*)", nullptr,
                                                    QFileDialog::DontConfirmOverwrite);
  if (!path.isEmpty()) SaveDataFile(path);
}

void MainWindow::SaveDataFile(const QString& path) {
  const std::filesystem::path file = QFile::encodeName(path).toStdString();
  if (!MayWriteOver(file)) return;
  FollowDirectory(QFile::encodeName(QFileInfo(path).absolutePath()).toStdString());
  WriteDataFile(*state_, file, Sink());
}

}  // namespace kelvara
