/*
 * Draws a whole light curve as one column of ink per pixel, with event windows behind it, and
 * turns clicks into event indices. SetCurve comes first: it stores the state pointer, works out
 * the time and magnitude ranges that painting scales by, and hands over to SetEvents, which looks
 * up each window's times through that pointer. Painting rebuilds the columns when the plot width
 * or the curve has changed. Indices into the window list are shared by SetCurrent, NearestEvent
 * and the click signal, so the list must keep the order of the events passed in.
 */
#include "ui/overview_strip.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "core/event_edit.h"

namespace kelvara {
namespace {

constexpr int kMargin = 4;
// The magnitude range drawn leaves out this part of the rows at each end, so that a few
// outliers (a cosmic ray, a momentum dump) do not flatten the curve.
constexpr double kClippedFraction = 0.001;
// The range is judged on at most this many rows, evenly spaced through the table.
constexpr int kRangeSample = 200000;

}  // namespace

std::vector<ColumnRange> DecimateToColumns(std::span<const double> time,
                                           std::span<const double> value, double from, double to,
                                           int columns) {
  std::vector<ColumnRange> out(static_cast<std::size_t>(std::max(columns, 0)));
  // The negated test also catches a NaN bound; the caller still gets `columns` unfilled entries.
  if (columns < 1 || !(to > from)) return out;
  const double perDay = columns / (to - from);
  const std::size_t n = std::min(time.size(), value.size());
  for (std::size_t i = 0; i < n; ++i) {
    const double t = time[i], v = value[i];
    // Written as a negated range test so that a NaN time is skipped too, before the cast to int
    // below.
    if (!(t >= from && t <= to) || !std::isfinite(v)) continue;
    // With 5 columns over times 0 to 10, perDay is 0.5: time 3 goes to column 1, and time 10 gives
    // 5, which is pulled back to 4.
    const int c = std::min(static_cast<int>((t - from) * perDay), columns - 1);
    ColumnRange& column = out[static_cast<std::size_t>(c)];
    if (!column.filled) {
      column = {v, v, true};
    } else {
      column.least = std::min(column.least, v);
      column.greatest = std::max(column.greatest, v);
    }
  }
  return out;
}

OverviewStrip::OverviewStrip(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("overviewStrip"));
  setToolTip(
      QStringLiteral("The whole light curve with the listed events' windows; click to "
                     "show the nearest event"));
}

void OverviewStrip::SetCurve(const ProgramState& state, const std::vector<EventRef>& events) {
  state_ = &state;
  const ObservationTable& obs = state.observations;
  columns_.clear();
  // No real width equals -1, so the next paint must rebuild the columns even if the widget's size
  // is the same.
  columnsWidth_ = -1;
  if (obs.rowCount > 0) {
    // Rows are numbered from 1, so the span starts at element 1.
    const std::span<const double> hjd(&obs.hjd[1], static_cast<std::size_t>(obs.rowCount));
    const auto [first, last] = std::minmax_element(hjd.begin(), hjd.end());
    from_ = *first;
    // A curve with a single time gets a range of 1, which keeps the later divisions by to_ - from_
    // away from zero.
    to_ = *last > *first ? *last : *first + 1.0;
    // The magnitude range from an even sample of the rows.
    std::vector<double> sample;
    const int step = std::max(1, obs.rowCount / kRangeSample);
    for (int r = 1; r <= obs.rowCount; r += step) {
      if (std::isfinite(obs.vMinusC[r])) sample.push_back(obs.vMinusC[r]);
    }
    if (!sample.empty()) {
      // Picks the value at a given rank without a full sort. For 5000 samples the two calls take
      // ranks 4 and 4994, counted from 0. Each call reorders the sample, which does not affect the
      // next one.
      const auto at = [&](double fraction) {
        const auto k =
            static_cast<std::ptrdiff_t>(fraction * static_cast<double>(sample.size() - 1));
        std::nth_element(sample.begin(), sample.begin() + k, sample.end());
        return sample[static_cast<std::size_t>(k)];
      };
      bright_ = at(kClippedFraction);
      faint_ = at(1.0 - kClippedFraction);
      if (!(faint_ > bright_)) faint_ = bright_ + 1.0;
      // A little room above and below, so that the light outside the eclipses is not drawn on
      // the frame.
      const double pad = 0.08 * (faint_ - bright_);
      bright_ -= pad;
      faint_ += pad;
    }
  }
  SetEvents(events);
}

