// The main window driven through its controls: its start state, the enabling rules, the
// messages, and the whole road from loading a data file to the results file.
#include <QAbstractButton>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QStatusBar>
#include <QTimer>
#include <QtTest>
#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

#include "io/results_writer.h"
#include "testsupport/synthetic_photometry.h"
#include "ui/about_window.h"
#include "ui/fonts.h"
#include "ui/help_window.h"
#include "ui/load_data_dialog.h"
#include "ui/main_window.h"
#include "ui/save_results_dialog.h"
#include "ui/twips.h"
#include "ui/window_test_support.h"

namespace kelvara {
namespace {

using namespace testsupport;

const QString kNeedSolution = "Hey!  You need to find a solution first.";

// The lines of a CR LF text, without their line ends.
QStringList CrLfLineList(const std::string& text) {
  QStringList lines = QString::fromStdString(text).split("\r\n");
  if (!lines.isEmpty() && lines.back().isEmpty()) lines.removeLast();
  return lines;
}

// A few nights of a generated eclipsing binary, written as `name` into `directory`.
SyntheticFile WriteNights(const TemporaryDirectory& directory, const std::string& name,
                          int nights = 4) {
  ObservingRun run;
  run.nights = nights;
  SyntheticFile file = MakeSyntheticFile(EclipsingBinary{}, run);
  WriteTextFile(directory.File(name), file.text);
  return file;
}

// `file` with the 12th line's column E (a number column) made a word.
std::string WithWordOnLine12(const std::string& file) {
  std::vector<std::string> lines = CrLfLines(file);
  std::string& line = lines.at(11);
  std::size_t e = 0;
  for (int comma = 0; comma < 4; ++comma) e = line.find(',', e) + 1;
  line.replace(e, line.find(',', e) - e, "n/a");
  std::string text;
  for (const std::string& l : lines) text += l + "\r\n";
  return text;
}

// Relative luminance of a colour (sRGB, as contrast ratios of text are measured).
double Luminance(QColor colour) {
  const auto linear = [](double v) {
    return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) +
         0.0722 * linear(colour.blueF());
}

// The contrast ratio between the darkest pixel of `area` of `image` (the cores of the glyphs)
// and `background`: 1 means the text cannot be told from the background, black on white is 21.
double TextContrast(const QImage& image, QRect area, QColor background) {
  double darkest = Luminance(background);
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) {
      darkest = std::min(darkest, Luminance(image.pixelColor(x, y)));
    }
  }
  return (Luminance(background) + 0.05) / (darkest + 0.05);
}

}  // namespace

class MainWindowTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<TemporaryDirectory> directory_;
  std::unique_ptr<MainWindow> window_;
  MessageLog messages_;
  QStringList questions_;  // asked before a file that is no results file is replaced
  bool answer_ = false;    // the answer they get

  template <typename T>
  T* Control(const char* name) {
    T* control = window_->findChild<T*>(QString::fromLatin1(name));
    if (control == nullptr) qFatal("no control %s", name);
    return control;
  }
  QPushButton* Button(const char* name) { return Control<QPushButton>(name); }
  QLabel* Label(const char* name) { return Control<QLabel>(name); }
  QCheckBox* Box(const char* name) { return Control<QCheckBox>(name); }
  QAction* Action(const char* name) { return Control<QAction>(name); }
  QMenu* Menu(const char* name) { return Control<QMenu>(name); }

  // Load File ..., type the name into the dialog's name box, OK.
  void LoadThroughDialog(const QString& name) {
    Click(Button("Command1"));
    LoadDataDialog* dialog = window_->loadDialog();
    QVERIFY(dialog != nullptr && dialog->isVisible());
    TypeInto(dialog->chooser().nameBox, name);
    Click(dialog->chooser().okButton);
  }

  // Save File ..., type the name, OK.
  void SaveThroughDialog(const QString& name) {
    Click(Button("Command2"));
    SaveResultsDialog* dialog = window_->saveDialog();
    QVERIFY(dialog != nullptr && dialog->isVisible());
    TypeInto(dialog->chooser().nameBox, name);
    Click(dialog->chooser().okButton);
  }

 private slots:
  void initTestCase() { RegisterFontSubstitutions(); }

  void init() {
    directory_ = std::make_unique<TemporaryDirectory>();
    window_ = std::make_unique<MainWindow>(DialogPath(directory_->path()));
    messages_.Take();
    messages_.Attach(*window_);
    questions_.clear();
    answer_ = false;
    window_->questionHook = [this](const QString& question) {
      questions_ << question;
      return answer_;
    };
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
  }

  void cleanup() {
    window_.reset();
    directory_.reset();
  }

  void startStateShowsTheDesign() {
    struct Design {
      const char* name;
      const char* text;
      int left, top, width, height;  // twips
      double points;
      bool bold;
    };
    // The window's design: every control with its text, place, size and font.
    const Design designs[] = {
        {"Label1", "Kelvara", 120, 120, 7215, 615, 24, false},
        {"Command1", "Load File ...", 240, 840, 2055, 495, 12, true},
        {"Label2", "File:", 2520, 960, 615, 255, 9.75, true},
        {"Label3", "", 3120, 960, 3855, 255, 8.25, false},
        {"Label4", "Events:", 240, 1440, 1935, 375, 13.5, true},
        {"Label8", "Starting", 3720, 1320, 975, 255, 9.75, true},
        {"Label9", "Phase", 3720, 1560, 975, 255, 9.75, true},
        {"Label10", "Ending", 5400, 1320, 975, 255, 9.75, true},
        {"Label11", "Phase", 5400, 1560, 975, 255, 9.75, true},
        {"Check1_1", "Primary Minimum", 360, 1920, 2415, 375, 9.75, true},
        {"Check1_3", "1st Max. (phase 0.25)", 360, 2280, 2895, 375, 9.75, true},
        {"Check1_2", "Secondary Minimum", 360, 2760, 2415, 375, 9.75, true},
        {"Check1_4", "2nd Max (phase 0.75)", 360, 3120, 2895, 375, 9.75, true},
        {"Text1_1", "0.9", 3600, 1920, 975, 285, 8.25, false},
        {"Text2_1", "0.1", 5280, 1920, 975, 285, 8.25, false},
        {"Text1_2", "0.4", 3600, 2760, 975, 285, 8.25, false},
        {"Text2_2", "0.6", 5280, 2760, 975, 285, 8.25, false},
        {"Text1_3", "0.1", 3600, 2280, 975, 285, 8.25, false},
        {"Text2_3", "0.4", 5280, 2280, 975, 285, 8.25, false},
        {"Text1_4", "0.6", 3600, 3120, 975, 285, 8.25, false},
        {"Text2_4", "0.9", 5280, 3120, 975, 285, 8.25, false},
        {"Label5", "Methods:", 240, 3600, 1575, 375, 13.5, true},
        {"Check5", "Kwee and van Woerden", 240, 4080, 2775, 375, 9.75, true},
        {"Check6", "Fourier Fit", 3240, 4080, 1455, 375, 9.75, true},
        {"Check7", "Sliding Integrations", 4800, 4080, 2415, 375, 9.75, true},
        {"Command3", "Run !", 240, 4680, 1335, 495, 12, true},
        {"Label12", "DONE !!", 1920, 4800, 975, 255, 9.75, true},
        {"Command2", "Save File ...", 240, 5400, 2055, 495, 12, true},
        {"Label6", "File:", 2520, 5520, 615, 255, 9.75, true},
        {"Label7", "", 3120, 5520, 2055, 255, 8.25, false},
    };
    const TwipScale scale = TwipScale::Of(*window_);
    for (const Design& design : designs) {
      QWidget* control = Control<QWidget>(design.name);
      QString text;
      if (auto* label = qobject_cast<QLabel*>(control)) text = label->text();
      if (auto* button = qobject_cast<QAbstractButton*>(control)) text = button->text();
      if (auto* box = qobject_cast<QLineEdit*>(control)) text = box->text();
      QCOMPARE(text, QString::fromLatin1(design.text));
      QCOMPARE(control->geometry(),
               scale.Rect(design.left, design.top, design.width, design.height));
      QCOMPARE(control->font().pointSizeF(), design.points);
      QCOMPARE(control->font().bold(), design.bold);
      QCOMPARE(control->font().family(), QString("MS Sans Serif"));
    }

    QCOMPARE(window_->windowTitle(), QString("Kelvara"));
    QCOMPARE(window_->centralWidget()->size(), QSize(scale.X(7335), scale.Y(6120)));
    QCOMPARE(window_->centralWidget()->palette().color(QPalette::Window), QColor(184, 184, 248));
    QCOMPARE(Label("Label1")->palette().color(QPalette::WindowText), QColor(128, 0, 0));
    QVERIFY(!(window_->windowFlags() & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(window_->windowFlags() & Qt::WindowMaximizeButtonHint));
    QCOMPARE(window_->minimumSize(), window_->maximumSize());  // a fixed border

    // The enabling at start.
    QVERIFY(Box("Check1_1")->isChecked() && Box("Check1_1")->isEnabled());
    QVERIFY(Box("Check1_2")->isChecked() && Box("Check1_2")->isEnabled());
    QVERIFY(!Box("Check1_3")->isChecked() && !Box("Check1_3")->isEnabled());
    QVERIFY(!Box("Check1_4")->isChecked() && !Box("Check1_4")->isEnabled());
    for (const char* method : {"Check5", "Check6", "Check7"}) QVERIFY(Box(method)->isChecked());
    QVERIFY(Button("Command1")->isEnabled());
    QVERIFY(!Button("Command3")->isEnabled());
    QVERIFY(!Button("Command2")->isEnabled());
    QVERIFY(Label("Label12")->isHidden());
    QVERIFY(Action("mSave")->isEnabled());

    // What the window put into the program state when it opened.
    const ProgramState& state = window_->state();
    QCOMPARE(state.eventLabels[1], std::string(" I"));
    QCOMPARE(state.eventLabels[4], std::string("M2"));
    QVERIFY(!state.haveSolution);
    QVERIFY(messages_.texts.isEmpty());
  }

  void menusHaveTheirEntriesAndSeparators() {
    struct Entry {
      const char* name;  // nullptr: a separator
      const char* text;
    };
    const auto check = [this](QMenu* menu, std::initializer_list<Entry> entries) {
      const QList<QAction*> actions = menu->actions();
      QCOMPARE(actions.size(), qsizetype(entries.size()));
      int i = 0;
      for (const Entry& entry : entries) {
        QAction* action = actions[i++];
        if (entry.name == nullptr) {
          QVERIFY(action->isSeparator());
        } else {
          QCOMPARE(action->objectName(), QString(entry.name));
          QCOMPARE(action->text(), QString(entry.text));
        }
      }
    };
    const QList<QAction*> bar = window_->menuBar()->actions();
    QCOMPARE(bar.size(), qsizetype(3));
    QCOMPARE(bar[0]->menu(), Menu("mFile"));
    QCOMPARE(bar[1]->menu(), Menu("mView"));
    QCOMPARE(bar[2]->menu(), Menu("mHelp"));
    QCOMPARE(Menu("mFile")->title(), QString("File"));
    QCOMPARE(Menu("mView")->title(), QString("View"));
    QCOMPARE(Menu("mHelp")->title(), QString("Help"));
    check(Menu("mFile"), {{"mOpen", "Open ..."},
                          {"mSave", "Save ..."},
                          {nullptr, ""},
                          {"mImport", "Import Light Curve ..."},
                          {"mSaveData", "Save Data As ..."},
                          {nullptr, ""},
                          {"mExit", "Exit"}});
    check(Menu("mView"),
          {{"mLightCurves", "Light Curves ..."}, {"mOcDiagram", "O\u2013C Diagram ..."}});
    check(Menu("mHelp"), {{"mIntro", "Help - Data Input"}, {nullptr, ""}, {"mAbout", "About"}});
  }

  // Every caption must be readable with the fonts installed here: its text fits its control.
  void textsFitTheirControls() {
    for (QLabel* label : window_->findChildren<QLabel*>()) {
      const int needed = label->fontMetrics().horizontalAdvance(label->text());
      QVERIFY2(needed <= label->width(), qPrintable(label->objectName()));
    }
    for (QCheckBox* box : window_->findChildren<QCheckBox*>()) {
      // The indicator and its spacing take about one line height.
      const int needed =
          box->fontMetrics().horizontalAdvance(box->text()) + box->fontMetrics().height() + 8;
      QVERIFY2(needed <= box->width(), qPrintable(box->objectName()));
    }
    for (QPushButton* button : window_->findChildren<QPushButton*>()) {
      QVERIFY2(button->fontMetrics().horizontalAdvance(button->text()) < button->width(),
               qPrintable(button->objectName()));
    }
  }

  // The two maximum boxes stay disabled for good, and their texts must stay legible on the
  // window's blue-grey: the toolkit's pale disabled grey has about the luminance of that
  // background and all but vanishes there.
  void disabledBoxTextsStayReadable() {
    const QColor background(184, 184, 248);
    for (const char* name : {"Check1_3", "Check1_4"}) {
      QCheckBox* box = Box(name);
      QVERIFY(!box->isEnabled());
      const QImage image = box->grab().toImage();
      // The text, right of the indicator (which takes about one box height at the left).
      const QRect text(box->height(), 0, box->width() - box->height(), box->height());
      const double contrast = TextContrast(image, text, background);
      QVERIFY2(contrast >= 3.0, qPrintable(QString("%1: %2").arg(name).arg(contrast)));
    }
    // An enabled box for comparison: its text is plainly darker still.
    QVERIFY(TextContrast(Box("Check1_1")->grab().toImage(),
                         QRect(Box("Check1_1")->height(), 0, 100, Box("Check1_1")->height()),
                         background) > 8.0);
  }

  void saveMenuBeforeAnyRunShowsTheMessage() {
    PickMenu(*window_, Menu("mFile"), Action("mSave"));
    QCOMPARE(messages_.Take(), QStringList{kNeedSolution});
    QVERIFY(window_->saveDialog() == nullptr);
  }

  void messageIsAModalBoxTitledKelvaraWithOk() {
    window_->messageHook = nullptr;  // the real message box
    QString title, text;
    QList<QAbstractButton*> buttons;
    QTimer::singleShot(0, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box == nullptr) return;
      title = box->windowTitle();
      text = box->text();
      buttons = box->buttons();
      box->button(QMessageBox::Ok)->click();
    });
    Action("mSave")->trigger();
    QCOMPARE(title, QString("Kelvara"));
    QCOMPARE(text, kNeedSolution);
    QCOMPARE(buttons.size(), qsizetype(1));
  }

  void loadRunSaveRoad() {
    const SyntheticFile file = WriteNights(*directory_, "nights.csv");
    LoadThroughDialog("nights.csv");
    QVERIFY(messages_.texts.isEmpty());
    QVERIFY(window_->loadDialog()->isHidden());
    QCOMPARE(Label("Label3")->text(), QString("nights.csv"));
    QCOMPARE(Label("Label7")->text(), QString());
    QVERIFY(Button("Command3")->isEnabled());
    QVERIFY(!Button("Command2")->isEnabled());
    QCOMPARE(window_->state().dataDirectory, directory_->path());
    QCOMPARE(int(window_->state().observations.rowCount), int(file.rows.size()));

    Click(Button("Command3"));
    QVERIFY(Label("Label12")->isVisible());
    QVERIFY(Button("Command2")->isEnabled());
    QVERIFY(window_->state().haveSolution);

    SaveThroughDialog("results.csv");
    QVERIFY(window_->saveDialog()->isHidden());
    QCOMPARE(Label("Label7")->text(), QString("results.csv"));
    QCOMPARE(window_->state().resultsDirectory, directory_->path());

    // The file holds the header and one line per minimum, each timed near the true minimum by
    // all three methods.
    const std::string bytes = ReadBytes(directory_->File("results.csv"));
    Selection all;
    QCOMPARE(bytes, ComposeResultsFile(window_->state(), all));
    const QStringList lines = CrLfLineList(bytes);
    QCOMPARE(lines.value(0), QString("Night#, Observ., MonthDay, type, Kwee_min, Kwee_err, "
                                     "Fourier_min, Fourier_err, SI_min, SI_err"));
    const qsizetype minima = qsizetype(file.primaryMinima.size() + file.secondaryMinima.size());
    QVERIFY(minima >= 4);
    QCOMPARE(lines.size() - 1, minima);
    int primaries = 0;
    for (int i = 1; i < lines.size(); ++i) {
      const QStringList fields = lines[i].split(',');
      QCOMPARE(fields.size(), qsizetype(10));
      const bool primary = fields[3] == " I";
      QVERIFY(primary || fields[3] == "II");
      const double truth =
          primary ? file.primaryMinima.at(primaries++) : file.secondaryMinima.at(i - 1 - primaries);
      for (int method = 0; method < 3; ++method) {
        const double time = fields[4 + 2 * method].toDouble();
        QVERIFY2(std::abs(time - truth) < 0.005, qPrintable(lines[i]));
      }
    }
  }

  // Saving over a file that is not a results file asks first, naming it; No keeps it byte for
  // byte (and the save dialog open for another name), Yes replaces it. An earlier results file,
  // or a new name, is written without a question.
  void replacingWhatIsNoResultsFileAsksFirst_data() {
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("yes");
    QTest::addColumn<QString>("question");  // empty: none is asked
    const QString observations = "Replace the observations file sky.csv with results?";
    const QString other = "Replace notes.txt with results? It is not a Kelvara results file.";
    QTest::newRow("the data file, No") << "sky.csv" << false << observations;
    QTest::newRow("the data file, Yes") << "sky.csv" << true << observations;
    QTest::newRow("the data file by another path, No") << "./sky.csv" << false
                                                       << "Replace the observations file "
                                                          "sky.csv with results?";
    QTest::newRow("a note, No") << "notes.txt" << false << other;
    QTest::newRow("a note, Yes") << "notes.txt" << true << other;
    QTest::newRow("an earlier results file") << "old.csv" << false << QString();
    QTest::newRow("a new name") << "new.csv" << false << QString();
  }

  void replacingWhatIsNoResultsFileAsksFirst() {
    QFETCH(QString, target);
    QFETCH(bool, yes);
    QFETCH(QString, question);
    const SyntheticFile file = WriteNights(*directory_, "sky.csv", 2);
    WriteTextFile(directory_->File("notes.txt"), "my notes\r\n");
    LoadThroughDialog("sky.csv");
    Click(Button("Command3"));
    SaveThroughDialog("old.csv");  // an earlier results file
    QCOMPARE(Label("Label7")->text(), QString("old.csv"));
    const std::string path = directory_->File(target.toStdString());
    const std::string before = ReadBytes(path);

    answer_ = yes;
    SaveThroughDialog(target);
    QCOMPARE(questions_, question.isEmpty() ? QStringList{} : QStringList{question});
    QVERIFY(messages_.texts.isEmpty());
    const std::string after = ReadBytes(path);
    if (!question.isEmpty() && !yes) {
      QVERIFY(after == before);
      QVERIFY(window_->saveDialog()->isVisible());  // choose another name
      QCOMPARE(Label("Label7")->text(), QString("old.csv"));
      QCOMPARE(window_->state().resultsFileName, std::string("old.csv"));
    } else {
      QCOMPARE(after, ComposeResultsFile(window_->state(), Selection{}));
      QVERIFY(window_->saveDialog()->isHidden());
      QCOMPARE(Label("Label7")->text(), target);
    }
    if (!yes && target.endsWith("sky.csv"))
      QVERIFY(ReadBytes(directory_->File("sky.csv")) == file.text);
  }

  // The question is a box titled "Kelvara" with Yes and No; Enter answers No.
  void theQuestionIsAKelvaraBoxWithNoTheDefault() {
    const SyntheticFile file = WriteNights(*directory_, "sky.csv", 2);
    LoadThroughDialog("sky.csv");
    Click(Button("Command3"));
    window_->questionHook = nullptr;  // the real box
    QString title, text;
    bool yesAndNo = false, noIsDefault = false;
    QTimer::singleShot(0, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box == nullptr) return;
      title = box->windowTitle();
      text = box->text();
      yesAndNo = box->buttons().size() == 2 && box->button(QMessageBox::Yes) != nullptr &&
                 box->button(QMessageBox::No) != nullptr;
      noIsDefault = box->defaultButton() == box->button(QMessageBox::No);
      QTest::keyClick(box, Qt::Key_Return);
    });
    SaveThroughDialog("sky.csv");
    QCOMPARE(title, QString("Kelvara"));
    QCOMPARE(text, QString("Replace the observations file sky.csv with results?"));
    QVERIFY(yesAndNo);
    QVERIFY(noIsDefault);
    QVERIFY(ReadBytes(directory_->File("sky.csv")) == file.text);
  }

  // A phase text that is no decimal number from 0 to 1 stops the run with a message naming the
  // event and the text: nothing runs, and the box is ready for the correction.
  void aPhaseTextThatIsNoPhaseStopsTheRun_data() {
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    QTest::newRow("decimal comma")
        << "Text1_1"
        << "0,92"
        << "The start phase of the primary minimum, \"0,92\", is not a decimal number from 0 to 1 "
           "with a point, such as 0.92. Nothing was run.";
    QTest::newRow("letters") << "Text2_2"
                             << "abc"
                             << "The end phase of the secondary minimum, \"abc\", is not a "
                                "decimal number from 0 to 1 with a point, such as 0.6. Nothing "
                                "was run.";
    QTest::newRow("empty") << "Text2_1"
                           << ""
                           << "The end phase of the primary minimum, \"\", is not a decimal "
                              "number from 0 to 1 with a point, such as 0.1. Nothing was run.";
    QTest::newRow("a maximum's box") << "Text1_3"
                                     << "0.1x"
                                     << "The start phase of the first maximum, \"0.1x\", is not "
                                        "a decimal number from 0 to 1 with a point, such as 0.1. "
                                        "Nothing was run.";
  }

  void aPhaseTextThatIsNoPhaseStopsTheRun() {
    QFETCH(QString, box);
    QFETCH(QString, text);
    QFETCH(QString, message);
    WriteNights(*directory_, "sky.csv", 2);
    LoadThroughDialog("sky.csv");
    QLineEdit* phaseBox = Control<QLineEdit>(box.toLatin1().constData());
    TypeInto(phaseBox, text);
    Click(Button("Command3"));
    QCOMPARE(messages_.Take(), QStringList{message});
    QVERIFY(!window_->state().haveRun);
    QVERIFY(!window_->state().haveSolution);
    QVERIFY(Label("Label12")->isHidden());
    QVERIFY(!Button("Command2")->isEnabled());
    QCOMPARE(QApplication::focusWidget(), phaseBox);
    QCOMPARE(phaseBox->selectedText(), text);
  }

  // A message about a file says where it arose in its detail line, the file named as chosen.
  void aMessageSaysWhereItArose_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("detail");
    QTest::newRow("a word in a number column") << "sky.csv"
                                               << "Error!!Error: Invalid file format."
                                               << "in sky.csv, line 12";
    QTest::newRow("no such file") << "missing.csv"
                                  << "Error!!Error: File not found."
                                  << "in missing.csv";
    QTest::newRow("notes") << "notes.csv"
                           << "Sorry - your data file needs to be in the Comma Separated "
                              "Variables format.  See [menu] Help > Help - Data Input for details."
                           << "in notes.csv, line 10";
  }

  void aMessageSaysWhereItArose() {
    QFETCH(QString, name);
    QFETCH(QString, text);
    QFETCH(QString, detail);
    ObservingRun run;
    run.nights = 2;
    WriteTextFile(directory_->File("sky.csv"),
                  WithWordOnLine12(MakeSyntheticFile(EclipsingBinary{}, run).text));
    std::string notes;
    for (int line = 1; line <= 10; ++line) notes += "just some words\r\n";
    WriteTextFile(directory_->File("notes.csv"), notes);
    LoadThroughDialog(name);
    QCOMPARE(messages_.texts, QStringList{text});
    QCOMPARE(messages_.details, QStringList{detail});
  }

  // In the real box the place is the line below the message.
  void theDetailLineStandsBelowTheMessage() {
    window_->messageHook = nullptr;
    QString text, detail;
    QTimer::singleShot(0, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box == nullptr) return;
      text = box->text();
      detail = box->informativeText();
      box->button(QMessageBox::Ok)->click();
    });
    LoadThroughDialog("a<b>&c.csv");
    QCOMPARE(text, QString("Error!!Error: File not found."));
    QCOMPARE(detail, QString("in a<b>&c.csv"));
  }

  // Beside "DONE !!": how many minima the run timed, or that it found none.
  void theRunSaysHowManyMinimaItTimed() {
    const SyntheticFile file = WriteNights(*directory_, "sky.csv", 4);
    LoadThroughDialog("sky.csv");
    QCOMPARE(Label("RunSummary")->text(), QString());
    Click(Button("Command3"));
    const int primary = int(file.primaryMinima.size());
    const int secondary = int(file.secondaryMinima.size());
    QCOMPARE(Label("RunSummary")->text(), QString("%1 minima timed: %2 primary, %3 secondary")
                                              .arg(primary + secondary)
                                              .arg(primary)
                                              .arg(secondary));
    QVERIFY(Label("RunSummary")->isVisible());

    // Windows that no phase reaches: the run says so.
    for (const char* box : {"Text1_1", "Text2_1", "Text1_2", "Text2_2"}) {
      TypeInto(Control<QLineEdit>(box), "1");
    }
    Click(Button("Command3"));
    QCOMPARE(Label("RunSummary")->text(),
             QString("No minimum was found: check the phase windows and the phase column"));
    QVERIFY(Label("Label12")->isVisible());
    // In the window's status line, below the design's area, the longest text on one line.
    QLabel* summary = Label("RunSummary");
    QCOMPARE(summary->parentWidget(), static_cast<QWidget*>(window_->statusBar()));
    QVERIFY(QFontMetrics(summary->font()).horizontalAdvance(summary->text()) <= summary->width());
    QVERIFY(summary->mapTo(window_.get(), QPoint(0, 0)).y() >=
            window_->centralWidget()->geometry().bottom());

    // A further load clears it with "DONE !!".
    LoadThroughDialog("sky.csv");
    QCOMPARE(Label("RunSummary")->text(), QString());
  }

  void enablingFollowsLoadsAndRuns() {
    WriteNights(*directory_, "first.csv", 2);
    WriteNights(*directory_, "second.csv", 3);

    LoadThroughDialog("first.csv");
    QVERIFY(Button("Command3")->isEnabled());
    QVERIFY(!Button("Command2")->isEnabled());
    Click(Button("Command3"));
    QVERIFY(Button("Command2")->isEnabled());
    QVERIFY(Label("Label12")->isVisible());
    SaveThroughDialog("out.csv");
    QCOMPARE(Label("Label7")->text(), QString("out.csv"));

    // Clicking the EventType boxes changes nothing but the boxes.
    ClickCheckBox(Box("Check1_2"));
    QVERIFY(!Box("Check1_2")->isChecked());
    ClickCheckBox(Box("Check1_3"));  // disabled: stays unchecked
    QVERIFY(!Box("Check1_3")->isChecked());
    QVERIFY(Button("Command2")->isEnabled());
    QVERIFY(Label("Label12")->isVisible());
    ClickCheckBox(Box("Check1_2"));
    QVERIFY(Box("Check1_2")->isChecked());

    // A further load: the new name, the results label emptied, Save disabled again, Run stays.
    LoadThroughDialog("second.csv");
    QCOMPARE(Label("Label3")->text(), QString("second.csv"));
    QCOMPARE(Label("Label7")->text(), QString());
    QVERIFY(Button("Command3")->isEnabled());
    QVERIFY(!Button("Command2")->isEnabled());
    QVERIFY(Label("Label12")->isHidden());
    QVERIFY(Action("mSave")->isEnabled());
    QVERIFY(!Box("Check1_3")->isEnabled() && !Box("Check1_4")->isEnabled());

    // Menu Save after the further load: the load cleared the solution.
    PickMenu(*window_, Menu("mFile"), Action("mSave"));
    QCOMPARE(messages_.Take(), QStringList{kNeedSolution});
    QVERIFY(window_->saveDialog()->isHidden());

    // Run again: Save comes back; menu Save opens the dialog.
    Click(Button("Command3"));
    QVERIFY(Button("Command2")->isEnabled());
    PickMenu(*window_, Menu("mFile"), Action("mSave"));
    QVERIFY(messages_.texts.isEmpty());
    QVERIFY(window_->saveDialog()->isVisible());
  }

  void failedLoadLeavesTheControls() {
    WriteNights(*directory_, "good.csv", 2);
    LoadThroughDialog("good.csv");
    Click(Button("Command3"));
    SaveThroughDialog("saved.csv");
    QVERIFY(messages_.texts.isEmpty());

    LoadThroughDialog("missing.csv");
    QCOMPARE(messages_.Take(), QStringList{"Error!!Error: File not found."});
    QCOMPARE(Label("Label3")->text(), QString("good.csv"));
    QCOMPARE(Label("Label7")->text(), QString("saved.csv"));
    QVERIFY(Button("Command3")->isEnabled());
    QVERIFY(Button("Command2")->isEnabled());
    QVERIFY(window_->state().haveSolution);
    // The dialog's OK hid "DONE !!" before the reader ran.
    QVERIFY(Label("Label12")->isHidden());

    // Not a data file at all.
    std::string notes;
    for (int line = 1; line <= 10; ++line) notes += "just some words\r\n";
    WriteTextFile(directory_->File("notes.csv"), notes);
    LoadThroughDialog("notes.csv");
    QCOMPARE(messages_.texts.size(), qsizetype(1));
    QVERIFY(
        messages_.Take().front().startsWith("Sorry - your data file needs to be in the "
                                            "Comma Separated Variables format."));
    QCOMPARE(Label("Label3")->text(), QString("good.csv"));
  }

  // File names are shown as they are: a name that happens to look like markup ("<", ">" and
  // "&" are allowed in names here) is not taken for rich text.
  void fileNamesLookingLikeMarkupShowAsTheyAre() {
    const QString name = "<b>night&amp;.csv";
    WriteNights(*directory_, name.toStdString(), 2);
    LoadThroughDialog(name);
    QVERIFY(messages_.texts.isEmpty());
    QCOMPARE(Label("Label3")->text(), name);
    QCOMPARE(Label("Label3")->textFormat(), Qt::PlainText);
    Click(Button("Command3"));
    const QString results = "<i>out.csv";
    SaveThroughDialog(results);
    QVERIFY(QFile::exists(QString::fromStdString(directory_->File(results.toStdString()))));
    QCOMPARE(Label("Label7")->text(), results);
    QCOMPARE(Label("Label7")->textFormat(), Qt::PlainText);
  }

  // A message of the reader appears with the load dialog already hidden; one of the writer with
  // the save dialog still shown, which hides once the writer has returned.
  void loadDialogHidesBeforeTheReadSaveDialogAfterTheWrite() {
    WriteNights(*directory_, "nights.csv", 2);
    LoadThroughDialog("nights.csv");
    Click(Button("Command3"));
    QVERIFY(messages_.texts.isEmpty());

    QList<bool> loadShown, saveShown;
    window_->messageHook = [&](const QString& text, const QString&) {
      messages_.texts << text;
      loadShown << (window_->loadDialog() != nullptr && window_->loadDialog()->isVisible());
      saveShown << (window_->saveDialog() != nullptr && window_->saveDialog()->isVisible());
    };
    LoadThroughDialog("missing.csv");
    QCOMPARE(messages_.Take(), QStringList{"Error!!Error: File not found."});
    QCOMPARE(loadShown, QList<bool>{false});

    saveShown.clear();
    SaveThroughDialog("no-such-directory/out.csv");
    QCOMPARE(messages_.Take().size(), qsizetype(1));
    QCOMPARE(saveShown, QList<bool>{true});
    QVERIFY(window_->saveDialog()->isHidden());
    QCOMPARE(window_->state().resultsFileName, std::string("no-such-directory/out.csv"));
  }

  void failedLoadAtStartKeepsRunDisabled() {
    LoadThroughDialog("location.dat");
    QCOMPARE(messages_.Take(), QStringList{"Error!!Error: File not found."});
    QVERIFY(!Button("Command3")->isEnabled());
    QVERIFY(!Button("Command2")->isEnabled());
    QCOMPARE(Label("Label3")->text(), QString());
  }

  void phaseBoxesAndSelectionsReachTheRun() {
    WriteNights(*directory_, "nights.csv", 3);
    LoadThroughDialog("nights.csv");
    // Only primary minima, by the Kwee method only, in a wider window typed by the user.
    ClickCheckBox(Box("Check1_2"));
    ClickCheckBox(Box("Check6"));
    ClickCheckBox(Box("Check7"));
    TypeInto(Control<QLineEdit>("Text1_1"), "0.85");
    TypeInto(Control<QLineEdit>("Text2_4"), "0.95");  // editable though its box is disabled
    Click(Button("Command3"));
    const ProgramState& state = window_->state();
    QCOMPARE(state.phaseWindows[1].startPhase, 0.85);
    QCOMPARE(state.phaseWindows[4].endPhase, 0.95);
    QVERIFY(state.lastRunSelection.primary && !state.lastRunSelection.secondary);
    QVERIFY(state.lastRunSelection.kwee);
    QVERIFY(!state.lastRunSelection.fourier && !state.lastRunSelection.slidingIntegrations);

    SaveThroughDialog("kwee.csv");
    const QStringList lines = CrLfLineList(ReadBytes(directory_->File("kwee.csv")));
    QVERIFY(lines.size() > 1);
    for (int i = 1; i < lines.size(); ++i) {
      QCOMPARE(lines[i].split(',').value(3), QString(" I"));
      QVERIFY(lines[i].endsWith(", na, na, na, na"));
    }
  }

  // With equal start and end phases every event window is a single row, too short for the
  // Fourier fit, whose solver then reports a singular matrix on every pass of every window; each
  // distinct message is shown once per run.
  void runShowsEachNumericMessageOncePerRun() {
    WriteNights(*directory_, "nights.csv", 4);
    LoadThroughDialog("nights.csv");
    QVERIFY(messages_.texts.isEmpty());
    TypeInto(Control<QLineEdit>("Text1_1"), "0.95");
    TypeInto(Control<QLineEdit>("Text2_1"), "0.95");
    TypeInto(Control<QLineEdit>("Text1_2"), "0.45");
    TypeInto(Control<QLineEdit>("Text2_2"), "0.45");
    // "DONE !!" is hidden while the run goes on.
    QList<bool> doneShown;
    window_->messageHook = [this, &doneShown](const QString& text, const QString&) {
      messages_.texts << text;
      doneShown << Label("Label12")->isVisible();
    };
    Click(Button("Command3"));
    QVERIFY(!doneShown.isEmpty() && !doneShown.contains(true));
    QVERIFY(window_->state().windows.windowCount[1] >= 2);
    const QStringList first = messages_.Take();
    QVERIFY(!first.isEmpty());
    for (const QString& text : first)
      QVERIFY2(text.startsWith("Singular matrix"), qPrintable(text));
    QCOMPARE(first.size(), QSet<QString>(first.begin(), first.end()).size());
    QVERIFY(Label("Label12")->isVisible());
    Click(Button("Command3"));
    QCOMPARE(messages_.Take(), first);  // shown again in the next run, once each
  }

  void secondaryWindowsExistOnceAndComeToTheFront() {
    PickMenu(*window_, Menu("mHelp"), Action("mIntro"));
    QPointer<HelpWindow> help = window_->helpWindow();
    QVERIFY(help != nullptr && help->isVisible());
    Action("mIntro")->trigger();
    QCOMPARE(window_->helpWindow(), help.data());
    QCOMPARE(window_->findChildren<HelpWindow*>().size(), qsizetype(1));

    // Hidden and shown again: the same window. Closed by its frame: destroyed, made afresh.
    help->hide();
    Action("mIntro")->trigger();
    QCOMPARE(window_->helpWindow(), help.data());
    QVERIFY(help->isVisible());
    help->close();
    FlushDeletes();
    QVERIFY(help == nullptr);
    QVERIFY(window_->helpWindow() == nullptr);
    Action("mIntro")->trigger();
    QVERIFY(window_->helpWindow() != nullptr && window_->helpWindow()->isVisible());

    PickMenu(*window_, Menu("mHelp"), Action("mAbout"));
    QVERIFY(window_->aboutWindow() != nullptr && window_->aboutWindow()->isVisible());
    // The main window stays usable while they are open.
    Click(Button("Command1"));
    QVERIFY(window_->loadDialog() != nullptr && window_->loadDialog()->isVisible());
    QVERIFY(window_->helpWindow()->isVisible() && window_->aboutWindow()->isVisible());
  }

  void exitClosesEverythingAtOnce() {
    Click(Button("Command1"));
    Action("mIntro")->trigger();
    Action("mAbout")->trigger();
    PickMenu(*window_, Menu("mFile"), Action("mExit"));
    FlushDeletes();
    QVERIFY(!window_->isVisible());
    QVERIFY(window_->loadDialog() == nullptr);
    QVERIFY(window_->helpWindow() == nullptr);
    QVERIFY(window_->aboutWindow() == nullptr);
    QVERIFY(messages_.texts.isEmpty());  // nothing asked
  }
};

}  // namespace kelvara

QTEST_MAIN(kelvara::MainWindowTest)
#include "main_window_test.moc"
