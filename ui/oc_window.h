// The "O-C Diagram" window: the O - C of this run's minima (every method's time, with its
// bootstrap error as the error bar) and of a minima list the user loads, against the cycle number
// or the date; a weighted linear or quadratic ephemeris fitted to the chosen method's times and
// the list (default: the Fourier fit's), shown as a curve and as text that can be copied; points
// left out of the fit by a click (and taken back by another); the residuals from the fit in a
// lower panel; a zoom chosen by a drag across the panels or the wheel ("Full View" shows the
// whole again); the merged list saved as CSV and exported in the fixed columns of printed minima
// tables; the diagram, with the fitted elements, exported as PNG or PDF.
//
// Modeless and existing once (the main window keeps it). It shows what the program state holds
// when refresh() is called: the main window calls it after every run and every new ephemeris,
// and showNewTable() after every load and import, which also takes the new table's star and
// filter into the Star and Filter boxes. The O - C are formed with the state's ephemeris, on the
// table's time standard; a list on another time standard than the table's is refused with a
// message (HJD and BJD differ by up to 70 s). A file is written over only after Yes to the
// question that names what it is (mayReplace).
//
// Controls by object name, for docs/windows.md and the tests: loadListButton, listFileLabel,
// saveListButton, exportTableButton, exportPlotButton, xAxisBox (Cycle / Date), fitMethodBox
// (the three methods), fitModelBox (None / Linear / Quadratic), starBox, filterBox, ocPlot,
// fullViewButton, fitText, copyFitButton.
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
#include "oc/oc_points.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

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
  bool exportPlot(const QString& path);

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
  void chooseListToLoad();
  void chooseListToSave();
  void chooseTableToExport();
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

  QPushButton* loadListButton_ = nullptr;
  QLabel* listFileLabel_ = nullptr;
  QPushButton* saveListButton_ = nullptr;
  QPushButton* exportTableButton_ = nullptr;
  QPushButton* exportPlotButton_ = nullptr;
  QComboBox* xAxisBox_ = nullptr;
  QComboBox* fitMethodBox_ = nullptr;
  QComboBox* fitModelBox_ = nullptr;
  QLineEdit* starBox_ = nullptr;
  QLineEdit* filterBox_ = nullptr;
  OcPlot* plot_ = nullptr;
  QPushButton* fullViewButton_ = nullptr;
  QPlainTextEdit* fitText_ = nullptr;
  QPushButton* copyFitButton_ = nullptr;
};

}  // namespace kelvara
