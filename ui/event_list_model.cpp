/*
 * Presents the timed events as a table, one row each, with identifying columns first and then
 * three columns per timing method. Reset gathers the events, methods, flags and sectors from the
 * program state; ApplyFilter picks the rows that pass, and the view's queries work on that
 * selection. Cell texts and tool tips are built from the state on request, so Reset must run again
 * when the results change, or rows and flags stay those of the earlier run. A new filter needs
 * only SetFilter, which reuses what Reset gathered.
 */
#include "ui/event_list_model.h"

#include <QBrush>
#include <QColor>
#include <algorithm>
#include <string_view>

#include "core/event_edit.h"

namespace kelvara {
namespace {

const QColor CheckRowColour(255, 236, 196);

QString Qs(const std::string& text) {
  return QString::fromStdString(text);
}

// The size is passed along because a string_view need not end in a null character.
QString Qs(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

EventListModel::EventListModel(const ProgramState& state, QObject* parent)
    : QAbstractTableModel(parent), state_(state) {}

// Rebuilds everything taken from the state but keeps the current filter, which ApplyFilter applies
// to the new events before the view is told to read again.
void EventListModel::Reset() {
  beginResetModel();
  events_ = TimedEvents(state_);
  methods_ = MethodsRun(state_);
  headers_ = {QStringLiteral("Night"), QStringLiteral("Observer"), QStringLiteral("MonthDay"),
              QStringLiteral("Type"), QStringLiteral("Check")};
  // CellText and CellToolTip find a column's meaning from its remainder by 3, so these three
  // headings must keep this order.
  for (TimingMethod m : methods_) {
    headers_ << MethodName(m) + QStringLiteral(" time")
             << MethodName(m) + QStringLiteral(" classic error")
             << MethodName(m) + QStringLiteral(" bootstrap error");
  }
  // Both lists run parallel to events_. The flags must start empty because the loop below only
  // adds to them.
  flags_.assign(events_.size(), EventFlags{});
  eventSector_.assign(events_.size(), 0);
  sectors_.clear();
  const bool imported = state_.source == ObservationSource::LightCurve;
  for (std::size_t i = 0; i < events_.size(); ++i) {
    const EventRef event = events_[i];
    // The flags of the methods are merged, so one flagged method is enough to mark the whole
    // event.
    for (TimingMethod m : methods_) {
      const EventFlags flags = EventFlagsOf(state_, event.eventType, event.number, m);
      for (EventFlag flag : AllEventFlags) {
        if (flags.Has(flag)) flags_[i].Add(flag);
      }
    }
    if (imported) {
      const EventRowSpan window = EventWindowRows(state_, event.eventType, event.number);
      // The sector of the window's first row stands for the event; without an imported light curve
      // it stays 0.
      eventSector_[i] = state_.observations.sector[window.first];
      sectors_.push_back(eventSector_[i]);
    }
  }
  // std::unique drops only neighbouring duplicates, hence the sort: 5, 3, 5 becomes 3, 5, 5 and
  // then 3, 5.
  std::sort(sectors_.begin(), sectors_.end());
  sectors_.erase(std::unique(sectors_.begin(), sectors_.end()), sectors_.end());
  ApplyFilter();
  endResetModel();
}

void EventListModel::SetFilter(const EventFilter& filter) {
  beginResetModel();
  filter_ = filter;
  ApplyFilter();
  endResetModel();
}

// The conditions must all hold together; an event type of 0 and an unset flag or sector let every
// event through.
bool EventListModel::Passes(std::size_t i) const {
  if (filter_.eventType != 0 && events_[i].eventType != filter_.eventType) return false;
  if (filter_.flagged && flags_[i].Empty()) return false;
  if (filter_.flag && !flags_[i].Has(*filter_.flag)) return false;
  if (filter_.sector && eventSector_[i] != *filter_.sector) return false;
  return true;
}

void EventListModel::ApplyFilter() {
  shown_.clear();
  shownIndex_.clear();
  for (std::size_t i = 0; i < events_.size(); ++i) {
    if (!Passes(i)) continue;
    shown_.push_back(events_[i]);
    // Keeps the way back from a row to its place in events_ and flags_: with events 0 and 1
    // filtered out, row 0 maps to 2.
    shownIndex_.push_back(i);
  }
}

int EventListModel::RowOf(EventRef event) const {
  // The shown events keep results-file order: EventType, then window number.
  const auto before = [](EventRef a, EventRef b) {
    return a.eventType != b.eventType ? a.eventType < b.eventType : a.number < b.number;
  };
  // lower_bound gives the first event not before the wanted one, which may be a different event or
  // the end; a filtered-out event therefore yields -1.
  const auto found = std::lower_bound(shown_.begin(), shown_.end(), event, before);
  return found != shown_.end() && *found == event ? static_cast<int>(found - shown_.begin()) : -1;
}

int EventListModel::rowCount(const QModelIndex& parent) const {
  // A table's cells have no children, so a valid parent has no rows.
  return parent.isValid() ? 0 : static_cast<int>(shown_.size());
}

int EventListModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(headers_.size());
}

QVariant EventListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  if (section < 0 || section >= headers_.size()) return {};
  return headers_[section];
}

QString EventListModel::CellText(EventRef event, int column) const {
  const int e = event.eventType, n = event.number;
  switch (column) {
    case 0:
      return Qs(state_.results.nightId[e][n]);
    case 1:
      return Qs(state_.results.observerId[e][n]);
    case 2:
      return Qs(state_.results.monthDayId[e][n]);
    case 3:
      return Qs(state_.eventLabels[e]);
    case CheckColumn:
      return EventCheckText(state_, event);
    default:
      break;
  }
  // Past the identifying columns, k / 3 picks the method and k % 3 its figure: k = 4 is the second
  // method's classic error.
  const int k = column - IdentificationColumns;
  const TimingMethod m = methods_[static_cast<std::size_t>(k / 3)];
  switch (k % 3) {
    case 0:
      return Qs(FullPrecisionText(state_.results.time[m][e][n]));
    case 1: {
      // The classic error: days for Kwee and Fourier; the sliding-integrations figure is in
      // magnitude times day, not a time, so it has no seconds.
      const double error = state_.results.error[m][e][n];
      return MethodEntry(m).errorInDays ? ErrorInDaysText(error)
                                        : TwoDigitText(error) + QStringLiteral(" mag\u00b7d");
    }
    default: {
      const std::optional<double> bootstrap = EventBootstrapError(state_, event, m);
      // Without a bootstrap error the cell stays blank; the tool tip says so instead.
      return bootstrap ? ErrorInDaysText(*bootstrap) : QString();
    }
  }
}

QString EventListModel::CellToolTip(EventRef event, int column) const {
  const int e = event.eventType, n = event.number;
  // This test comes first because the check column is itself one of the identifying columns, which
  // otherwise get no tool tip.
  if (column == CheckColumn) return EventCheckToolTip(state_, event);
  if (column < IdentificationColumns) return {};
  const int k = column - IdentificationColumns;
  const TimingMethod m = methods_[static_cast<std::size_t>(k / 3)];
  switch (k % 3) {
    case 0:
      return TimeScaleLabel(state_.timeStandard) + QStringLiteral(" ") +
             Qs(FullHjdText(state_.results.time[m][e][n]));
    case 1: {
      const QString full = Qs(FullPrecisionText(state_.results.error[m][e][n]));
      return MethodEntry(m).errorInDays
                 ? QStringLiteral("classic error ") + full + QStringLiteral(" days")
                 : QStringLiteral("classic error ") + full +
                       QStringLiteral(" magnitude times day (not a time)");
    }
    default:
      break;
  }
  // Only the bootstrap column gets here, as the other two have returned.
  const std::optional<double> bootstrap = EventBootstrapError(state_, event, m);
  const EventDetails& details = state_.eventDetails[e][n];
  QString tip;
  if (bootstrap) {
    tip = QStringLiteral("bootstrap error ") + Qs(FullPrecisionText(*bootstrap)) +
          QStringLiteral(" days");
  } else {
    const std::string_view reason = NoBootstrapReasonText(details.noBootstrapReason[m]);
    tip = QStringLiteral("no bootstrap error could be formed");
    // The reason is added only when the state has bootstrap errors and the reason has a text;
    // otherwise the plain statement stands alone.
    if (state_.haveBootstrapErrors && !reason.empty()) tip += QStringLiteral(": ") + Qs(reason);
  }
  if (state_.haveBootstrapErrors && details.haveNoise) {
    tip +=
        QStringLiteral("; noise of the window %1 mag").arg(QString::number(details.noise, 'g', 3));
  }
  return tip;
}

QVariant EventListModel::data(const QModelIndex& index, int role) const {
  // isValid already rules out negative rows and columns, so only the upper bounds are left to
  // check.
  if (!index.isValid() || index.row() >= static_cast<int>(shown_.size()) ||
      index.column() >= headers_.size()) {
    return {};
  }
  const EventRef event = shown_[static_cast<std::size_t>(index.row())];
  switch (role) {
    case Qt::DisplayRole:
      return CellText(event, index.column());
    case Qt::ToolTipRole:
      return CellToolTip(event, index.column());
    case Qt::TextAlignmentRole:
      return index.column() >= IdentificationColumns ? QVariant(Qt::AlignRight | Qt::AlignVCenter)
                                                     : QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    case Qt::BackgroundRole:
      // A row with a check, which its flags make.
      if (!flags_[shownIndex_[static_cast<std::size_t>(index.row())]].Empty()) {
        return QBrush(CheckRowColour);
      }
      return {};
    default:
      return {};
  }
}

}  // namespace kelvara
