// The two file dialogs driven through their controls: what they show first, the pattern, the
// directory and drive lists, the name box, OK and Cancel, and their life as windows.
#include <QFile>
#include <QLabel>
#include <QStorageInfo>
#include <QtTest>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "testsupport/synthetic_photometry.h"
#include "ui/file_chooser.h"
#include "ui/fonts.h"
#include "ui/load_data_dialog.h"
#include "ui/main_window.h"
#include "ui/save_results_dialog.h"
#include "ui/twips.h"
#include "ui/window_test_support.h"

namespace kelvara {
namespace {

using namespace testsupport;

const QString kDeviceUnavailable = "Error!!Error: Device unavailable.";

struct ControlDesign {
  const char* name;
  int left, top, width, height;  // twips
  const char* text;              // nullptr: not checked here
};

// The controls of "Load Data"; "Save As ..." differs in Dir1, Drive1 and the buttons.
const ControlDesign kLoadControls[] = {
    {"Label1", 120, 120, 975, 255, "File Name:"},
    {"Text1", 120, 360, 2415, 315, "location.dat"},
    {"File1", 120, 840, 2415, 4905, nullptr},
    {"Label2", 120, 6000, 2415, 255, "List Files of Type:"},
    {"Combo1", 120, 6240, 2415, 315, nullptr},
    {"Label3", 2880, 120, 2295, 255, "Directories:"},
    {"Label4", 2880, 360, 3975, 255, nullptr},
    {"Dir1", 2880, 720, 2415, 5040, nullptr},
    {"Label5", 2880, 6000, 1335, 255, "Drives:"},
    {"Drive1", 2880, 6240, 2415, 315, nullptr},
    {"Command1", 5520, 720, 1335, 375, "OK"},
    {"Command2", 5520, 1200, 1335, 375, "Cancel"},
};
const ControlDesign kSaveDifferences[] = {
    {"Text1", 120, 360, 2415, 315, ""},
    {"Dir1", 2880, 720, 2295, 5040, nullptr},
    {"Drive1", 2880, 6240, 2295, 315, nullptr},
    {"Command1", 5400, 720, 1335, 375, "OK"},
    {"Command2", 5400, 1200, 1335, 375, "Cancel"},
};

QString TextOf(QWidget* control) {
  if (auto* label = qobject_cast<QLabel*>(control)) return label->text();
  if (auto* button = qobject_cast<QPushButton*>(control)) return button->text();
  if (auto* box = qobject_cast<QLineEdit*>(control)) return box->text();
  return {};
}

void CheckControls(QWidget& dialog, const ControlDesign* begin, const ControlDesign* end) {
  const TwipScale scale = TwipScale::Of(dialog);
  for (const ControlDesign* design = begin; design != end; ++design) {
    QWidget* control = dialog.findChild<QWidget*>(design->name);
    QVERIFY2(control != nullptr, design->name);
    QCOMPARE(control->geometry(),
             scale.Rect(design->left, design->top, design->width, design->height));
    if (design->text != nullptr) QCOMPARE(TextOf(control), QString(design->text));
    QCOMPARE(control->font().pointSizeF(), 8.25);
    QVERIFY(control->font().bold());
  }
}

// The directory list as a classic one shows it: the ancestors of `path` from the root down, then
// the subdirectories given.
QStringList ExpectedDirectoryTexts(const QString& path, const QStringList& subdirectories) {
  QStringList texts;
  QDir dir(path);
  do {
    texts.prepend(dir.isRoot() ? dir.absolutePath() : dir.dirName());
  } while (dir.cdUp());
  return texts + subdirectories;
}

}  // namespace

class FileChooserTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<TemporaryDirectory> directory_;
  std::unique_ptr<MainWindow> main_;
  MessageLog messages_;
  QStringList questions_;  // asked before a file that is no results file is replaced
  bool answer_ = false;    // the answer they get
  QString start_;          // the directory the dialogs start in

  QString Path(const char* name) const { return start_ + "/" + name; }

  LoadDataDialog* OpenLoad() {
    Click(main_->findChild<QPushButton*>("Command1"));
    LoadDataDialog* dialog = main_->loadDialog();
    if (dialog == nullptr || !QTest::qWaitForWindowExposed(dialog)) return nullptr;
    return dialog;
  }

