// The "Light Curves" window: the timed events of the last run in a table (one row per
// results-file line, with every method's time, error and bootstrap error in full precision and
// a mark where a result needs a look), and beside it the plot of the selected event. The arrow keys
// move through the events; "Export ..." saves the shown plot as PNG or PDF, "Export All ..." writes
// one PNG per event into a directory.
//
// Modeless and existing once (the main window keeps it); it shows what the program state holds
// when refresh() is called, which the main window does after every run and every load. The
// bootstrap errors that the bands and the checks use are computed there, once per run
// (EnsureBootstrapErrors), so a run made while the window is closed costs nothing extra.
#pragma once

#include <QString>
#include <QWidget>
#include <functional>
#include <vector>

#include "core/program_state.h"
#include "ui/event_plots.h"

class QLabel;
class QPushButton;
class QTableWidget;

namespace kelvara {

class LightCurvePlot;

class LightCurveWindow : public QWidget {
  Q_OBJECT

 public:
  // The window fills in the state's bootstrap errors; it changes nothing else.
  explicit LightCurveWindow(ProgramState& state, QWidget* parent = nullptr);

  // Computes the last run's bootstrap errors if they are not there yet, rebuilds the table from
  // the state and shows the selected event again (the same row number when it still exists,
  // else the first).
  void refresh();

  // Shows event `index` (0-based table row); out-of-range indexes are ignored.
  void selectEvent(int index);
  int currentEventIndex() const;
  const std::vector<EventRef>& events() const { return events_; }

  QTableWidget* table() const { return table_; }
  LightCurvePlot* plot() const { return plot_; }

  // What the buttons do after their file dialogs: false (and nothing shown) on failure.
  bool exportCurrentPlot(const QString& path);
  bool exportAllPlots(const QString& directory, const MessageSink& report);

  // The window's messages (a failed export) are modal boxes titled "Kelvara", with a detail
  // line naming the file; tests set this to receive the texts instead.
  std::function<void(const QString& text, const QString& detail)> messageHook;

 private:
  void fillTable();
  void displayEvent(int index);
  void chooseExportFile();
  void chooseExportDirectory();
  void showMessage(const QString& text, const QString& detail = {});
  QString startDirectory() const;
  QSize exportSize() const;

  ProgramState& state_;
  std::vector<EventRef> events_;
  QTableWidget* table_ = nullptr;
  LightCurvePlot* plot_ = nullptr;
  QPushButton* exportButton_ = nullptr;
  QPushButton* exportAllButton_ = nullptr;
  QLabel* status_ = nullptr;
  QString lastDirectory_;
};

}  // namespace kelvara
