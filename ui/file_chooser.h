// What the two file dialogs ("Load Data" and "Save As ...") have in common: a name box, a file
// list filtered by a pattern box, a directory list, a drive list, a label showing the directory,
// and OK and Cancel. Both dialogs differ in a few places and sizes and in what OK does
// (load_data_dialog.h, save_results_dialog.h).
//
// The members are named by their role; the controls keep the design's names as Qt object names,
// the same in both dialogs, so that docs/windows.md and the window tests can name them: Label1
// "File Name:", Text1 the name box, File1 the file list, Label2 "List Files of Type:", Combo1
// the pattern box, Label3 "Directories:", Label4 the directory label, Dir1 the directory list,
// Label5 "Drives:", Drive1 the drive list, Command1 "OK", Command2 "Cancel".
//
// The lists mimic the classic file, directory and drive lists: the file list holds the names
// (without directory) of the files of one directory that match the pattern, sorted; the
// directory list shows the directory's ancestors from the root down, then its subdirectories,
// each level indented one step further; the drive list holds the mounted file systems, the root
// first. A directory is entered by a double click (or Enter) in the directory list. As in the
// classic controls, Enter in the pattern box's edit field chooses no pattern (only an entry
// chosen from its list does), and the file list keeps its selection when the empty area below
// its entries is clicked.
#pragma once

#include <QString>
#include <functional>
#include <map>

#include "methods/message_sink.h"

class QComboBox;
class QObject;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

namespace kelvara {

// Where the two dialogs differ in their layout (twips).
struct FileChooserDesign {
  int listWidth;   // the directory and drive lists
  int buttonLeft;  // OK and Cancel
};

struct FileChooser {
  QLineEdit* nameBox = nullptr;          // Text1
  QListWidget* fileList = nullptr;       // File1
  QComboBox* patternBox = nullptr;       // Combo1
  QLabel* directoryLabel = nullptr;      // Label4, the directory list's path
  QTreeWidget* directoryList = nullptr;  // Dir1
  QComboBox* driveList = nullptr;        // Drive1
  QPushButton* okButton = nullptr;       // Command1
  QPushButton* cancelButton = nullptr;   // Command2

  QString directory;  // the directory list's path (absolute)
  QString pattern;    // the file list's pattern, as chosen ("*.csv", ...)
  // The directory last shown on each drive, by the drive's root: choosing a drive again returns
  // there, as a classic drive list returns to the drive's current directory.
  std::map<QString, QString> directoryOnDrive;
};

// Creates the controls on `window` (grey, bold 8.25-point window font) and starts the lists at
// `startDirectory`, an absolute path (the nearest readable directory above it if it cannot be
// read). The name box is left empty and no pattern is chosen yet.
FileChooser BuildFileChooser(QWidget& window, const FileChooserDesign& design,
                             const QString& startDirectory);

// The pattern entries "*.csv", "*.dat", "*.txt", "*.*", in this order.
void FillPatternBox(FileChooser& chooser);

// Sets the file list's pattern and lists the matching files again.
void SetFilePattern(FileChooser& chooser, const QString& pattern);

// Pattern choice: the pattern box shows entry `entry`, and the file list takes it as pattern.
void ChoosePattern(FileChooser& chooser, int entry);

// Moves the directory list to `path` and raises the directory change: the file list lists that
// directory, the name box receives the file list's entry 0 (or is emptied), the directory label
// shows the path. A directory that cannot be read leaves everything on the last readable
// directory and reports "Error!!" with the "Device unavailable." text. Returns whether it moved.
bool ChangeDirectory(FileChooser& chooser, const QString& path, const MessageSink& report);

// Drive change: the directory list moves to the chosen drive's directory (the one last shown
// there, at first its root). An unreadable drive is reported as above and the drive list goes
// back to the drive of the directory shown.
void ChangeDrive(FileChooser& chooser, int entry, const MessageSink& report);

// Connects the events both dialogs handle alike: pattern choice, drive change, directory change
// (double click or Enter on a directory), a click on a file (or moving the selection with the
// keys), a double click on a file (its name, then `ok`), Enter in the name box (`ok`), and the
// OK and Cancel buttons.
// `context` is the dialog; `chooser` must live as long as it.
void ConnectFileChooser(QObject& context, FileChooser& chooser, const MessageSink& report,
                        const std::function<void()>& ok, const std::function<void()>& cancel);

// Undoes ConnectFileChooser. A dialog calls it in its destructor: the controls outlive the
// dialog's own members by a moment and may still signal (the name box losing the focus).
void DisconnectFileChooser(QObject& context, FileChooser& chooser);

// The path of a directory-list entry.
QString DirectoryOfEntry(const QTreeWidgetItem& item);

// The name of the file list's selected entry, or an empty text when none is selected.
QString SelectedFileName(const FileChooser& chooser);

// The name box receives the selected file's name, if a file is selected.
void TakeSelectedFileName(FileChooser& chooser);

}  // namespace kelvara
