// The light-curve view's list of the last run's events, as a table model: one row per event
// shown (results-file order), the identification columns (Night, Observer, MonthDay, Type, the
// Check of its flags) and each method's time in full precision, its classic error and its
// bootstrap error; the full figures in the tooltips, a flagged event's row tinted. The cells are
// made when the view asks for them, so a run of thousands of events costs the list nothing until
// its rows are seen.
//
// The list filters by EventType, by flag (any, or one named flag of any method's time) and by
// sector (an imported light curve's sector, quarter or campaign of the window's first row).
#pragma once

#include <QAbstractTableModel>
#include <QStringList>
#include <optional>
#include <vector>

#include "core/event_flags.h"
#include "core/program_state.h"
#include "plots/event_plots.h"

namespace kelvara {

// Which events the list shows; the defaults show every one.
struct EventFilter {
  int eventType = 0;  // 0: both minima, else that EventType
  // Only flagged events (any flag of any method) ...
  bool flagged = false;
  // ... or only those of which a method's time has this flag.
  std::optional<EventFlag> flag;
  std::optional<int> sector;  // only events whose window begins in this sector
};

class EventListModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  // The state's events are read at Reset; the model changes nothing in it.
  explicit EventListModel(const ProgramState& state, QObject* parent = nullptr);

  // The last run's events afresh (after a run, a load or a hand edit), the filter kept.
  void Reset();
  void SetFilter(const EventFilter& filter);
  const EventFilter& filter() const { return filter_; }

  // Every event of the run, and those the filter lets through (row r shows shown()[r]).
  const std::vector<EventRef>& events() const { return events_; }
  const std::vector<EventRef>& shown() const { return shown_; }
  // The row of `event`, or -1 where it is not shown.
  int RowOf(EventRef event) const;
  // The sectors the run's windows begin in, ascending (empty for a data file).
  const std::vector<int>& sectors() const { return sectors_; }
  // The flags any method's time of the event has (one flag set for all methods).
  EventFlags FlagsOf(std::size_t eventIndex) const { return flags_[eventIndex]; }

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  // The columns before the methods': Night, Observer, MonthDay, Type, Check.
  static constexpr int IdentificationColumns = 5;
  static constexpr int CheckColumn = 4;

 private:
  void ApplyFilter();
  bool Passes(std::size_t eventIndex) const;
  QString CellText(EventRef event, int column) const;
  QString CellToolTip(EventRef event, int column) const;

  const ProgramState& state_;
  std::vector<EventRef> events_;
  std::vector<EventFlags> flags_;  // [event index]
  std::vector<int> eventSector_;   // [event index]
  std::vector<int> sectors_;
  std::vector<EventRef> shown_;
  std::vector<std::size_t> shownIndex_;  // [row]: its event's index in events_
  std::vector<TimingMethod> methods_;
  QStringList headers_;
  EventFilter filter_;
};

}  // namespace kelvara
