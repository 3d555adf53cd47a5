// The import dialog and the main window's import and data-file save, driven through their
// controls offscreen.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QtTest>
#include <cmath>
#include <cstdio>
#include <memory>

#include "core/ephemeris_windows.h"
#include "core/found_eclipse_windows.h"
#include "core/local_baseline.h"
#include "core/run_driver.h"
#include "import/import_light_curve.h"
#include "io/data_file_reader.h"
#include "plots/event_plots.h"
#include "plots/oc_plot.h"
#include "testsupport/binary_population.h"
#include "testsupport/synthetic_photometry.h"
#include "ui/import_dialog.h"
#include "ui/main_window.h"
#include "ui/oc_window.h"
#include "ui/window_test_support.h"

namespace kelvara {
namespace {

using namespace testsupport;

QString Qs(const std::string& text) {
  return QString::fromStdString(text);
}

// Two nights of an AAVSO report (JD, UTC) around primary minima of a star of period 0.5 d.
std::string AavsoReport() {
  std::string text = "#TYPE=Extended\n#OBSCODE=KLV\n#SOFTWARE=test\n#DELIM=,\n#DATE=JD\n";
  for (int night = 0; night < 2; ++night) {
    for (int i = 0; i < 60; ++i) {
      const double t = 2461261.30 + night + i * 0.004;
      const double phase = (t - 2461261.42) / 0.5 - std::floor((t - 2461261.42) / 0.5 + 0.5);
      const double mag = 11.0 + 0.6 * std::exp(-phase * phase / (2 * 0.02 * 0.02));
      char line[120];
      std::snprintf(line, sizeof line, "AB Cde,%.6f,%.4f,0.01,V,NO,STD,C,na,K,na,na,na,X,na\n", t,
                    mag);
      text += line;
    }
  }
  return text;
}

class ImportDialogTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    window_ = std::make_unique<MainWindow>(QString::fromStdString(directory_.path()));
    log_.Attach(*window_);
    questions_.clear();
    window_->questionHook = [this](const QString& question) {
      questions_ << question;
      return false;
    };
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    WriteTextFile(directory_.File("ab.txt"), AavsoReport());
  }
  void cleanup() { window_.reset(); }

  // The menu opens the dialog; choosing a file detects its format and fills what the file says.
  void menuOpensTheDialogAndAFileFillsIt() {
    auto* file = window_->findChild<QMenu*>("mFile");
    PickMenu(*window_, file, window_->findChild<QAction*>("mImport"));
    ImportDialog* dialog = window_->importDialog();
    QVERIFY(dialog != nullptr);
    QTRY_VERIFY(dialog->isVisible());
    TypeInto(dialog->findChild<QLineEdit*>("epochBox"), "2461261.42");
    TypeInto(dialog->findChild<QLineEdit*>("periodBox"), "0.5");
    dialog->ChooseFile(QString::fromStdString(directory_.File("ab.txt")));
    QCOMPARE(dialog->findChild<QComboBox*>("formatBox")->currentText(),
             QString("AAVSO Extended Format"));
    QCOMPARE(dialog->findChild<QLineEdit*>("targetBox")->text(), QString("AB Cde"));
    QCOMPARE(dialog->findChild<QLineEdit*>("observerBox")->text(), QString("KLV"));
    // Without coordinates the default hjd-utc table cannot be made: the preview says why.
    QVERIFY(
        dialog->findChild<QLabel*>("notesLabel")->text().contains("needs the star's coordinates"));
    QCOMPARE(dialog->findChild<QTableWidget*>("previewTable")->rowCount(), 0);
    TypeInto(dialog->findChild<QLineEdit*>("raBox"), "10:00:00");
    TypeInto(dialog->findChild<QLineEdit*>("decBox"), "+20:00:00");
    Click(dialog->findChild<QPushButton*>("previewButton"));
    QCOMPARE(dialog->findChild<QTableWidget*>("previewTable")->rowCount(), 10);
    QCOMPARE(dialog->findChild<FoldedCurveView*>("foldedCurve")->pointCount(), 120);
    QVERIFY(dialog->findChild<QLabel*>("notesLabel")->text().startsWith("120 rows on hjd-utc"));

    Click(dialog->findChild<QPushButton*>("okButton"));
    QTRY_VERIFY(!dialog->isVisible());
    QCOMPARE(log_.Take(), QStringList());
    const ProgramState& state = window_->state();
    QCOMPARE(int(state.observations.rowCount), 120);
    QCOMPARE(state.timeStandard, TimeStandard::HjdUtc);
    QCOMPARE(state.targetName, std::string("AB Cde"));
    QCOMPARE(window_->findChild<QLabel*>("Label3")->text(), QString("ab.txt"));
    QVERIFY(window_->findChild<QPushButton*>("Command3")->isEnabled());
    QVERIFY(!window_->findChild<QPushButton*>("Command2")->isEnabled());
    // And it runs like a data file: two primary minima.
    Click(window_->findChild<QPushButton*>("Command3"));
    QCOMPARE(int(window_->state().windows.windowCount[1]), 2);
  }