  // Loads nights.csv (written into `directory`) through the load dialog and makes a run, so that
  // the save dialog can be opened.
  void LoadAndRun(const QString& directory) {
    WriteTextFile((directory + "/nights.csv").toStdString(),
                  MakeSyntheticFile(EclipsingBinary{}, ObservingRun{}).text);
    LoadDataDialog* load = OpenLoad();
    QVERIFY(load != nullptr);
    if (load->chooser().directory != directory) {
      QVERIFY(DoubleClickDirectory(load->chooser().directoryList, directory));
    }
    TypeInto(load->chooser().nameBox, "nights.csv");
    Click(load->chooser().okButton);
    Click(main_->findChild<QPushButton*>("Command3"));
    QVERIFY(main_->state().haveSolution);
    QVERIFY(messages_.texts.isEmpty());
  }

  SaveResultsDialog* OpenSave() {
    Click(main_->findChild<QPushButton*>("Command2"));
    SaveResultsDialog* dialog = main_->saveDialog();
    if (dialog == nullptr || !QTest::qWaitForWindowExposed(dialog)) return nullptr;
    return dialog;
  }

 private slots:
  void initTestCase() { RegisterFontSubstitutions(); }

  void init() {
    directory_ = std::make_unique<TemporaryDirectory>();
    for (const char* name :
         {"b.csv", "a.csv", "C.CSV", "data.dat", "notes.txt", "README", ".hidden.csv"}) {
      WriteTextFile(directory_->File(name), "x\r\n");
    }
    for (const char* sub : {"more", "empty", "gone"}) {
      std::filesystem::create_directory(directory_->File(sub));
    }
    WriteTextFile(directory_->File("more/m2.csv"), "x\r\n");
    WriteTextFile(directory_->File("more/m1.csv"), "x\r\n");
    start_ = DialogPath(directory_->path());
    main_ = std::make_unique<MainWindow>(start_);
    messages_.texts.clear();
    messages_.Attach(*main_);
    questions_.clear();
    answer_ = false;
    main_->questionHook = [this](const QString& question) {
      questions_ << question;
      return answer_;
    };
    main_->show();
    QVERIFY(QTest::qWaitForWindowExposed(main_.get()));
  }

  void cleanup() {
    main_.reset();
    directory_.reset();
  }

