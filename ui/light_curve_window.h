// The "Light Curves" window: the timed events of the last run in a list (one row per
// results-file line: the identification columns, which stay in view, a mark where a result needs
// a look, and each method's time in full precision, its classic error and its bootstrap error,
// each to two significant digits in days and in seconds, the full figures in the tooltips;
// ui/event_list_model.h), and beside it the plot of the selected event, with the local baseline
// of the window where one was taken out. Above the list three boxes filter it by EventType, by
// flag and by sector; below, the overview strip draws the whole light curve with the listed
// events' windows (ui/overview_strip.h), a click there showing the nearest. The arrow keys,
// "Previous" and "Next" (the keys P and N) move through the listed events; "Export ..."
// saves the shown plot as PNG, PDF or SVG at the size chosen beside it, "Export All ..." writes
// one PNG of that size per event into a directory.
//
// A minimum is re-timed by hand on the plot: a drag across it sets the window's first and last
// observation (those of the night between the two times), a click on an observation leaves it
// out or takes it back; the event is timed again (core/event_edit.h) and "Reset Window" gives it
// its detected window back.
//
// Modeless and existing once (the main window keeps it); it shows what the program state holds
// when refresh() is called, which the main window does after every run and every load. The
// bootstrap errors that the bands and the checks use are computed there, once per run
// (EnsureBootstrapErrors), so a run made while the window is closed costs nothing extra; for a
// run of a thousand events or more (an imported light curve's), just after the window has
// painted the list, the strip and the plot without them, the status line saying so meanwhile.
#pragma once

#include <QString>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <vector>

#include "core/program_state.h"
#include "plots/event_plots.h"
#include "ui/event_list_model.h"

class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QTableView;

namespace kelvara {

class EventListModel;
class FrozenColumns;
class LightCurvePlot;
class OverviewStrip;

class LightCurveWindow : public QWidget {
  Q_OBJECT

 public:
  // A run of this many events or more has its bootstrap errors computed after the window shows.
  static constexpr std::size_t DeferredBootstrapEvents = 1000;

  // The window fills in the state's bootstrap errors; it changes nothing else. Tests lower
  // `bootstrapLaterFrom` to see a small run's bootstrap deferred.
  explicit LightCurveWindow(ProgramState& state, QWidget* parent = nullptr,
                            std::size_t bootstrapLaterFrom = DeferredBootstrapEvents);

  // Computes the last run's bootstrap errors if they are not there yet, rebuilds the table from
  // the state and shows the selected event again (the same row number when it still exists,
  // else the first).
  void refresh();

  // Shows event `index` (0-based row of the list as filtered); out-of-range indexes are ignored.
  void selectEvent(int index);
  int currentEventIndex() const;
  // The events the list shows, in its order (all of the last run's while no filter is set).
  const std::vector<EventRef>& events() const;
  // The list's filter: the boxes are set to it and the list follows (the selected event stays
  // selected where it passes, else the first listed is).
  void setFilter(const EventFilter& filter);
  const EventFilter& filter() const;

  QTableView* table() const { return table_; }
  EventListModel* model() const { return model_; }
  LightCurvePlot* plot() const { return plot_; }
  OverviewStrip* overview() const { return overview_; }

  // What the buttons do after their file dialogs: false (and nothing shown) on failure.
  bool exportCurrentPlot(const QString& path);
  // "Export ..." once the name is chosen: a file there is replaced only after Yes to the
  // question that names it (mayReplace); the outcome shows in the status line or a message.
  void saveCurrentPlotAs(const QString& path);
  bool exportAllPlots(const QString& directory, const MessageSink& report);
  // The size the exports are drawn at (the two boxes beside the buttons).
  QSize exportSize() const;
  void setExportSize(QSize size);

  // The hand edits of the shown event, as the plot's drag and click make them: the window from
  // the first to the last observation of the night between times `from` and `to` (days since the
  // base day), the observation of table row `row` left out or taken back, and the detected window
  // again. Each times the event again and shows the outcome; a window that cannot be timed is
  // refused with a message.
  void chooseRange(double from, double to);
  void toggleObservation(int row);
  void resetWindow();

  // The window's messages (a failed export) are modal boxes titled "Kelvara", with a detail
  // line naming the file; tests set this to receive the texts instead.
  std::function<void(const QString& text, const QString& detail)> messageHook;
  // Asked before a file is written over: true to go ahead. The main window answers with its
  // question that names what the file is; without it the window asks whether to replace it.
  std::function<bool(const std::filesystem::path&)> mayReplace;

 private:
  void fillTable();
  // The bootstrap errors of a large run, computed once the window has been shown.
  void computeDeferredBootstrap();
  // The sector box's entries for the run's sectors (none for a data file).
  void fillSectorBox();
  // The filter of the boxes into the list.
  void applyFilterBoxes();
  void displayEvent(int index);
  void chooseExportFile();
  void chooseExportDirectory();
  void showMessage(const QString& text, const QString& detail = {});
  QString startDirectory() const;
  void retime(int first, int last, std::vector<int> leftOut);
  MessageSink OnceEachSink();

  ProgramState& state_;
  EventListModel* model_ = nullptr;
  QTableView* table_ = nullptr;
  QComboBox* typeFilter_ = nullptr;    // "typeFilter"
  QComboBox* flagFilter_ = nullptr;    // "flagFilter"
  QComboBox* sectorFilter_ = nullptr;  // "sectorFilter"
  QLabel* eventCount_ = nullptr;       // "eventCount": "12 of 3600 events"
  QPushButton* previousButton_ = nullptr;
  QPushButton* nextButton_ = nullptr;
  OverviewStrip* overview_ = nullptr;
  bool settingFilter_ = false;     // the boxes are being set from a filter
  bool bootstrapPending_ = false;  // a large run's bootstrap is to be computed
  std::size_t bootstrapLaterFrom_ = DeferredBootstrapEvents;
  LightCurvePlot* plot_ = nullptr;
  QPushButton* exportButton_ = nullptr;
  QPushButton* exportAllButton_ = nullptr;
  QPushButton* resetButton_ = nullptr;  // "Reset Window"
  QSpinBox* exportWidth_ = nullptr;
  QSpinBox* exportHeight_ = nullptr;
  FrozenColumns* frozen_ = nullptr;
  QLabel* status_ = nullptr;
  QString lastDirectory_;
};

}  // namespace kelvara
