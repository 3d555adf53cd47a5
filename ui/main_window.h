// The main window: owns the program state, holds the EventType and method selections and the
// phase-window texts, and offers Load, Run and Save as buttons and menu entries. It opens the two
// file dialogs and the help and About windows; closing it ends the program. It also keeps the
// directory the file dialogs start in (workingDirectory_): at first the directory the program
// was started in, then that of the last file loaded or saved. The process's own working
// directory is never changed.
//
// Members are named by their role. The controls keep the design's names as Qt object names, so
// that docs/windows.md and the window tests can name them: Label3 the data file's name, Label7
// the results file's name, Label12 "DONE !!", Command1 "Load File ...", Command3 "Run !",
// Command2 "Save File ...", Check5 .. Check7 the methods, menus mFile, mView, mHelp with the
// entries mOpen, mSave, mImport, mSaveData, mExit, mLightCurves, mOcDiagram, mIntro, mAbout; the
// star's ephemeris in ephemerisEpoch and ephemerisPeriod. Members of an indexed group are
// named group_index: "Check1_1" .. "Check1_4" (the EventType boxes), "Text1_1" .. "Text1_4" (the
// start phases), "Text2_1" .. "Text2_4" (the end phases), where the index is the EventType (1
// primary minimum, 2 secondary minimum, 3 and 4 the maxima).
#pragma once

#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/event_windows.h"
#include "core/program_state.h"
#include "import/import_light_curve.h"
#include "methods/message_sink.h"
#include "ui/replace_question.h"
#include "ui/window_options.h"

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;

namespace kelvara {

class AboutWindow;
class HelpWindow;
class ImportDialog;
class LoadDataDialog;
class SaveResultsDialog;
class LightCurveWindow;
class OcWindow;

class MainWindow : public QMainWindow {
  Q_OBJECT

 public:
  // `startDirectory`, an absolute path, is where the file dialogs start until a file is loaded or
  // saved: the program passes the directory it was started in.
  explicit MainWindow(const QString& startDirectory, QWidget* parent = nullptr);
  ~MainWindow() override;

  ProgramState& state() { return *state_; }

  // Every message of the program goes through here: a modal box titled "Kelvara" with an OK
  // button, and where the message concerns a file a detail line below the text that says where
  // it arose ("in sky.csv, line 12"). Tests set `messageHook` to receive the texts instead of a
  // box.
  void ShowMessage(const QString& text, const QString& detail = {});
  std::function<void(const QString& text, const QString& detail)> messageHook;

  // A question before something is lost (a file that is not a results file replaced by the
  // results): a box titled "Kelvara" with Yes and No, No the default. Tests set `questionHook`
  // to answer instead of a box.
  bool Ask(const QString& question);
  std::function<bool(const QString& question)> questionHook;

  // The detail line of a message about a file: "in NAME, line N" ("in NAME" for the whole file),
  // NAME as the user chose it; empty for a message about no file.
  QString MessagePlace(const Message& message) const;

  // The commands, as the buttons and the menu call them.
  void ShowLoadDialog();    // "Load File ..." and menu "Open ..."
  void RunTimings();        // "Run !"
  void ShowSaveDialog();    // "Save File ..." and menu "Save ..."
  void ShowHelpWindow();    // menu "Help - Data Input"
  void ShowAboutWindow();   // menu "About"
  void ShowLightCurves();   // menu "Light Curves ..."
  void ShowOcDiagram();     // menu "O–C Diagram ..."
  void ExitProgram();       // menu "Exit"
  void ShowImportDialog();  // menu "Import Light Curve ..."
  void SaveDataFileAs();    // menu "Save Data As ...": asks for a name, then SaveDataFile

  // What the dialogs' OK buttons hand over: a file name as the name box holds it (a bare name,
  // a relative or a full path) and the directory the dialog shows, in which a name that is not a
  // full path is found.
  //
  // The load: the names go into the state, "DONE !!" is hidden and the file is read; on success
  // the window is ready for a run.
  void LoadDataFile(const QString& directory, const QString& name);
  // The save: the names go into the state and the results are written for the selections shown
  // now. A file of that name that is not an earlier results file (above all the loaded data
  // file) is replaced only when the user says Yes to the question that names it; after No
  // nothing changes and the save dialog stays open.
  void SaveResultsFile(const QString& directory, const QString& name);
  // What the import dialog's OK hands over: the light curve is imported in place of the loaded
  // table; on success the window is ready for a run as after a load, on failure nothing changes.
  void ImportLightCurveFile(const QString& path, const kelvara::ImportSettings& settings);
  // One star's files as one light curve (the import dialog's several files).
  void ImportLightCurveFiles(const QStringList& paths, const kelvara::ImportSettings& settings);
  // The same with the event windows its runs make (the import dialog's "Event windows"; without
  // them an import's defaults, as the batch command's: windows from the ephemeris). The phase
  // boxes then show the phases those windows cover.
  void ImportLightCurveFiles(const QStringList& paths, const kelvara::ImportSettings& settings,
                             const WindowOptions& windows);
  // How "Run !" makes the windows of the table: phase windows for a data file, the import's
  // choice for an imported light curve (with an ephemeris found from it, about its minima).
  const WindowChoice& windowChoice() const { return windowChoice_; }
  // Writes the loaded table as a 16-column data file at `path`; a file there is replaced only
  // after Yes to the question that names it (MayWriteOver).
  void SaveDataFile(const QString& path);

