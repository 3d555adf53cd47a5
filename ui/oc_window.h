// The "O-C Diagram" window: the O - C of this run's minima (every method's time, with its
// bootstrap error as the error bar) and of a minima list the user loads (a list file, or any
// table of columns given in the Columns box), against the cycle number or the date; a fit to the
// chosen method's times and the list (default: the Fourier fit's): a weighted linear or
// quadratic ephemeris, or a model of oc/models (a third body's light time, two bodies, apsidal
// motion), with covariance or sampled (MCMC) errors, shown as a curve and as text that can be
// copied; every model fitted side by side with its BIC in a table ("Compare Models"), a row's
// click choosing it; points left out of the fit by a click (and taken back by another); the
// residuals from the fit in a lower panel; a zoom chosen by a drag across the panels or the
// wheel ("Full View" shows the whole again); the merged list saved as CSV and exported in the
// fixed columns of printed minima tables or as a LaTeX table; the diagram, with the fitted
// elements, exported as PNG or PDF.
//
// A list can be opened without a run: its O - C are formed with the ephemeris typed in the main
// window, on the list's own time standard, or without one with the ephemeris its spacing gives
// (oc/list_ephemeris.h), which the fit text states.
//
// Modeless and existing once (the main window keeps it). It shows what the program state holds
// when refresh() is called: the main window calls it after every run and every new ephemeris,
// and showNewTable() after every load and import, which also takes the new table's star and
// filter into the Star and Filter boxes. The O - C are formed with the state's ephemeris, on the
// table's time standard; a list on another time standard than the table's is refused with a
// message (HJD and BJD differ by up to 70 s). A file is written over only after Yes to the
// question that names what it is (mayReplace).
//
// Controls by object name, for docs/windows.md and the tests: loadListButton, columnsBox,
// listFileLabel, saveListButton, exportTableButton, exportLatexButton, exportPlotButton, xAxisBox
// (Cycle / Date), fitMethodBox (the three methods), fitModelBox (None, then the models in the
// order of oc/models' list: Linear, Quadratic, ...), errorsBox (MCMC / Covariance),
// binaryMassBox, starBox, filterBox, ocPlot, fullViewButton, fitText, copyFitButton,
// compareButton, modelTable.
#pragma once

#include <QString>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "core/program_state.h"
#include "io/minima_list.h"
#include "oc/models/fit_options.h"
#include "oc/models/minimum.h"
#include "oc/models/model_catalog.h"
#include "oc/models/model_fit.h"
#include "oc/oc_points.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;

namespace kelvara {

class OcPlot;

class OcWindow : public QWidget {
  Q_OBJECT

 public:
  // The window fills in the state's bootstrap errors; it changes nothing else of it.
  explicit OcWindow(ProgramState& state, QWidget* parent = nullptr);

  // Rebuilds the diagram and the fit from the state, the loaded list and the choices shown.
  void refresh();
  // After a load or an import: the Star and Filter boxes take the new table's, the whole
  // diagram is shown, then refresh().
  void showNewTable();

  // What the buttons do after their file dialogs; false after a message on failure.
  bool loadMinimaList(const QString& path);
  bool saveMinimaList(const QString& path);
  bool exportMinimaTable(const QString& path);
  bool exportLatexTable(const QString& path);
  bool exportPlot(const QString& path);

  // Fits every model to the points the fit takes (covariance errors: BIC needs only the best
  // fits) and fills the table, the lowest BIC marked (what Compare Models does).
  void compareModels();

  // Leaves point `index` of the diagram out of the fit, or takes it back (what a click does).
  void togglePoint(int index);
  // Shows part of the diagram (a drag or the wheel), or the whole ("Full View").
  void setZoom(const OcZoom& zoom);
  void showFullView();

  // The loaded minima list's file, as chosen (empty when none is loaded).
  QString listFile() const { return listFile_; }

  OcPlot* plot() const { return plot_; }
  QString fitText() const;
  // The minima a saved list or an exported table holds: this run's times by the fit's method and
  // the loaded list's minima.
  std::vector<TimedMinimum> listedMinima() const;

  // The window's messages are modal boxes titled "Kelvara"; tests set this to receive the texts.
  std::function<void(const QString&)> messageHook;
  // Asked before a file is written over: true to go ahead. The main window answers with its
  // question that names what the file is; without it the window asks about its list alone.
  std::function<bool(const std::filesystem::path&)> mayReplace;

 private:
  // A point is known across refreshes by where it came from and its time.
  using PointKey = std::tuple<bool, std::string, std::string, double, int>;
  static PointKey KeyOf(const TimedMinimum& minimum);

  void buildControls();
  TimingMethod fitMethod() const;
  // The model chosen in the Fit box, or nothing for None.
  std::optional<oc::OcModel> fitModel() const;
  oc::OcFitOptions fitOptions() const;
  // The fit of `model` to `list`, from the last fit when it was of the same list and choices.
  const oc::OcFitOutcome& modelFitOf(const oc::MinimaList& list, oc::OcModel model,
                                     const oc::OcFitOptions& options);
  // The ephemeris the diagram's O - C are formed with (with the note of a counted one), or a
  // message for the empty diagram.
  std::optional<Ephemeris> diagramEphemeris(QString& note, QString& problem) const;
  void chooseListToLoad();
  void chooseListToSave();
  void chooseTableToExport();
  void chooseLatexToExport();
  void choosePlotToExport();
  void showMessage(const QString& text);
  bool mayWrite(const QString& path);
  QString startDirectory() const;

  ProgramState& state_;
  std::vector<TimedMinimum> list_;
  QString listFile_;
  std::set<PointKey> excluded_;
  std::optional<OcZoom> zoom_;
  QString lastDirectory_;
  struct CachedFit {
    oc::MinimaList list;
    oc::OcModel model;
    oc::OcFitOptions options;
    oc::OcFitOutcome outcome;
  };
  std::optional<CachedFit> lastFit_;

  QPushButton* loadListButton_ = nullptr;
  QLineEdit* columnsBox_ = nullptr;
  QLabel* listFileLabel_ = nullptr;
  QPushButton* saveListButton_ = nullptr;
  QPushButton* exportTableButton_ = nullptr;
  QPushButton* exportLatexButton_ = nullptr;
  QPushButton* exportPlotButton_ = nullptr;
  QComboBox* xAxisBox_ = nullptr;
  QComboBox* fitMethodBox_ = nullptr;
  QComboBox* fitModelBox_ = nullptr;
  QComboBox* errorsBox_ = nullptr;
  QLineEdit* binaryMassBox_ = nullptr;
  QLineEdit* starBox_ = nullptr;
  QLineEdit* filterBox_ = nullptr;
  OcPlot* plot_ = nullptr;
  QPushButton* fullViewButton_ = nullptr;
  QPlainTextEdit* fitText_ = nullptr;
  QPushButton* copyFitButton_ = nullptr;
  QPushButton* compareButton_ = nullptr;
  QTableWidget* modelTable_ = nullptr;
};

}  // namespace kelvara