  // Several files of one star (here the two nights of the report, one a file) are one light
  // curve: the preview and the import have every row of both, whatever order they are given in,
  // and the notes say how they were joined; a FITS file's QUALITY mask is chosen only for FITS.
  void severalFilesAreOneLightCurve() {
    const std::string report = AavsoReport();
    const std::size_t header = report.find("AB Cde");
    const std::size_t secondNight = report.find("\nAB Cde,2461262.3") + 1;
    WriteTextFile(directory_.File("night1.txt"), report.substr(0, secondNight));
    WriteTextFile(directory_.File("night2.txt"),
                  report.substr(0, header) + report.substr(secondNight));
    ImportDialog* const dialog = OpenDialogForTheReport();
    QVERIFY(dialog != nullptr);
    dialog->ChooseFiles({QString::fromStdString(directory_.File("night2.txt")),
                         QString::fromStdString(directory_.File("night1.txt"))});
    QVERIFY(!dialog->findChild<QComboBox*>("qualityBox")->isEnabled());
    QCOMPARE(dialog->findChild<FoldedCurveView*>("foldedCurve")->pointCount(), 120);
    const QString notes = dialog->findChild<QLabel*>("notesLabel")->text();
    QVERIFY2(notes.contains("2 files stitched in time order, each file's magnitudes less their "
                            "own median"),
             qPrintable(notes));
    Click(dialog->findChild<QPushButton*>("okButton"));
    QTRY_VERIFY(!dialog->isVisible());
    QCOMPARE(log_.Take(), QStringList());
    QCOMPARE(int(window_->state().observations.rowCount), 120);
    QCOMPARE(window_->findChild<QLabel*>("Label3")->text(), QString("night2.txt"));
  }

  // A refused import shows its message and keeps the data loaded before, and its results.
  void aRefusedImportKeepsTheLoadedData() {
    const SyntheticFile nights = MakeSyntheticFile(EclipsingBinary{}, ObservingRun{});
    WriteTextFile(directory_.File("data.csv"), nights.text);
    window_->LoadDataFile(QString::fromStdString(directory_.path()), "data.csv");
    window_->RunTimings();
    const int rows = window_->state().observations.rowCount;
    const double first = window_->state().results.time[Kwee][1][1];
    ImportSettings settings;
    settings.format = LightCurveFormat::Aavso;
    settings.ephemeris = Ephemeris{2461261.42, 0.5};
    window_->ImportLightCurveFile(QString::fromStdString(directory_.File("ab.txt")), settings);
    QCOMPARE(log_.Take(), QStringList{"ab.txt: converting jd-utc times to hjd-utc needs the star's "
                                      "coordinates: give its RA and Dec"});
    QCOMPARE(int(window_->state().observations.rowCount), rows);
    QCOMPARE(window_->state().results.time[Kwee][1][1], first);
    QVERIFY(window_->state().haveSolution);
    QCOMPARE(window_->findChild<QLabel*>("Label3")->text(), QString("data.csv"));
    QVERIFY(window_->findChild<QLabel*>("Label12")->isVisible());  // "DONE !!" stays
  }