  void loadDialogFirstShow() {
    LoadDataDialog* dialog = OpenLoad();
    QVERIFY(dialog != nullptr);
    FileChooser& c = dialog->chooser();
    const TwipScale scale = TwipScale::Of(*dialog);
    QCOMPARE(dialog->windowTitle(), QString("Load Data"));
    QCOMPARE(dialog->geometry(), scale.Rect(4980, 1470, 6975, 6825));
    QCOMPARE(dialog->minimumSize(), dialog->maximumSize());
    QVERIFY(
        !(dialog->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
    QCOMPARE(dialog->palette().color(QPalette::Window), QColor(192, 192, 192));
    CheckControls(*dialog, std::begin(kLoadControls), std::end(kLoadControls));

    QCOMPARE(c.nameBox->text(), QString("location.dat"));
    QCOMPARE(c.patternBox->currentText(), QString("*.csv"));
    QCOMPARE(c.patternBox->count(), 4);
    const QStringList patterns = {"*.csv", "*.dat", "*.txt", "*.*"};
    for (int i = 0; i < 4; ++i) QCOMPARE(c.patternBox->itemText(i), patterns[i]);
    QCOMPARE(c.directoryLabel->text(), start_);
    // Only the .csv files, sorted, whatever the case of their extension; hidden files are not
    // listed. Nothing is selected.
    QCOMPARE(Entries(c.fileList), (QStringList{"a.csv", "b.csv", "C.CSV"}));
    QVERIFY(c.fileList->selectedItems().isEmpty());
    QCOMPARE(DirectoryTexts(c.directoryList),
             ExpectedDirectoryTexts(start_, {"empty", "gone", "more"}));
    QCOMPARE(c.directoryList->currentItem()->data(0, Qt::UserRole).toString(), start_);
    // The drive list: the mounted file systems, the root first, showing the drive of the
    // start directory.
    QVERIFY(c.driveList->count() >= 1);
    QCOMPARE(c.driveList->itemText(0), QString("/"));
    QCOMPARE(c.driveList->currentText(), QStorageInfo(start_).rootPath());
    // Opening the dialog changes nothing in the program state.
    QVERIFY(main_->state().dataFileName.empty() && main_->state().dataDirectory.empty());
  }

  void saveDialogFirstShow() {
    LoadAndRun(start_);
    SaveResultsDialog* dialog = OpenSave();
    QVERIFY(dialog != nullptr);
    const TwipScale scale = TwipScale::Of(*dialog);
    QCOMPARE(dialog->windowTitle(), QString("Save As ..."));
    QCOMPARE(dialog->geometry(), scale.Rect(1380, 1545, 6855, 6750));
    QVERIFY(dialog->minimumSize() != dialog->maximumSize());  // a sizable frame
    QCOMPARE(dialog->palette().color(QPalette::Window), QColor(192, 192, 192));
    CheckControls(*dialog, std::begin(kSaveDifferences), std::end(kSaveDifferences));
    QCOMPARE(dialog->chooser().nameBox->text(), QString());
    QCOMPARE(dialog->chooser().patternBox->currentText(), QString("*.csv"));
    QCOMPARE(Entries(dialog->chooser().fileList),
             (QStringList{"a.csv", "b.csv", "C.CSV", "nights.csv"}));
  }

  void patternChoiceListsTheMatchingFiles() {
    LoadDataDialog* dialog = OpenLoad();
    QVERIFY(dialog != nullptr);
    FileChooser& c = dialog->chooser();
    ChooseEntry(c.patternBox, 3);
    QCOMPARE(c.patternBox->currentText(), QString("*.*"));
    QCOMPARE(Entries(c.fileList),
             (QStringList{"a.csv", "b.csv", "C.CSV", "data.dat", "notes.txt", "README"}));
    ChooseEntry(c.patternBox, 1);
    QCOMPARE(Entries(c.fileList), QStringList{"data.dat"});
    QCOMPARE(c.nameBox->text(), QString("location.dat"));  // the name box is left alone
    // Typing into the pattern box chooses nothing, also when the box loses the focus.
    TypeInto(c.patternBox->lineEdit(), "*.t");
    QCOMPARE(Entries(c.fileList), QStringList{"data.dat"});
    c.nameBox->setFocus();
    QCOMPARE(Entries(c.fileList), QStringList{"data.dat"});
    // ... also when the typed text is an entry's and Enter is pressed.
    for (const char* typed : {"*.txt", "*.*", "*.csv"}) {
      TypeInto(c.patternBox->lineEdit(), typed);
      QTest::keyClick(c.patternBox->lineEdit(), Qt::Key_Return);
      QTest::keyClick(c.patternBox->lineEdit(), Qt::Key_Enter);
      QCOMPARE(Entries(c.fileList), QStringList{"data.dat"});
      QCOMPARE(c.pattern, QString("*.dat"));
      QCOMPARE(c.patternBox->currentIndex(), 1);
    }
    QVERIFY(messages_.texts.isEmpty());
  }

  void directoryChangeFillsTheNameBox() {
    LoadDataDialog* dialog = OpenLoad();
    QVERIFY(dialog != nullptr);
    FileChooser& c = dialog->chooser();
    QVERIFY(DoubleClickDirectory(c.directoryList, Path("empty")));
    QCOMPARE(c.directoryLabel->text(), Path("empty"));
    QCOMPARE(c.directory, Path("empty"));
    QVERIFY(Entries(c.fileList).isEmpty());
    QCOMPARE(c.nameBox->text(), QString());
    QCOMPARE(DirectoryTexts(c.directoryList), ExpectedDirectoryTexts(Path("empty"), {}));

    // Up again by the ancestor's entry: the first listed name, not selected.
    QVERIFY(DoubleClickDirectory(c.directoryList, start_));
    QCOMPARE(c.directoryLabel->text(), start_);
    QCOMPARE(c.nameBox->text(), QString("a.csv"));
    QVERIFY(c.fileList->selectedItems().isEmpty());

    QVERIFY(DoubleClickDirectory(c.directoryList, Path("more")));
    QCOMPARE(Entries(c.fileList), (QStringList{"m1.csv", "m2.csv"}));
    QCOMPARE(c.nameBox->text(), QString("m1.csv"));
    QVERIFY(messages_.texts.isEmpty());
  }

  void clickOnAFileTakesItsName() {
    LoadDataDialog* dialog = OpenLoad();
    QVERIFY(dialog != nullptr);
    FileChooser& c = dialog->chooser();
    ClickEntry(c.fileList, 1);
    QCOMPARE(c.nameBox->text(), QString("b.csv"));
    QCOMPARE(SelectedFileName(c), QString("b.csv"));
    QTest::keyClick(c.fileList, Qt::Key_Down);
    QCOMPARE(c.nameBox->text(), QString("C.CSV"));
  }

  void mousePressInTheLoadListRestoresTheSelectedName() {
    LoadDataDialog* dialog = OpenLoad();
    QVERIFY(dialog != nullptr);
    FileChooser& c = dialog->chooser();
    ClickEntry(c.fileList, 0);
    TypeInto(c.nameBox, "typed.csv");
    // A press below the entries (the selection stays) ...
    const QPoint empty(5, c.fileList->viewport()->height() - 5);
    QVERIFY(c.fileList->itemAt(empty) == nullptr);
    QTest::mousePress(c.fileList->viewport(), Qt::LeftButton, {}, empty);
    QTest::mouseRelease(c.fileList->viewport(), Qt::LeftButton, {}, empty);
    QCOMPARE(c.nameBox->text(), QString("a.csv"));
    // ... or on the selected entry itself.
    TypeInto(c.nameBox, "typed.csv");
    const QPoint onEntry = EntryCentre(c.fileList, c.fileList->model()->index(0, 0));
    QTest::mousePress(c.fileList->viewport(), Qt::LeftButton, {}, onEntry);
    QCOMPARE(c.nameBox->text(), QString("a.csv"));
    QTest::mouseRelease(c.fileList->viewport(), Qt::LeftButton, {}, onEntry);
  }

  // A click (or a double click, or a control-click on the selected entry) never clears the
  // selection, so every later press still puts the selected name back.
  void theFileListKeepsItsSelection() {
    LoadDataDialog* dialog = OpenLoad();
    QVERIFY(dialog != nullptr);
    FileChooser& c = dialog->chooser();
    ClickEntry(c.fileList, 1);
    const QPoint empty(5, c.fileList->viewport()->height() - 5);
    const QPoint onEntry = EntryCentre(c.fileList, c.fileList->model()->index(1, 0));
    QTest::mouseClick(c.fileList->viewport(), Qt::LeftButton, {}, empty);
    QTest::mouseDClick(c.fileList->viewport(), Qt::LeftButton, {}, empty);
    QTest::mouseClick(c.fileList->viewport(), Qt::LeftButton, Qt::ControlModifier, onEntry);
    QCOMPARE(SelectedFileName(c), QString("b.csv"));
    for (int press = 0; press < 2; ++press) {
      TypeInto(c.nameBox, "typed.csv");
      QTest::mouseClick(c.fileList->viewport(), Qt::LeftButton, {}, empty);
      QCOMPARE(c.nameBox->text(), QString("b.csv"));
    }
    QVERIFY(dialog->isVisible());  // the double click below the entries loaded nothing
    QCOMPARE(main_->state().observations.rowCount, RowIndex{0});
  }

  void saveListHasNoMousePressHandler() {
    LoadAndRun(start_);
    SaveResultsDialog* dialog = OpenSave();
    QVERIFY(dialog != nullptr);
    FileChooser& c = dialog->chooser();
    ClickEntry(c.fileList, 0);
    TypeInto(c.nameBox, "typed.csv");
    const QPoint empty(5, c.fileList->viewport()->height() - 5);
    QTest::mousePress(c.fileList->viewport(), Qt::LeftButton, {}, empty);
    QTest::mouseRelease(c.fileList->viewport(), Qt::LeftButton, {}, empty);
    QCOMPARE(c.nameBox->text(), QString("typed.csv"));
  }

  void cancelKeepsTheNamesAndTheDialogsState() {
    LoadDataDialog* dialog = OpenLoad();
    QVERIFY(dialog != nullptr);
    FileChooser& c = dialog->chooser();
    QVERIFY(DoubleClickDirectory(c.directoryList, Path("more")));
    ChooseEntry(c.patternBox, 3);
    TypeInto(c.nameBox, "chosen.csv");
    Click(c.cancelButton);
    QVERIFY(dialog->isHidden());
    QVERIFY(main_->state().dataFileName.empty());
    QVERIFY(main_->state().dataDirectory.empty());

    // Shown again (by the menu this time): as it was left, the set-up does not run again.
    main_->findChild<QAction*>("mOpen")->trigger();
    QCOMPARE(main_->loadDialog(), dialog);
    QVERIFY(dialog->isVisible());
    QCOMPARE(c.directoryLabel->text(), Path("more"));
    QCOMPARE(c.patternBox->currentText(), QString("*.*"));
    QCOMPARE(c.nameBox->text(), QString("chosen.csv"));

    // The save dialog keeps the results names likewise.
    LoadAndRun(start_);
    SaveResultsDialog* save = OpenSave();
    QVERIFY(save != nullptr);
    TypeInto(save->chooser().nameBox, "never.csv");
    Click(save->chooser().cancelButton);
    QVERIFY(save->isHidden());
    QVERIFY(main_->state().resultsFileName.empty() && main_->state().resultsDirectory.empty());
    QVERIFY(!QFile::exists(Path("never.csv")));
    QCOMPARE(OpenSave(), save);
    QCOMPARE(save->chooser().nameBox->text(), QString("never.csv"));
  }

  void closedByTheFrameComesBackAfresh() {
    LoadDataDialog* dialog = OpenLoad();
    QVERIFY(dialog != nullptr);
    QVERIFY(DoubleClickDirectory(dialog->chooser().directoryList, Path("more")));
    dialog->close();
    FlushDeletes();
    QVERIFY(main_->loadDialog() == nullptr);
    LoadDataDialog* again = OpenLoad();
    QVERIFY(again != nullptr);
    QCOMPARE(again->chooser().nameBox->text(), QString("location.dat"));
    QCOMPARE(again->chooser().directoryLabel->text(), start_);  // the start directory, not "more"
    QCOMPARE(again->chooser().patternBox->currentText(), QString("*.csv"));
  }

  void doubleClickOnAFileLoadsIt() {
    WriteTextFile(directory_->File("more/nights.csv"),
                  MakeSyntheticFile(EclipsingBinary{}, ObservingRun{}).text);
    LoadDataDialog* dialog = OpenLoad();
    QVERIFY(dialog != nullptr);
    FileChooser& c = dialog->chooser();
    QVERIFY(DoubleClickDirectory(c.directoryList, Path("more")));
    DoubleClickEntry(c.fileList, 2);
    QVERIFY(messages_.texts.isEmpty());
    QVERIFY(dialog->isHidden());
    QCOMPARE(main_->findChild<QLabel*>("Label3")->text(), QString("nights.csv"));
    QVERIFY(main_->findChild<QPushButton*>("Command3")->isEnabled());
    QCOMPARE(QString::fromStdString(main_->state().dataDirectory), Path("more"));
    QCOMPARE(main_->state().dataFileName, std::string("nights.csv"));

    // A dialog made afresh starts in the loaded file's directory, and so does the save dialog,
    // which can only be opened after a run.
    dialog->close();
    FlushDeletes();
    LoadDataDialog* again = OpenLoad();
    QVERIFY(again != nullptr);
    QCOMPARE(again->chooser().directoryLabel->text(), Path("more"));
    Click(again->chooser().cancelButton);
    Click(main_->findChild<QPushButton*>("Command3"));
    SaveResultsDialog* save = OpenSave();
    QVERIFY(save != nullptr);
    QCOMPARE(save->chooser().directoryLabel->text(), Path("more"));
  }

  // After a save both dialogs, made afresh, start in the results file's directory. Neither the
  // load nor the save moves the process's own working directory, which the dialogs never look
  // at.
  void dialogsMadeAfterASaveStartInTheResultsDirectory() {
    const QString processDirectory = QDir::currentPath();
    QVERIFY(processDirectory != start_);  // else starting there would prove nothing
    LoadAndRun(Path("more"));
    QCOMPARE(QDir::currentPath(), processDirectory);
    SaveResultsDialog* save = OpenSave();
    QVERIFY(save != nullptr);
    QCOMPARE(save->chooser().directoryLabel->text(), Path("more"));        // the data file's
    QVERIFY(DoubleClickDirectory(save->chooser().directoryList, start_));  // up, then across
    QVERIFY(DoubleClickDirectory(save->chooser().directoryList, Path("empty")));
    TypeInto(save->chooser().nameBox, "out.csv");
    Click(save->chooser().okButton);
    QVERIFY(messages_.texts.isEmpty());
    QVERIFY(QFile::exists(Path("empty/out.csv")));
    QCOMPARE(QDir::currentPath(), processDirectory);

    save->close();
    main_->loadDialog()->close();
    FlushDeletes();
    LoadDataDialog* load = OpenLoad();
    QVERIFY(load != nullptr);
    QCOMPARE(load->chooser().directoryLabel->text(), Path("empty"));
    Click(load->chooser().cancelButton);
    SaveResultsDialog* again = OpenSave();
    QVERIFY(again != nullptr);
    QCOMPARE(again->chooser().directoryLabel->text(), Path("empty"));
  }

  // The name box's text is found in the directory the dialog shows (a full path stands as it
  // is), not in the process's working directory, which stays as it was.
  void typedNameIsFoundInTheDialogsDirectory_data() {
    QTest::addColumn<QString>("shown");  // the dialog's directory, below the start directory
    QTest::addColumn<QString>("typed");  // "{start}" stands for the start directory
    QTest::newRow("name") << "more"
                          << "nights.csv";
    QTest::newRow("relative path") << ""
                                   << "more/nights.csv";
    QTest::newRow("full path elsewhere") << "empty"
                                         << "{start}/more/nights.csv";
  }

  void typedNameIsFoundInTheDialogsDirectory() {
    QFETCH(QString, shown);
    QFETCH(QString, typed);
    typed.replace("{start}", start_);
    const QString shownPath = shown.isEmpty() ? start_ : start_ + "/" + shown;
    WriteTextFile(directory_->File("more/nights.csv"),
                  MakeSyntheticFile(EclipsingBinary{}, ObservingRun{}).text);
    const QString processDirectory = QDir::currentPath();
    LoadDataDialog* dialog = OpenLoad();
    QVERIFY(dialog != nullptr);
    if (shownPath != start_)
      QVERIFY(DoubleClickDirectory(dialog->chooser().directoryList, shownPath));
    TypeInto(dialog->chooser().nameBox, typed);
    Click(dialog->chooser().okButton);
    QVERIFY(messages_.texts.isEmpty());
    QVERIFY(main_->state().observations.rowCount > 0);
    // The "File:" box is one line: it shows the file's name, the name as typed in its tooltip.
    QCOMPARE(main_->findChild<QLabel*>("Label3")->text(), QString("nights.csv"));
    QCOMPARE(main_->findChild<QLabel*>("Label3")->toolTip(), typed);
    QCOMPARE(QString::fromStdString(main_->state().dataDirectory), shownPath);
    QCOMPARE(QDir::currentPath(), processDirectory);
  }

  // A double click saves at once; a file that is not a results file is replaced only after the
  // user said Yes, an earlier results file without a question.
  void doubleClickOnAFileInSaveAsSavesAtOnce() {
    LoadAndRun(start_);
    SaveResultsDialog* dialog = OpenSave();
    QVERIFY(dialog != nullptr);
    FileChooser& c = dialog->chooser();
    QCOMPARE(Entries(c.fileList).value(1), QString("b.csv"));
    answer_ = true;
    DoubleClickEntry(c.fileList, 1);
    QCOMPARE(questions_,
             QStringList{"Replace b.csv with results? It is not a Kelvara results file."});
    QVERIFY(messages_.texts.isEmpty());
    QVERIFY(dialog->isHidden());
    QVERIFY(ReadBytes(directory_->File("b.csv"))
                .starts_with("Night#, Observ., MonthDay, type, Kwee_min"));
    QCOMPARE(main_->findChild<QLabel*>("Label7")->text(), QString("b.csv"));
    QCOMPARE(QString::fromStdString(main_->state().resultsDirectory), start_);

    // Now b.csv is a results file: replaced again without a question.
    questions_.clear();
    dialog = OpenSave();
    QVERIFY(dialog != nullptr);
    DoubleClickEntry(dialog->chooser().fileList, 1);
    QVERIFY(questions_.isEmpty());
    QVERIFY(dialog->isHidden());
  }

  // Enter in either dialog's name box is OK: the typed file is loaded, the results written; the
  // "File:" boxes show the file's name also when a full path was typed.
  void enterInTheNameBoxIsOk() {
    WriteTextFile(directory_->File("more/nights.csv"),
                  MakeSyntheticFile(EclipsingBinary{}, ObservingRun{}).text);
    LoadDataDialog* load = OpenLoad();
    QVERIFY(load != nullptr);
    TypeInto(load->chooser().nameBox, Path("more/nights.csv"));
    QTest::keyClick(load->chooser().nameBox, Qt::Key_Return);
    QVERIFY(messages_.texts.isEmpty());
    QVERIFY(load->isHidden());
    QVERIFY(main_->state().observations.rowCount > 0);
    QCOMPARE(main_->findChild<QLabel*>("Label3")->text(), QString("nights.csv"));
    Click(main_->findChild<QPushButton*>("Command3"));

    SaveResultsDialog* save = OpenSave();
    QVERIFY(save != nullptr);
    TypeInto(save->chooser().nameBox, Path("more/results.csv"));
    QTest::keyClick(save->chooser().nameBox, Qt::Key_Enter);
    QVERIFY(messages_.texts.isEmpty());
    QVERIFY(save->isHidden());
    QVERIFY(ReadBytes(directory_->File("more/results.csv")).starts_with("Night#, Observ."));
    QCOMPARE(main_->findChild<QLabel*>("Label7")->text(), QString("results.csv"));
    QCOMPARE(main_->findChild<QLabel*>("Label7")->toolTip(), Path("more/results.csv"));
  }

  void unreadableDirectoryKeepsTheLastReadableOne() {
    LoadDataDialog* dialog = OpenLoad();
    QVERIFY(dialog != nullptr);
    FileChooser& c = dialog->chooser();
    TypeInto(c.nameBox, "kept.csv");
    std::filesystem::remove(directory_->File("gone"));  // vanishes after it was listed
    QVERIFY(DoubleClickDirectory(c.directoryList, Path("gone")));
    QCOMPARE(messages_.Take(), QStringList{kDeviceUnavailable});
    QVERIFY(dialog->isVisible());
    QCOMPARE(c.directoryLabel->text(), start_);
    QCOMPARE(c.directory, start_);
    QCOMPARE(c.nameBox->text(), QString("kept.csv"));
    QCOMPARE(DirectoryTexts(c.directoryList), ExpectedDirectoryTexts(start_, {"empty", "more"}));
    // Still usable.
    QVERIFY(DoubleClickDirectory(c.directoryList, Path("more")));
    QCOMPARE(c.nameBox->text(), QString("m1.csv"));
  }

  // The directory label shows the path as it is, also a path that looks like markup.
  void directoryLabelShowsAMarkupLikePathAsItIs() {
    std::filesystem::create_directory(directory_->File("<b>odd"));
    LoadDataDialog* dialog = OpenLoad();
    QVERIFY(dialog != nullptr);
    FileChooser& c = dialog->chooser();
    QVERIFY(DoubleClickDirectory(c.directoryList, Path("<b>odd")));
    QCOMPARE(c.directoryLabel->text(), Path("<b>odd"));
    QCOMPARE(c.directoryLabel->textFormat(), Qt::PlainText);
  }

  void unreadableDriveKeepsTheDirectory() {
    LoadDataDialog* dialog = OpenLoad();
    QVERIFY(dialog != nullptr);
    FileChooser& c = dialog->chooser();
    // A drive that is listed but cannot be read (a removable drive without its medium).
    c.driveList->addItem("/kelvara-no-such-drive", "/kelvara-no-such-drive");
    ChooseEntry(c.driveList, c.driveList->count() - 1);
    QCOMPARE(messages_.Take(), QStringList{kDeviceUnavailable});
    QVERIFY(dialog->isVisible());
    QCOMPARE(c.directoryLabel->text(), start_);
    QCOMPARE(c.driveList->currentText(), QStorageInfo(start_).rootPath());
    QCOMPARE(Entries(c.fileList), (QStringList{"a.csv", "b.csv", "C.CSV"}));
  }
};

}  // namespace kelvara

QTEST_MAIN(kelvara::FileChooserTest)
#include "file_chooser_test.moc"
