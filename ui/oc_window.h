// The "O-C Diagram" window: the O - C of this run's minima (every method's time, with its
// bootstrap error as the error bar) and of a minima list the user loads, against the cycle number
// or the date; a weighted linear or quadratic ephemeris fitted to the chosen method's times and
// the list (default: the Fourier fit's), shown as a curve and as text that can be copied; points
// left out of the fit by a click (and taken back by another); the merged list saved as CSV and
// exported in the fixed columns of printed minima tables; the diagram exported as PNG or PDF.
//
// Modeless and existing once (the main window keeps it). It shows what the program state holds
// when refresh() is called: the main window calls it after every run, every load and every new
// ephemeris. The O - C are formed with the state's ephemeris; a list on another time standard
// than the table's is refused with a message (HJD and BJD differ by up to 70 s).
//
// Controls by object name, for docs/windows.md and the tests: loadListButton, listFileLabel,
// saveListButton, exportTableButton, exportPlotButton, xAxisBox (Cycle / Date), fitMethodBox
// (the three methods), fitModelBox (None / Linear / Quadratic), starBox, filterBox, ocPlot,
// fitText, copyFitButton.
#pragma once

#include <QString>
#include <QWidget>
#include <functional>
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

  // What the buttons do after their file dialogs; false after a message on failure.
  bool loadMinimaList(const QString& path);
  bool saveMinimaList(const QString& path);
  bool exportMinimaTable(const QString& path);
  bool exportPlot(const QString& path);

  // Leaves point `index` of the diagram out of the fit, or takes it back (what a click does).
  void togglePoint(int index);

  OcPlot* plot() const { return plot_; }
  QString fitText() const;
  // The minima a saved list or an exported table holds: this run's times by the fit's method and
  // the loaded list's minima.
  std::vector<TimedMinimum> listedMinima() const;

  // The window's messages are modal boxes titled "Kelvara"; tests set this to receive the texts.
  std::function<void(const QString&)> messageHook;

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
  QString startDirectory() const;

  ProgramState& state_;
  std::vector<TimedMinimum> list_;
  QString listFile_;
  std::set<PointKey> excluded_;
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
  QPlainTextEdit* fitText_ = nullptr;
  QPushButton* copyFitButton_ = nullptr;
};

}  // namespace kelvara