  // A box that cannot be read is said at OK, and the dialog stays open.
  void anUnreadableBoxIsSaidAtOk() {
    window_->ShowImportDialog();
    ImportDialog* dialog = window_->importDialog();
    QTRY_VERIFY(dialog->isVisible());
    dialog->findChild<QLineEdit*>("fileBox")->setText(
        QString::fromStdString(directory_.File("ab.txt")));
    TypeInto(dialog->findChild<QLineEdit*>("epochBox"), "2461261.42");
    TypeInto(dialog->findChild<QLineEdit*>("periodBox"), "half a day");
    Click(dialog->findChild<QPushButton*>("okButton"));
    QCOMPARE(log_.Take(), QStringList{"The period 'half a day' is not a number of days above 0, "
                                      "such as 0.4967951."});
    QVERIFY(dialog->isVisible());
  }

  // Everything the table says of itself belongs to it: after an import on BJD_TDB, a data file
  // (on HJD) is shown, saved and compared on HJD, with its own ephemeris, star and magnitudes,
  // and a minima list on HJD loads beside it; the import's run summary is gone once it is.
  void aDataFileAfterAnImportHasItsOwnSettings() {
    const SyntheticFile seasons = MakeSyntheticFile(MultiSeasonStar(), MultiSeasonRun());
    WriteTextFile(directory_.File("multi_season_observations.csv"), seasons.text);
    WriteTextFile(directory_.File("sample_minima.csv"), MultiSeasonMinimaList());
    window_->LoadDataFile(QString::fromStdString(directory_.path()),
                          "multi_season_observations.csv");
    window_->RunTimings();
    QVERIFY(!window_->findChild<QLabel*>("RunSummary")->text().isEmpty());

    ImportSettings settings;
    settings.format = LightCurveFormat::Aavso;
    settings.direction = SkyDirection{150.0, 20.0};
    settings.outputStandard = TimeStandard::BjdTdb;
    settings.ephemeris = Ephemeris{2461261.42, 0.5, TimeStandard::BjdTdb};
    window_->ImportLightCurveFile(QString::fromStdString(directory_.File("ab.txt")), settings);
    QCOMPARE(log_.Take(), QStringList());
    // The last table's run summary does not stay with the import.
    QCOMPARE(window_->findChild<QLabel*>("RunSummary")->text(), QString());
    window_->RunTimings();
    QCOMPARE(MakeEventPlotData(window_->state(), EventRef{1, 1}).timeScale, QString("BJD_TDB"));
    QCOMPARE(MakeEventPlotData(window_->state(), EventRef{1, 1}).magnitudeLabel,
             QString("V (mag)"));
    QCOMPARE(window_->findChild<QLineEdit*>("ephemerisEpoch")->text(), QString("2461261.42"));
    QVERIFY(window_->findChild<QLineEdit*>("ephemerisEpoch")->toolTip().endsWith("(BJD_TDB)"));
    window_->ShowOcDiagram();
    OcWindow* diagram = window_->ocWindow();
    QVERIFY(diagram != nullptr);
    QCOMPARE(diagram->plot()->diagram().ephemeris.standard, TimeStandard::BjdTdb);
    QCOMPARE(diagram->findChild<QLineEdit*>("starBox")->text(), QString("AB Cde"));
    QCOMPARE(diagram->findChild<QLineEdit*>("filterBox")->text(), QString("V"));

    window_->LoadDataFile(QString::fromStdString(directory_.path()),
                          "multi_season_observations.csv");
    QCOMPARE(log_.Take(), QStringList());
    const ProgramState& state = window_->state();
    QCOMPARE(state.timeStandard, TimeStandard::HjdUtc);
    QVERIFY(state.ephemeris.has_value());
    QCOMPARE(state.ephemeris->epoch, 2460212.418);  // the file's comment line
    QCOMPARE(window_->findChild<QLineEdit*>("ephemerisEpoch")->text(), QString("2460212.418"));
    QVERIFY(window_->findChild<QLineEdit*>("ephemerisEpoch")->toolTip().endsWith("(HJD)"));
    QCOMPARE(state.targetName, std::string("V1234 Cyg"));
    QCOMPARE(diagram->findChild<QLineEdit*>("starBox")->text(), QString("V1234 Cyg"));
    QCOMPARE(diagram->findChild<QLineEdit*>("filterBox")->text(), QString());
    window_->RunTimings();
    // The light-curve axis, the diagram's title and its axis say HJD.
    QCOMPARE(MakeEventPlotData(state, EventRef{1, 1}).timeScale, QString("HJD"));
    QCOMPARE(MakeEventPlotData(state, EventRef{1, 1}).magnitudeLabel, QString("V\u2212C (mag)"));
    QCOMPARE(diagram->plot()->diagram().ephemeris.standard, TimeStandard::HjdUtc);
    QCOMPARE(TimeStandardLabel(diagram->plot()->diagram().ephemeris.standard), QString("HJD"));
    // A minima list on HJD loads beside the run's minima, and the saved list says hjd-utc.
    QVERIFY(diagram->loadMinimaList(QString::fromStdString(directory_.File("sample_minima.csv"))));
    QCOMPARE(log_.Take(), QStringList());
    QVERIFY(diagram->saveMinimaList(QString::fromStdString(directory_.File("merged.csv"))));
    const std::vector<std::string> lines = CrLfLines(ReadBytes(directory_.File("merged.csv")));
    QVERIFY(lines.size() > 1);
    for (std::size_t i = 1; i < lines.size(); ++i) {
      QVERIFY2(lines[i].find(",hjd-utc,") != std::string::npos, lines[i].c_str());
    }
    // A data file that states no ephemeris has none: the boxes are empty, not the last file's.
    const SyntheticFile plain = MakeSyntheticFile(EclipsingBinary{}, ObservingRun{});
    WriteTextFile(directory_.File("plain.csv"), plain.text);
    window_->LoadDataFile(QString::fromStdString(directory_.path()), "plain.csv");
    QCOMPARE(log_.Take(), QStringList());
    QVERIFY(!window_->state().ephemeris.has_value());
    QCOMPARE(window_->findChild<QLineEdit*>("ephemerisEpoch")->text(), QString());
    QCOMPARE(window_->findChild<QLineEdit*>("ephemerisPeriod")->text(), QString());
  }

