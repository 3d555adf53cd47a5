// The light-curve view's overview strip: the whole light curve in one line across the window
// (magnitude, fainter downward, against time), with the windows of the events the list shows
// marked (primary minima blue, secondary green, the selected event outlined in red). A click
// selects the event whose window is nearest.
//
// A curve of millions of rows is drawn decimated: each pixel column shows the range (least to
// greatest magnitude) of the rows whose times fall in it, one line per column, never a point per
// row; the ranges are made once per width and light curve, in one pass over the rows.
#pragma once

#include <QWidget>
#include <span>
#include <vector>

#include "core/program_state.h"
#include "plots/event_plots.h"

namespace kelvara {

// The magnitudes of the rows whose times fall in one pixel column.
struct ColumnRange {
  double least = 0.0;
  double greatest = 0.0;
  bool filled = false;  // no row falls in the column: nothing is drawn there
};

// Rows (time[i], value[i]) into `columns` equal columns of time from `from` to `to` (a row at
// `to` in the last one; rows outside, or with a value that is not finite, left out): each column's
// least and greatest value. The rows may come in any order.
std::vector<ColumnRange> DecimateToColumns(std::span<const double> time,
                                           std::span<const double> value, double from, double to,
                                           int columns);

class OverviewStrip : public QWidget {
  Q_OBJECT

 public:
  explicit OverviewStrip(QWidget* parent = nullptr);

  // The state's whole light curve (its rows' hjd and magnitude) and the windows of `events`,
  // which the strip keeps a copy of; the state must outlive the strip or the next call.
  void SetCurve(const ProgramState& state, const std::vector<EventRef>& events);
  // The events marked (the list's, filtered), the selected one (an index into them, -1: none).
  void SetEvents(const std::vector<EventRef>& events);
  void SetCurrent(int index);

  // What the last paint drew: the columns (one per pixel of the plot's width), and how many.
  const std::vector<ColumnRange>& columns() const { return columns_; }
  int markedWindows() const { return static_cast<int>(windows_.size()); }
  // The event whose window is nearest to time `hjd` (-1 with none).
  int NearestEvent(double hjd) const;
  // The time at pixel x of the widget.
  double TimeAt(int x) const;

  QSize sizeHint() const override { return {1000, 90}; }
  QSize minimumSizeHint() const override { return {200, 60}; }

 signals:
  void eventClicked(int index);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  struct Window {
    double from = 0.0, to = 0.0;  // hjd of its first and last row
    int eventType = 1;
  };
  QRect PlotArea() const;
  void Decimate(int width);

  const ProgramState* state_ = nullptr;
  double from_ = 0.0, to_ = 1.0;       // the curve's time range (hjd)
  double faint_ = 1.0, bright_ = 0.0;  // the magnitude range drawn
  std::vector<Window> windows_;
  int current_ = -1;
  std::vector<ColumnRange> columns_;
  int columnsWidth_ = -1;  // the width the columns were made for
};

}  // namespace kelvara
