// The main window: owns the program state, holds the EventType and method selections and the
// phase-window texts, and offers Load, Run and Save as buttons and menu entries. It opens the two
// file dialogs and the help and About windows; closing it ends the program.
//
// Controls carry their design names as object names. Members of an indexed group are named
// group_index: "Check1_1" .. "Check1_4", "Text1_1" .. "Text1_4", "Text2_1" .. "Text2_4", where
// the index is the EventType (1 primary minimum, 2 secondary minimum, 3 and 4 the maxima).
#pragma once

#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <string>

#include "core/event_windows.h"
#include "core/program_state.h"
#include "methods/message_sink.h"

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;

namespace kelvara {

class AboutWindow;
class HelpWindow;
class LoadDataDialog;
class SaveResultsDialog;
class LightCurveWindow;

class MainWindow : public QMainWindow {
  Q_OBJECT

 public:
  // `startDirectory` is where the file dialogs start until a file is loaded or saved: the
  // directory the program was started in.
  explicit MainWindow(QWidget* parent = nullptr, const QString& startDirectory = QString());
  ~MainWindow() override;

  ProgramState& state() { return *state_; }

  // Every message of the program goes through here: a modal box titled "Kelvara" with an OK
  // button. Tests set `messageHook` to receive the texts instead of a box.
  void ShowMessage(const QString& text);
  std::function<void(const QString&)> messageHook;

  // The commands, as the buttons, the menu and the dialogs call them.
  void ShowLoadDialog();   // "Load File ..." and menu "Open ..."
  void RunTimings();       // "Run !"
  void ShowSaveDialog();   // "Save File ..." and menu "Save ..."
  void ShowHelpWindow();   // menu "Help - Data Input"
  void ShowAboutWindow();  // menu "About"
  void ShowLightCurves();  // menu "Light Curves ..."
  void ExitProgram();      // menu "Exit"

  // What the dialogs' OK buttons do once they have stored the chosen file in the state.
  void HideDone();
  void LoadDataFile();     // reads dataFileName; on success the window is ready for a run
  void SaveResultsFile();  // writes resultsFileName for the selections shown now

  // The directory a file dialog starts in: that of the last file loaded or saved (when it
  // exists), at first the directory the program was started in.
  const QString& workingDirectory() const;

  // The secondary windows while they exist (null once closed by their frame).
  LoadDataDialog* loadDialog() const;
  SaveResultsDialog* saveDialog() const;
  HelpWindow* helpWindow() const;
  AboutWindow* aboutWindow() const;
  LightCurveWindow* lightCurvesWindow() const;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildControls();
  void BuildMenus();
  PhaseTexts CurrentPhaseTexts() const;
  Selection CurrentSelection() const;
  MessageSink Sink();

  void FollowDirectory(const std::string& directory);

  std::unique_ptr<ProgramState> state_;
  QString workingDirectory_;

  QLabel* Label3 = nullptr;                    // name of the loaded data file
  QLabel* Label7 = nullptr;                    // name of the last results file
  QLabel* Label12 = nullptr;                   // "DONE !!"
  QPushButton* Command1 = nullptr;             // "Load File ..."
  QPushButton* Command2 = nullptr;             // "Save File ..."
  QPushButton* Command3 = nullptr;             // "Run !"
  QCheckBox* Check1[EventTypeCount + 1] = {};  // [e], element 0 unused
  QLineEdit* Text1[EventTypeCount + 1] = {};   // start phase of EventType e
  QLineEdit* Text2[EventTypeCount + 1] = {};   // end phase of EventType e
  QCheckBox* Check5 = nullptr;                 // Kwee and van Woerden
  QCheckBox* Check6 = nullptr;                 // Fourier fit
  QCheckBox* Check7 = nullptr;                 // sliding integrations

  // The menus, in menu-bar order.
  QMenu* mFile = nullptr;
  QAction* mOpen = nullptr;
  QAction* mSave = nullptr;
  QAction* mExit = nullptr;
  QMenu* mView = nullptr;
  QAction* mLightCurves = nullptr;
  QMenu* mHelp = nullptr;
  QAction* mIntro = nullptr;
  QAction* mAbout = nullptr;

  QPointer<LoadDataDialog> loadDialog_;
  QPointer<SaveResultsDialog> saveDialog_;
  QPointer<HelpWindow> helpWindow_;
  QPointer<AboutWindow> aboutWindow_;
  QPointer<LightCurveWindow> lightCurvesWindow_;
};

// Shows a secondary window, brought to the front if it is already open.
void ShowInFront(QWidget& window);

}  // namespace kelvara