  // The secondary windows while they exist (null once closed by their frame).
  LoadDataDialog* loadDialog() const;
  SaveResultsDialog* saveDialog() const;
  HelpWindow* helpWindow() const;
  AboutWindow* aboutWindow() const;
  LightCurveWindow* lightCurvesWindow() const;
  ImportDialog* importDialog() const;
  OcWindow* ocWindow() const;

  // The ephemeris boxes into the state: true when both are empty (no ephemeris) or make a valid
  // ephemeris; otherwise says what is wrong and changes nothing.
  bool ApplyEphemerisBoxes();

  // The files of this session a save must not replace unasked: the loaded data file or imported
  // light curve, the O-C window's minima list, the last results file.
  std::vector<KnownFile> KnownFiles() const;
  // True when a save may write `path`: nothing is there, or the user said Yes to the question
  // that names what the file is (ReplaceQuestion). The secondary windows ask through this.
  bool MayWriteOver(const std::filesystem::path& path);

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildControls();
  void BuildMenus();
  void BuildRunSummary();
  PhaseTexts CurrentPhaseTexts() const;
  Selection CurrentSelection() const;
  MessageSink Sink();

  // True when saving the results to `path` may go ahead: nothing or an earlier results file is
  // replaced, or the user said Yes.
  bool MayReplace(const std::filesystem::path& path);
  // After a load or an import: the window shows the new table (its file's name, its ephemeris)
  // and is ready for a run; nothing of the last table's run stays in view.
  void ShowNewTable(const std::filesystem::path& file, bool imported);
  // A file's name without its directory, for the "File:" boxes (the whole name as a tooltip).
  static void ShowFileName(QLabel& label, const std::string& name);

  // The next file dialog starts in `directory`, if it is one.
  void FollowDirectory(const std::string& directory);
  void BuildEphemerisBoxes(QWidget* client);
  // The table's ephemeris into the boxes (empty when it has none).
  void ShowEphemeris();
  // The table's time standard in the epoch box's tooltip.
  void ShowTimeStandard();
  // The phase boxes after an import: the phases its windows cover (the windows from the
  // ephemeris, or the phase windows about a found ephemeris's eclipses).
  void ShowWindowPhases();

  std::unique_ptr<ProgramState> state_;
  QString workingDirectory_;           // where a file dialog starts
  std::filesystem::path tableFile_;    // the file the loaded table came from
  bool tableImported_ = false;         // an imported light curve, not a data file
  WindowChoice windowChoice_;          // how a run makes the table's windows
  std::filesystem::path resultsFile_;  // the last results file written

  QLabel* dataFileLabel_ = nullptr;                    // name of the loaded data file
  QLabel* resultsFileLabel_ = nullptr;                 // name of the last results file
  QLabel* doneLabel_ = nullptr;                        // "DONE !!"
  QLabel* runSummaryLabel_ = nullptr;                  // what the last run timed (status line)
  QPushButton* loadButton_ = nullptr;                  // "Load File ..."
  QPushButton* saveButton_ = nullptr;                  // "Save File ..."
  QPushButton* runButton_ = nullptr;                   // "Run !"
  QCheckBox* eventCheck_[EventTypeCount + 1] = {};     // [e], element 0 unused
  QLineEdit* startPhaseBox_[EventTypeCount + 1] = {};  // start phase of EventType e
  QLineEdit* endPhaseBox_[EventTypeCount + 1] = {};    // end phase of EventType e
  QCheckBox* kweeCheck_ = nullptr;                     // Kwee and van Woerden
  QCheckBox* fourierCheck_ = nullptr;                  // Fourier fit
  QCheckBox* slidingIntegrationsCheck_ = nullptr;      // sliding integrations
  QLineEdit* epochBox_ = nullptr;                      // the ephemeris: epoch (Julian date)
  QLineEdit* periodBox_ = nullptr;                     // and period (days)

  // The menus, in menu-bar order.
  QMenu* fileMenu_ = nullptr;
  QAction* openAction_ = nullptr;
  QAction* saveAction_ = nullptr;
  QAction* importAction_ = nullptr;    // "Import Light Curve ..."
  QAction* saveDataAction_ = nullptr;  // "Save Data As ..."
  QAction* exitAction_ = nullptr;
  QMenu* viewMenu_ = nullptr;
  QAction* lightCurvesAction_ = nullptr;
  QAction* ocDiagramAction_ = nullptr;
  QMenu* helpMenu_ = nullptr;
  QAction* dataInputHelpAction_ = nullptr;
  QAction* aboutAction_ = nullptr;

  QPointer<LoadDataDialog> loadDialog_;
  QPointer<SaveResultsDialog> saveDialog_;
  QPointer<HelpWindow> helpWindow_;
  QPointer<AboutWindow> aboutWindow_;
  QPointer<LightCurveWindow> lightCurvesWindow_;
  QPointer<OcWindow> ocWindow_;
  QPointer<ImportDialog> importDialog_;
};

}  // namespace kelvara