void OverviewStrip::SetEvents(const std::vector<EventRef>& events) {
  windows_.clear();
  current_ = -1;
  if (state_ != nullptr) {
    windows_.reserve(events.size());
    for (const EventRef& event : events) {
      const EventRowSpan rows = EventWindowRows(*state_, event.eventType, event.number);
      if (rows.first < 1 || rows.last < rows.first) {
        // An event without rows still takes a slot, so that later windows keep the index of their
        // event in the caller's list.
        windows_.push_back({0.0, 0.0, event.eventType});
        continue;
      }
      windows_.push_back({state_->observations.hjd[rows.first], state_->observations.hjd[rows.last],
                          event.eventType});
    }
  }
  update();
}

void OverviewStrip::SetCurrent(int index) {
  // An index out of range becomes -1, which lets paintEvent index windows_ after checking only the
  // sign.
  current_ = index >= 0 && index < static_cast<int>(windows_.size()) ? index : -1;
  update();
}

QRect OverviewStrip::PlotArea() const {
  return rect().adjusted(kMargin, kMargin, -kMargin, -kMargin);
}

double OverviewStrip::TimeAt(int x) const {
  const QRect area = PlotArea();
  return from_ + (to_ - from_) * (x - area.left()) / std::max(1, area.width());
}

int OverviewStrip::NearestEvent(double hjd) const {
  int best = -1;
  double bestDistance = 0.0;
  for (int i = 0; i < static_cast<int>(windows_.size()); ++i) {
    const Window& w = windows_[static_cast<std::size_t>(i)];
    // The distance is zero inside a window. On a tie the earlier event wins, because only a
    // strictly smaller distance replaces the best.
    const double distance = hjd < w.from ? w.from - hjd : hjd > w.to ? hjd - w.to : 0.0;
    if (best < 0 || distance < bestDistance) {
      best = i;
      bestDistance = distance;
    }
  }
  return best;
}

void OverviewStrip::Decimate(int width) {
  if (width == columnsWidth_) return;
  columnsWidth_ = width;
  columns_.clear();
  if (state_ == nullptr || state_->observations.rowCount < 1) return;
  const ObservationTable& obs = state_->observations;
  const auto rows = static_cast<std::size_t>(obs.rowCount);
  columns_ = DecimateToColumns({&obs.hjd[1], rows}, {&obs.vMinusC[1], rows}, from_, to_, width);
}

void OverviewStrip::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Qt::white);
  const QRect area = PlotArea();
  painter.setPen(QColor(160, 160, 160));
  painter.drawRect(area.adjusted(0, 0, -1, -1));
  if (state_ == nullptr || state_->observations.rowCount < 1 || area.width() < 1) return;
  Decimate(area.width());
  const auto xOf = [&](double t) {
    // The inverse of TimeAt, so a click lands on the time drawn under it.
    return area.left() + (t - from_) / (to_ - from_) * area.width();
  };
  const auto yOf = [&](double mag) {
    const double y = area.top() + (mag - bright_) / (faint_ - bright_) * area.height();
    // Magnitudes beyond the clipped range are drawn at the plot's edge.
    return std::clamp(y, double(area.top()), double(area.bottom()));
  };
  // The windows first, under the curve.
  const QColor primary(60, 110, 220, 110), secondary(40, 160, 70, 90);
  for (const Window& w : windows_) {
    const double left = xOf(w.from);
    // A window narrower than a pixel is widened to one so that it stays visible.
    const double span = std::max(1.0, xOf(w.to) - left);
    painter.fillRect(QRectF(left, area.top(), span, area.height()),
                     w.eventType == 1 ? primary : secondary);
  }
  painter.setPen(QColor(30, 30, 30));
  for (int c = 0; c < static_cast<int>(columns_.size()); ++c) {
    const ColumnRange& column = columns_[static_cast<std::size_t>(c)];
    if (!column.filled) continue;
    const int x = area.left() + c;
    painter.drawLine(QPointF(x + 0.5, yOf(column.least)), QPointF(x + 0.5, yOf(column.greatest)));
  }
  if (current_ >= 0) {
    const Window& w = windows_[static_cast<std::size_t>(current_)];
    const double left = xOf(w.from);
    painter.setPen(QPen(QColor(220, 30, 30), 2));
    painter.drawRect(
        QRectF(left - 2, area.top() + 1, std::max(1.0, xOf(w.to) - left) + 4, area.height() - 2));
  }
}

void OverviewStrip::mousePressEvent(QMouseEvent* event) {
  // Only the horizontal position counts. The selection is not changed here; the outline moves when
  // SetCurrent is called.
  const int index = NearestEvent(TimeAt(static_cast<int>(event->position().x())));
  if (index >= 0) emit eventClicked(index);
}

}  // namespace kelvara