  // The preview shows each time whole: the time column is as wide as its longest text.
  void thePreviewShowsTheTimesWhole() {
    ImportDialog* const dialog = OpenDialogForTheReport();
    QVERIFY(dialog != nullptr);
    dialog->ChooseFile(QString::fromStdString(directory_.File("ab.txt")));
    auto* table = dialog->findChild<QTableWidget*>("previewTable");
    QCOMPARE(table->rowCount(), 10);
    QTest::qWait(10);
    for (int r = 0; r < table->rowCount(); ++r) {
      const QTableWidgetItem* item = table->item(r, 1);
      const int needed = table->fontMetrics().horizontalAdvance(item->text());
      QVERIFY2(table->columnWidth(1) > needed,
               qPrintable(QString("%1 needs %2 pixels, the column has %3")
                              .arg(item->text())
                              .arg(needed)
                              .arg(table->columnWidth(1))));
    }
  }

  // The brightness column chosen for an AAVSO report is the one the preview shows (it stayed on
  // MAGNITUDE), and the filter box is for the formats that have filters.
  void theChosenColumnsReachThePreview() {
    window_->ShowImportDialog();
    ImportDialog* dialog = window_->importDialog();
    QTRY_VERIFY(dialog->isVisible());
    TypeInto(dialog->findChild<QLineEdit*>("epochBox"), "2461261.42");
    TypeInto(dialog->findChild<QLineEdit*>("periodBox"), "0.5");
    TypeInto(dialog->findChild<QLineEdit*>("raBox"), "10:00:00");
    TypeInto(dialog->findChild<QLineEdit*>("decBox"), "+20:00:00");
    dialog->ChooseFile(QString::fromStdString(directory_.File("ab.txt")));
    auto* table = dialog->findChild<QTableWidget*>("previewTable");
    QCOMPARE(table->rowCount(), 10);
    QVERIFY(table->item(0, 3)->text() != QString("0.0100"));
    dialog->findChild<QComboBox*>("brightnessColumnBox")->setCurrentText("MAGERR");
    dialog->Preview();
    QCOMPARE(table->rowCount(), 10);
    for (int r = 0; r < table->rowCount(); ++r) QCOMPARE(table->item(r, 3)->text(), "0.0100");

    auto* format = dialog->findChild<QComboBox*>("formatBox");
    auto* filter = dialog->findChild<QLineEdit*>("filterBox");
    QVERIFY(filter->isEnabled());
    format->setCurrentText("Plain columns");
    QVERIFY(!filter->isEnabled());
  }

