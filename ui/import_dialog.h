// The "Import Light Curve" dialog: picks an observer's light-curve file (AAVSO, AstroImageJ,
// plain columns, TESS/Kepler FITS), or several files of one star in one format (the sectors of a
// TESS target, the nights of a campaign: one light curve, stitched as import/stitch_light_curves.h
// says), detects its format and shows its columns (the first file's), and gathers how to
// read it and what the table is to be: the time and brightness columns, the time standards, the
// star's name and coordinates (filled from the file where it has them), the ephemeris, the
// observer, a time range. "Preview" (and choosing a file) shows the first rows of the table the
// import would make and the light curve folded on the ephemeris, or why it cannot be made.
// "Find Period" searches the light curve read with the boxes' settings for its ephemeris
// (import/ephemeris_search.h) on a thread of its own, the window answering meanwhile ("Stop"
// ends the search): it draws the periodogram and the curve folded on the found ephemeris with
// the two eclipses marked, fills the epoch and period boxes and previews; an import with those
// boxes unchanged carries what the search found (ImportSettings::found), from which the main
// window sets its phase boxes.
// OK hides the dialog and hands the files and the settings on (importChosen); the main window
// imports, so that a refusal appears with the dialog closed and the loaded data kept.
//
// Object names for the window tests: fileBox, browseButton, formatBox, timeColumnBox,
// timeStandardBox, timeOffsetBox, brightnessColumnBox, brightnessKindBox, filterBox,
// qualityBox, outputStandardBox, targetBox, raBox, decBox, epochBox, periodBox, observerBox,
// fromBox, toBox, previewButton, findPeriodButton, stopSearchButton, notesLabel, previewTable,
// periodogram, foldedCurve, okButton, cancelButton; the event windows' boxes (ui/window_options.h).
// The preview marks the eclipses the windows from the ephemeris would be made about
// (FindEclipses: each one's phase and duration) while those windows are chosen.
#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>
#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "import/ephemeris_search.h"
#include "import/import_light_curve.h"
#include "ui/window_options.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QThread;

namespace kelvara {

class FoldedCurveView;
class PeriodogramView;

class ImportDialog : public QDialog {
  Q_OBJECT

 public:
  ImportDialog(const QString& startDirectory, QWidget* parent);
  // Stops a search under way and waits for its thread.
  ~ImportDialog() override;

  // Takes `path` as the chosen file: detects its format, lists its columns, fills the star's
  // name, coordinates and observer where the file gives them and the boxes are empty, previews.
  void ChooseFile(const QString& path);
  // The same for one star's files, read as one light curve; the first decides the format and
  // the columns.
  void ChooseFiles(const QStringList& paths);
  // The files the import reads: those chosen, or the one typed into the file box since.
  QStringList Files() const;
  // Shows the first rows and the folded light curve of the settings now, or why not.
  void Preview();
  // The settings the boxes hold, or nothing with `problem` set (a box that cannot be read).
  std::optional<ImportSettings> CurrentSettings(std::string& problem) const;

  // Starts the search for the ephemeris on the light curve the boxes describe (the curve read
  // and its times converted here, the search on its own thread); says why where it cannot.
  void FindPeriod();
  // Asks a search under way to stop.
  void StopSearch();
  bool searching() const { return searchThread_ != nullptr; }

  void Ok();
  void Cancel();

  // The event windows the run of the import is to make (the "Event windows" boxes), as read at
  // the last OK; the defaults of an import before.
  const WindowOptions& ChosenWindows() const { return chosenWindows_; }
  WindowOptionsBox* windowOptions() const { return windowOptions_; }
  FoldedCurveView* foldedCurve() const { return foldedCurve_; }

 signals:
  void importChosen(const QStringList& paths, const kelvara::ImportSettings& settings);
  // A message for the user (a box that cannot be read).
  void message(const QString& text);