  // File > Save Data As ... writes the table as a data file that loads back.
  void saveDataWritesALoadableDataFile() {
    ImportSettings settings;
    settings.format = LightCurveFormat::Aavso;
    settings.outputStandard = TimeStandard::JdUtc;
    settings.ephemeris = Ephemeris{2461261.42, 0.5, TimeStandard::JdUtc};
    window_->ImportLightCurveFile(QString::fromStdString(directory_.File("ab.txt")), settings);
    QCOMPARE(log_.Take(), QStringList());
    // The plots name the table's standard.
    window_->RunTimings();
    QCOMPARE(MakeEventPlotData(window_->state(), EventRef{1, 1}).timeScale, QString("JD_UTC"));
    const std::string saved = directory_.File("saved.csv");
    window_->SaveDataFile(QString::fromStdString(saved));
    QCOMPARE(log_.Take(), QStringList());
    auto back = std::make_unique<ProgramState>();
    QVERIFY(ReadDataFile(*back, saved, nullptr));
    QCOMPARE(int(back->observations.rowCount), 120);
    QCOMPARE(back->observations.hjd[7], window_->state().observations.hjd[7]);
    // The light curve it came from is not written over unasked: the question names it, and No
    // keeps it; so do the results.
    const std::string report = ReadBytes(directory_.File("ab.txt"));
    window_->SaveDataFile(QString::fromStdString(directory_.File("ab.txt")));
    window_->SaveResultsFile(QString::fromStdString(directory_.path()), "ab.txt");
    QCOMPARE(questions_, (QStringList{"Replace the light curve ab.txt?",
                                      "Replace the light curve ab.txt with results?"}));
    QCOMPARE(ReadBytes(directory_.File("ab.txt")), report);
    QCOMPARE(log_.Take(), QStringList());
    // Nothing loaded: nothing to save.
    MainWindow empty(QString::fromStdString(directory_.path()));
    MessageLog log;
    log.Attach(empty);
    empty.SaveDataFileAs();
    QCOMPARE(log.Take(), QStringList{"There is no data to save."});
  }

  // Find Period on a light curve without an ephemeris: the search runs beside the window, then
  // the periodogram and the fold with both eclipses marked are drawn and the ephemeris boxes
  // filled; the import carries the found ephemeris, and the main window's phase boxes follow its
  // eclipses.
  void findPeriodFillsTheEphemerisAndThePhaseBoxes() {
    const BinaryStar star = DetachedTestStar();
    const GoodRows rows = GoodRowsOf(TessCurveOf(star, 0.001, 600.0));
    WriteTextFile(directory_.File("lc.txt"), ColumnsText(rows));
    window_->ShowImportDialog();
    ImportDialog* dialog = window_->importDialog();
    QTRY_VERIFY(dialog->isVisible());
    dialog->findChild<QComboBox*>("outputStandardBox")->setCurrentText("bjd-tdb");
    dialog->ChooseFile(QString::fromStdString(directory_.File("lc.txt")));
    auto* notes = dialog->findChild<QLabel*>("notesLabel");
    QVERIFY(notes->text().contains("or Find Period"));
    Click(dialog->findChild<QPushButton*>("findPeriodButton"));
    QVERIFY(dialog->searching());
    QVERIFY(dialog->findChild<QPushButton*>("stopSearchButton")->isEnabled());
    QVERIFY(!dialog->findChild<QPushButton*>("findPeriodButton")->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(!dialog->searching(), 60000);
    QVERIFY2(notes->text().startsWith("Found from the light curve: period "),
             qPrintable(notes->text()));
    const double period = dialog->findChild<QLineEdit*>("periodBox")->text().toDouble();
    const double epoch = dialog->findChild<QLineEdit*>("epochBox")->text().toDouble();
    QVERIFY2(std::abs(period - star.period) < 1e-4 * star.period,
             qPrintable(QString::number(period)));
    const double cycles = (epoch - star.epoch) / star.period;
    QVERIFY(std::abs(cycles - std::round(cycles)) < 0.001);
    auto* periodogram = dialog->findChild<PeriodogramView*>("periodogram");
    QVERIFY(periodogram->pointCount() > 1000);
    QCOMPARE(periodogram->foundPeriod(), period);
    // The preview's table and fold on the found ephemeris, the two eclipses marked.
    auto* folded = dialog->findChild<FoldedCurveView*>("foldedCurve");
    QCOMPARE(folded->pointCount(), static_cast<int>(rows.time.size()));
    QCOMPARE(folded->eclipses().size(), std::size_t{2});
    QVERIFY(std::abs(folded->eclipses()[1].phase - 0.5) < 0.002);
    QVERIFY(folded->eclipses()[0].width > 0.01);
    QCOMPARE(dialog->findChild<QTableWidget*>("previewTable")->rowCount(), 10);

    Click(dialog->findChild<QPushButton*>("okButton"));
    QTRY_VERIFY(!dialog->isVisible());
    QCOMPARE(log_.Take(), QStringList());
    const ProgramState& state = window_->state();
    QVERIFY(state.foundEphemeris.has_value());
    QCOMPARE(state.foundEphemeris->ephemeris.period, period);
    // The runs make windows from the found ephemeris, its secondary where it found it; the phase
    // boxes show the phases those windows cover.
    const WindowChoice& choice = window_->windowChoice();
    QVERIFY(choice.source == WindowSource::Ephemeris);
    QVERIFY(choice.ephemeris.has_value());
    QCOMPARE(choice.ephemeris->period, period);
    QCOMPARE(choice.secondaryPhase, state.foundEphemeris->secondaryPhase);
    const PhaseTexts texts = EphemerisWindowPhaseTexts(FindEclipses(state, choice), period);
    for (int e = 1; e <= EventTypeCount; ++e) {
      const QString index = QString::number(e);
      QCOMPARE(window_->findChild<QLineEdit*>("Text1_" + index)->text(), Qs(texts.start[e]));
      QCOMPARE(window_->findChild<QLineEdit*>("Text2_" + index)->text(), Qs(texts.end[e]));
    }
    // Every covered eclipse timed in those windows.
    Click(window_->findChild<QPushButton*>("Command3"));
    QVERIFY(window_->state().windows.windowCount[1] >= 9);
    QVERIFY(window_->state().windows.windowCount[2] >= 9);

    // An epoch typed over the found one is the user's: no eclipse marks, nothing carried.
    window_->ShowImportDialog();
    // (With phase windows chosen, so that the preview marks no eclipses of its own.)
    dialog->findChild<QComboBox*>("windowsBox")->setCurrentText("phase windows");
    TypeInto(dialog->findChild<QLineEdit*>("epochBox"), "2459000.81");
    Click(dialog->findChild<QPushButton*>("previewButton"));
    QVERIFY(folded->eclipses().empty());
    std::string problem;
    QVERIFY(!dialog->CurrentSettings(problem)->found.has_value());
  }

  // An import with an ephemeris runs, as the batch command does, windows from the ephemeris with
  // the default local baseline; the preview marks the eclipses those windows are made about
  // (their phases and durations) and the main window's phase boxes show the phases they cover.
  // The "Event windows" boxes choose as --eclipse-width, --secondary-phase, --baseline and
  // --windows phase do, and a text they cannot take is refused with the dialog open.
  void windowsOfAnImportAsTheBatchCommandMakesThem() {
    const BinaryStar star = DetachedTestStar();
    WriteTextFile(directory_.File("sector.txt"),
                  ColumnsText(GoodRowsOf(TessCurveOf(star, 0.001, 600.0))));
    window_->ShowImportDialog();
    ImportDialog* dialog = window_->importDialog();
    QTRY_VERIFY(dialog->isVisible());
    dialog->findChild<QComboBox*>("outputStandardBox")->setCurrentText("bjd-tdb");
    TypeInto(dialog->findChild<QLineEdit*>("epochBox"), QString::number(star.epoch, 'f', 6));
    TypeInto(dialog->findChild<QLineEdit*>("periodBox"), QString::number(star.period, 'f', 7));
    dialog->ChooseFile(QString::fromStdString(directory_.File("sector.txt")));
    auto* folded = dialog->findChild<FoldedCurveView*>("foldedCurve");
    QCOMPARE(folded->eclipses().size(), std::size_t{2});
    QVERIFY(std::abs(folded->eclipses()[0].phase) < 0.002);
    QVERIFY(std::abs(folded->eclipses()[1].phase - 0.5) < 0.002);
    QVERIFY(folded->eclipses()[0].width > 0.01 && folded->eclipses()[0].width < 0.2);
    QVERIFY2(dialog->findChild<QLabel*>("notesLabel")
                 ->text()
                 .contains("Windows from the ephemeris: primary at phase "),
             qPrintable(dialog->findChild<QLabel*>("notesLabel")->text()));

    Click(dialog->findChild<QPushButton*>("okButton"));
    QTRY_VERIFY(!dialog->isVisible());
    QCOMPARE(log_.Take(), QStringList());
    const WindowChoice& choice = window_->windowChoice();
    QVERIFY(choice.source == WindowSource::Ephemeris);
    QVERIFY(choice.baseline == BaselineModel::Linear);
    QCOMPARE(choice.secondaryPhase, 0.5);
    const ProgramState& state = window_->state();
    const PhaseTexts texts = EphemerisWindowPhaseTexts(FindEclipses(state, choice), star.period);
    QCOMPARE(window_->findChild<QLineEdit*>("Text1_1")->text(), Qs(texts.start[1]));
    QCOMPARE(window_->findChild<QLineEdit*>("Text2_2")->text(), Qs(texts.end[2]));
    QVERIFY(window_->findChild<QLineEdit*>("Text1_1")->text() != "0.9");
    Click(window_->findChild<QPushButton*>("Command3"));
    QVERIFY(window_->state().lastWindowChoice.source == WindowSource::Ephemeris);
    QVERIFY(window_->state().lastWindowChoice.baseline == BaselineModel::Linear);
    const int primaries = window_->state().windows.windowCount[1];
    QVERIFY(primaries >= 10);
    // The times are those of the run the batch command makes with that choice.
    auto direct = std::make_unique<ProgramState>();
    QVERIFY(ImportLightCurve(*direct, std::filesystem::path(directory_.File("sector.txt")),
                             *dialog->CurrentSettings(problem_), nullptr));
    RunAll(*direct, ReadPhaseWindows(DefaultPhaseTexts()), choice, Selection{}, nullptr);
    QCOMPARE(int(direct->windows.windowCount[1]), primaries);
    for (int n = 1; n <= primaries; ++n) {
      QCOMPARE(window_->state().results.time[TimingMethod::Kwee][1][n],
               direct->results.time[TimingMethod::Kwee][1][n]);
    }

    // The boxes' choices, and their faults.
    const struct {
      const char* windows;
      const char* width;
      const char* secondary;
      const char* baseline;
      const char* fault;  // the message's start, or null
    } cases[] = {
        {"from the ephemeris", "2.2h", "0.52", "quadratic", nullptr},
        {"from the ephemeris", "0.05,0.04", "", "none", nullptr},
        {"from the ephemeris", "0.7", "", "linear", "The eclipse width is "},
        {"from the ephemeris", "", "1.2", "linear", "The secondary phase is "},
        // Phase windows take no other choice (the boxes are disabled), as --windows phase.
        {"phase windows", "0.7", "1.2", "quadratic", nullptr},
    };
    for (const auto& c : cases) {
      window_->ShowImportDialog();
      QTRY_VERIFY(dialog->isVisible());
      dialog->findChild<QComboBox*>("windowsBox")->setCurrentText(c.windows);
      TypeInto(dialog->findChild<QLineEdit*>("eclipseWidthBox"), c.width);
      TypeInto(dialog->findChild<QLineEdit*>("secondaryPhaseBox"), c.secondary);
      dialog->findChild<QComboBox*>("baselineBox")->setCurrentText(c.baseline);
      Click(dialog->findChild<QPushButton*>("okButton"));
      const QStringList messages = log_.Take();
      if (c.fault != nullptr) {
        QCOMPARE(messages.size(), 1);
        QVERIFY2(messages[0].startsWith(c.fault), qPrintable(messages[0]));
        QVERIFY(dialog->isVisible());
        continue;
      }
      QCOMPARE(messages, QStringList());
      QTRY_VERIFY(!dialog->isVisible());
      const WindowChoice& now = window_->windowChoice();
      if (std::string(c.windows) == "phase windows") {
        QVERIFY(now.source == WindowSource::Phase);
        QVERIFY(!dialog->findChild<QLineEdit*>("eclipseWidthBox")->isEnabled());
        Click(window_->findChild<QPushButton*>("Command3"));
        QVERIFY(window_->state().lastWindowChoice.source == WindowSource::Phase);
        continue;
      }
      QVERIFY(now.source == WindowSource::Ephemeris);
      QCOMPARE(QString::fromLatin1(BaselineModelName(now.baseline).data()), QString(c.baseline));
      QVERIFY(now.duration[1].has_value());
      if (std::string(c.width) == "2.2h") {
        QVERIFY(now.duration[1]->hours && now.duration[1]->value == 2.2);
        QCOMPARE(now.secondaryPhase, 0.52);
      } else {
        QVERIFY(!now.duration[2]->hours && now.duration[2]->value == 0.04);
        QCOMPARE(now.secondaryPhase, 0.5);
      }
    }
    // A data file loaded after it runs the classic phase windows.
    SaveAndReloadAsDataFile();
  }

  // Stop ends a search under way, filling in nothing; a dialog closed during a search stops it.
  void stopEndsASearch() {
    // A sector at 20 s (some 110000 rows): a search of a second or more.
    WriteTextFile(directory_.File("long.txt"),
                  ColumnsText(GoodRowsOf(TessCurveOf(DetachedTestStar(), 0.001, 20.0))));
    window_->ShowImportDialog();
    ImportDialog* dialog = window_->importDialog();
    QTRY_VERIFY(dialog->isVisible());
    dialog->findChild<QComboBox*>("outputStandardBox")->setCurrentText("bjd-tdb");
    dialog->ChooseFile(QString::fromStdString(directory_.File("long.txt")));
    Click(dialog->findChild<QPushButton*>("findPeriodButton"));
    Click(dialog->findChild<QPushButton*>("stopSearchButton"));
    QTRY_VERIFY_WITH_TIMEOUT(!dialog->searching(), 60000);
    QCOMPARE(dialog->findChild<QLabel*>("notesLabel")->text(),
             QString("no ephemeris found in the light curve: the search was cancelled."));
    QCOMPARE(dialog->findChild<QLineEdit*>("periodBox")->text(), QString());
    QVERIFY(dialog->findChild<QPushButton*>("findPeriodButton")->isEnabled());

    Click(dialog->findChild<QPushButton*>("findPeriodButton"));
    QVERIFY(dialog->searching());
    dialog->close();
    QTRY_VERIFY(window_->importDialog() == nullptr);
  }

 private:
  // The imported table written as a data file and loaded back: the window's choice is the
  // classic phase windows again, and a run makes them.
  void SaveAndReloadAsDataFile() {
    const std::string saved = directory_.File("as-data.csv");
    window_->SaveDataFile(QString::fromStdString(saved));
    window_->LoadDataFile(QString::fromStdString(directory_.path()), "as-data.csv");
    QCOMPARE(log_.Take(), QStringList());
    QVERIFY(window_->windowChoice().source == WindowSource::Phase);
    Click(window_->findChild<QPushButton*>("Command3"));
    QVERIFY(window_->state().lastWindowChoice.source == WindowSource::Phase);
  }

  std::string problem_;
  // The import dialog, open, with the report's ephemeris and coordinates typed in; null when it
  // does not show.
  ImportDialog* OpenDialogForTheReport() {
    window_->ShowImportDialog();
    ImportDialog* dialog = window_->importDialog();
    if (dialog == nullptr || !QTest::qWaitFor([dialog] { return dialog->isVisible(); })) {
      return nullptr;
    }
    TypeInto(dialog->findChild<QLineEdit*>("epochBox"), "2461261.42");
    TypeInto(dialog->findChild<QLineEdit*>("periodBox"), "0.5");
    TypeInto(dialog->findChild<QLineEdit*>("raBox"), "10:00:00");
    TypeInto(dialog->findChild<QLineEdit*>("decBox"), "+20:00:00");
    return dialog;
  }

  TemporaryDirectory directory_;
  std::unique_ptr<MainWindow> window_;
  MessageLog log_;
  QStringList questions_;  // asked before a file is replaced; all answered No
};

}  // namespace
}  // namespace kelvara

QTEST_MAIN(kelvara::ImportDialogTest)
#include "import_dialog_test.moc"