 private:
  void BuildControls();
  void FillColumns(const LightCurve& curve);
  // The settings of the boxes; the ephemeris boxes may be empty where `ephemerisRequired` is
  // false (a search needs none).
  std::optional<ImportSettings> SettingsOfBoxes(std::string& problem, bool ephemerisRequired) const;
  // A search's result shown: its curves drawn, the boxes filled, or why it found nothing.
  void ShowSearch(const EphemerisSearch& search);
  // Marks on the folded curve the eclipses the windows from the ephemeris would be made about in
  // the previewed table (when those windows are chosen), and says where they lie.
  QString ShowEclipsesOfTheWindows(const ProgramState& state);
  // Whether the ephemeris boxes still hold what the last search filled in.
  bool BoxesHoldTheFoundEphemeris() const;

  QString startDirectory_;
  QStringList files_;  // as chosen; the file box shows them joined by "; "
  QLineEdit* fileBox_ = nullptr;
  QPushButton* browseButton_ = nullptr;
  QComboBox* formatBox_ = nullptr;
  QComboBox* timeColumnBox_ = nullptr;
  QComboBox* timeStandardBox_ = nullptr;
  QLineEdit* timeOffsetBox_ = nullptr;
  QComboBox* brightnessColumnBox_ = nullptr;
  QComboBox* brightnessKindBox_ = nullptr;
  QLineEdit* filterBox_ = nullptr;
  QComboBox* qualityBox_ = nullptr;
  QComboBox* outputStandardBox_ = nullptr;
  QLineEdit* targetBox_ = nullptr;
  QLineEdit* raBox_ = nullptr;
  QLineEdit* decBox_ = nullptr;
  QLineEdit* epochBox_ = nullptr;
  QLineEdit* periodBox_ = nullptr;
  QLineEdit* observerBox_ = nullptr;
  QLineEdit* fromBox_ = nullptr;
  QLineEdit* toBox_ = nullptr;
  QPushButton* previewButton_ = nullptr;
  QPushButton* findPeriodButton_ = nullptr;
  QPushButton* stopSearchButton_ = nullptr;
  QLabel* notesLabel_ = nullptr;
  QTableWidget* previewTable_ = nullptr;
  PeriodogramView* periodogram_ = nullptr;
  FoldedCurveView* foldedCurve_ = nullptr;
  QPushButton* okButton_ = nullptr;
  QPushButton* cancelButton_ = nullptr;
  WindowOptionsBox* windowOptions_ = nullptr;
  WindowOptions chosenWindows_ = DefaultImportWindows();

  // The search under way: its thread, the flag that stops it, where it leaves its result.
  QThread* searchThread_ = nullptr;
  std::shared_ptr<std::atomic<bool>> stopSearch_;
  std::shared_ptr<EphemerisSearch> searchResult_;
  // The last search's ephemeris and the box texts it filled in.
  std::optional<FoundEphemeris> found_;
  QString foundEpochText_, foundPeriodText_;
};

// The light curve folded on the ephemeris: magnitude (fainter downward) against phase, -0.25 to
// 1.25 so that a minimum at phase 0 shows whole; with found eclipses, each shaded over its
// width about its phase.
class FoldedCurveView : public QWidget {
  Q_OBJECT

 public:
  explicit FoldedCurveView(QWidget* parent);
  void SetPoints(std::vector<double> phase, std::vector<double> magnitude);
  int pointCount() const { return static_cast<int>(phase_.size()); }
  // The eclipses to mark (phase and width each); none clears them.
  struct Eclipse {
    double phase = 0.0;
    double width = 0.0;
  };
  void SetEclipses(std::vector<Eclipse> eclipses);
  const std::vector<Eclipse>& eclipses() const { return eclipses_; }
  QSize sizeHint() const override { return {360, 220}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::vector<double> phase_, magnitude_;
  std::vector<Eclipse> eclipses_;
};

// The search's periodogram: its statistic against the trial period (days, on a logarithmic
// axis), the found period marked.
class PeriodogramView : public QWidget {
  Q_OBJECT

 public:
  explicit PeriodogramView(QWidget* parent);
  // `period` descending or ascending, `power` beside it; `found` 0 for none.
  void SetCurve(std::vector<double> period, std::vector<double> power, double found);
  int pointCount() const { return static_cast<int>(period_.size()); }
  double foundPeriod() const { return found_; }
  QSize sizeHint() const override { return {360, 140}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::vector<double> period_, power_;
  double found_ = 0.0;
};

}  // namespace kelvara
