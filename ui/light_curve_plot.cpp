/*
 * Lays out and paints the plot of one timed event, or a message in its place, and wraps both in a
 * widget. LayOutPlot turns the data and a size into a PlotGeometry with the panels and axis
 * ranges, and the drawing helpers convert times and magnitudes through that one object, so equal
 * data and size give equal pixels. DrawEventPlot paints in layers, from the white background up to
 * markers and axes, and changes the clip on the way. LightCurvePlot keeps the latest data or
 * message, recomputes the geometry on each paint and turns arrow keys into step signals.
 */
#include "ui/light_curve_plot.h"

#include <QFont>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <limits>

#include "ui/plot_axes.h"

namespace kelvara {
namespace {

// Layout in pixels. Fonts are sized in pixels too, so a plot has the same layout on every
// device whatever its resolution.
constexpr double LeftMargin = 66.0;
constexpr double RightMargin = 14.0;
constexpr int TitleTop = 6;
constexpr int TitleHeight = 20;
constexpr int LegendTop = 28;
constexpr int LegendHeight = 16;
constexpr int LaneTop = 46;
constexpr int LaneHeight = 6;  // one lane per method, 3 lanes
// 46 + 3 * 6 + 2 = 66, two pixels below the last lane. A fourth lane would need the 3 changed
// here, or its rows would run into the main panel.
constexpr double PanelTop = LaneTop + 3 * LaneHeight + 2;
constexpr double BottomMargin = 40.0;
constexpr double PanelGap = 6.0;
// Counts intervals, not points: DrawCurve evaluates 401 times, so both ends of the time range are
// reached.
constexpr int CurveSamples = 400;

const QColor ObservationColour(20, 20, 20);
// Partly transparent, so that the mirrored points stay fainter than the real ones. The legend
// repeats this grey without the alpha.
const QColor ReflectedColour(140, 140, 140, 110);
const QColor CurveColour(235, 125, 15);
const QColor GridColour(232, 232, 232);
const QColor FrameColour(90, 90, 90);

bool Finite(double x) {
  return std::isfinite(x);
}

// The range [lo, hi] of the finite values of one coordinate; false when there is none.
template <typename Get>
bool FiniteRange(const std::vector<QPointF>& points, Get get, double& lo, double& hi) {
  // lo and hi stay untouched until a finite value turns up, so the caller's defaults survive when
  // there is none.
  bool any = false;
  for (const QPointF& p : points) {
    const double v = get(p);
    if (!Finite(v)) continue;
    if (!any) {
      lo = hi = v;
      any = true;
    } else {
      lo = std::min(lo, v);
      hi = std::max(hi, v);
    }
  }
  return any;
}

// Five decimals of a day resolve 0.864 seconds.
QString TimeText(double t) {
  return QString::number(t, 'f', 5);
}

// A mark at 0.4 with a band of 0.00123 gives its method name followed by "0.40000 ± 0.0012". An
// undrawn marker is still listed, with a note, so a stray result does not vanish unseen.
QString LegendText(const MethodMark& mark, bool shown) {
  QString text = MethodName(mark.method) + QLatin1Char(' ') + TimeText(mark.time);
  if (mark.band) text += QStringLiteral(" \u00b1 ") + QString::number(mark.error, 'g', 2);
  if (!shown) text += QStringLiteral(" (off plot)");
  return text;
}

// Measures all items first, then draws them from left to right. The sum in widthNeeded has to
// follow the same steps as the drawing loop below, or the choice of start and font would be made
// for the wrong width.
void DrawLegend(QPainter& painter, const EventPlotData& data, const PlotGeometry& g, double width) {
  struct Item {
    QColor colour;
    QString text;
    bool dot;
  };
  std::vector<Item> items;
  for (const MethodMark& mark : data.marks) {
    items.push_back({MethodColour(mark.method), LegendText(mark, g.showsMarker(mark.time)), false});
  }
  if (data.haveCurve) items.push_back({CurveColour, QStringLiteral("Fourier curve"), false});
  if (!data.reflected.empty()) {
    items.push_back({QColor(140, 140, 140), QStringLiteral("reflected about Kwee"), true});
  }

  // Each item is a 14-pixel symbol, its text and a 14-pixel gap. On a narrow plot the legend
  // starts further left and, if need be, takes a smaller font, so that every item stays legible.
  const auto widthNeeded = [&items](const QFontMetricsF& metrics) {
    double total = 0.0;
    for (const Item& item : items) total += 14 + metrics.horizontalAdvance(item.text) + 2 + 14;
    return total;
  };
  double x = LeftMargin;
  int pixels = 11;
  painter.setFont(PixelFont(pixels));
  // Giving up the alignment with the panel comes first; only if that is not enough does the font
  // shrink, a pixel at a time from 11 to 8.
  if (x + widthNeeded(QFontMetricsF(painter.font())) > width) x = 8.0;
  while (pixels > 8 && x + widthNeeded(QFontMetricsF(painter.font())) > width) {
    painter.setFont(PixelFont(--pixels));
  }
  const QFontMetricsF metrics(painter.font());
  const double middle = LegendTop + LegendHeight / 2.0;
  for (const Item& item : items) {
    // Even at 8 pixels the items may be too wide. Those that would start beyond the right edge are
    // left out.
    if (x > width) return;
    if (item.dot) {
      painter.setPen(Qt::NoPen);
      painter.setBrush(item.colour);
      painter.drawEllipse(QPointF(x + 5, middle), 3.0, 3.0);
    } else {
      painter.fillRect(QRectF(x, middle - 1.5, 11, 3), item.colour);
    }
    painter.setPen(Qt::black);
    const QRectF box(x + 14, LegendTop, metrics.horizontalAdvance(item.text) + 2, LegendHeight);
    painter.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, item.text);
    x = box.right() + 14;
  }
}

// Points with a non-finite coordinate are skipped. The residual flag selects only the vertical
// transform; the caller must have set the clip to the matching panel.
void DrawPoints(QPainter& painter, const std::vector<QPointF>& points, const QColor& colour,
                double radius, const PlotGeometry& g, bool residual) {
  painter.setPen(Qt::NoPen);
  painter.setBrush(colour);
  for (const QPointF& p : points) {
    if (!Finite(p.x()) || !Finite(p.y())) continue;
    const double y = residual ? g.residualToPixel(p.y()) : g.yToPixel(p.y());
    painter.drawEllipse(QPointF(g.xToPixel(p.x()), y), radius, radius);
  }
}

// Samples the curve evenly over the whole time range, not just at the observations, so it also
// runs through gaps in the data.
void DrawCurve(QPainter& painter, const EventPlotData& data, const PlotGeometry& g) {
  QPainterPath path;
  bool drawing = false;
  for (int i = 0; i <= CurveSamples; ++i) {
    const double t = g.tMin + (g.tMax - g.tMin) * i / CurveSamples;
    const double m = FourierCurve(data.fourierParameters, t);
    // A diverged fit can give values far outside the panel; keep them drawable.
    if (!Finite(m)) {
      // Ends the current piece. The next finite value starts a new one with moveTo, so no straight
      // line bridges the gap.
      drawing = false;
      continue;
    }
    const double span = g.magMax - g.magMin;
    // Ten panel heights beyond either edge is far enough for the line to leave the panel steeply,
    // while the clip hides the excess. The test for finite values has to come first, since
    // clamping leaves NaN as it is.
    const double clamped = std::clamp(m, g.magMin - 10.0 * span, g.magMax + 10.0 * span);
    const QPointF point(g.xToPixel(t), g.yToPixel(clamped));
    if (drawing) {
      path.lineTo(point);
    } else {
      path.moveTo(point);
      drawing = true;
    }
  }
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(CurveColour, 1.8));
  painter.drawPath(path);
}

void DrawBands(QPainter& painter, const EventPlotData& data, const PlotGeometry& g) {
  for (const MethodMark& mark : data.marks) {
    // A zero or negative error has no width to shade, and a NaN would spread into the rectangle.
    if (!mark.band || !Finite(mark.time) || !Finite(mark.error) || mark.error <= 0.0) continue;
    // The edges are cut one pixel outside the panel, so a huge error makes no huge rectangle. A
    // band wholly off to one side ends up with right <= left and is dropped.
    const double left = std::max(g.xToPixel(mark.time - mark.error), g.mainPanel.left() - 1.0);
    const double right = std::min(g.xToPixel(mark.time + mark.error), g.mainPanel.right() + 1.0);
    if (right <= left) continue;
    QColor colour = MethodColour(mark.method);
    // Low opacity lets the grid show through and overlapping bands of two methods blend.
    colour.setAlpha(45);
    painter.fillRect(QRectF(left, g.mainPanel.top(), right - left, g.mainPanel.height()), colour);
  }
}

// The marker lines, one pixel wide and unsmoothed so that each sits on one known column. Drawn
// SI first and Kwee last: where two coincide, the Kwee line stays visible; the lanes above the
// panel keep every method's marker visible anyway.
void DrawMarkers(QPainter& painter, const EventPlotData& data, const PlotGeometry& g) {
  painter.setRenderHint(QPainter::Antialiasing, false);
  for (auto it = data.marks.rbegin(); it != data.marks.rend(); ++it) {
    if (!g.showsMarker(it->time)) continue;
    // showsMarker has already turned away non-finite times, which markerColumn cannot convert.
    const int column = g.markerColumn(it->time);
    const QColor colour = MethodColour(it->method);
    for (const QRectF& panel : {g.mainPanel, g.residualPanel}) {
      // Rounding inwards keeps the line on whole pixel rows inside the panel when the panel's
      // height has a fraction.
      const int top = static_cast<int>(std::ceil(panel.top()));
      const int bottom = static_cast<int>(std::floor(panel.bottom()));
      painter.fillRect(QRect(column, top, 1, bottom - top), colour);
    }
    // The method's number less one picks the lane: number 1 starts at row 46, number 3 at row 58.
    // Five of the six rows are filled, which leaves a blank row between lanes.
    const int laneTop = LaneTop + (static_cast<int>(it->method) - 1) * LaneHeight;
    painter.fillRect(QRect(column - 1, laneTop, 3, LaneHeight - 1), colour);
  }
  // The axes are drawn after the markers and expect smoothing to be on again.
  painter.setRenderHint(QPainter::Antialiasing, true);
}

// Draws frames, ticks, numbers and axis titles over the finished panels. It needs clipping to be
// off, because the labels lie outside both panels.
void DrawAxes(QPainter& painter, const EventPlotData& data, const PlotGeometry& g) {
  // The same range and count as for the grid in DrawEventPlot; if one changes, the other must too,
  // or grid lines and ticks part.
  const Ticks timeTicks = NiceTicks(g.tMin, g.tMax, 7);
  const Ticks magTicks = NiceTicks(g.magMin, g.magMax, 6);
  const Ticks residualTicks = NiceTicks(-g.residualLimit, g.residualLimit, 4);

  painter.setFont(PixelFont(11));
  painter.setPen(FrameColour);
  painter.setBrush(Qt::NoBrush);
  painter.drawRect(g.mainPanel);
  painter.drawRect(g.residualPanel);

  for (double t : timeTicks.values) {
    const double x = g.xToPixel(t);
    // Both panels share one time axis, so each tick is drawn in both, but the number appears only
    // below the lower one.
    for (const QRectF& panel : {g.mainPanel, g.residualPanel}) {
      painter.drawLine(QPointF(x, panel.bottom()), QPointF(x, panel.bottom() - 4));
    }
    const QRectF box(x - 40, g.residualPanel.bottom() + 2, 80, 14);
    painter.drawText(box, Qt::AlignHCenter | Qt::AlignTop,
                     QString::number(t, 'f', timeTicks.decimals));
  }
  for (double m : magTicks.values) {
    const double y = g.yToPixel(m);
    painter.drawLine(QPointF(g.mainPanel.left(), y), QPointF(g.mainPanel.left() + 4, y));
    painter.drawText(QRectF(0, y - 7, LeftMargin - 4, 14), Qt::AlignRight | Qt::AlignVCenter,
                     QString::number(m, 'f', magTicks.decimals));
  }
  for (double r : residualTicks.values) {
    const double y = g.residualToPixel(r);
    painter.drawLine(QPointF(g.residualPanel.left(), y), QPointF(g.residualPanel.left() + 4, y));
    painter.drawText(QRectF(0, y - 7, LeftMargin - 4, 14), Qt::AlignRight | Qt::AlignVCenter,
                     QString::number(r, 'f', residualTicks.decimals));
  }

  painter.setFont(PixelFont(12));
  painter.setPen(Qt::black);
  // The base day is added back to 2400000 for the reader: 58000 is shown as 2458000.
  const QString timeLabel = QStringLiteral("days since the night's base day, %1 %2")
                                .arg(data.timeScale)
                                .arg(QString::number(2400000.0 + data.baseDay, 'f', 0));
  painter.drawText(
      QRectF(g.mainPanel.left(), g.residualPanel.bottom() + 18, g.mainPanel.width(), 18),
      Qt::AlignHCenter | Qt::AlignTop, timeLabel);
  auto verticalLabel = [&](const QRectF& panel, const QString& text) {
    painter.save();
    painter.translate(12, panel.center().y());
    painter.rotate(-90);
    // After the turn by -90 degrees the box's width runs along the panel's height. The extra 40
    // pixels at each end keep a title whole beside a short panel.
    painter.drawText(QRectF(-panel.height() / 2 - 40, -9, panel.height() + 80, 18), Qt::AlignCenter,
                     text);
    painter.restore();
  };
  verticalLabel(g.mainPanel, QStringLiteral("V\u2212C (mag)"));
  verticalLabel(g.residualPanel, QStringLiteral("O\u2212F"));
}

}  // namespace

// Subtracting 1 from each cosine makes every term vanish at parameters[8], so parameters[6] is the
// value there. With {0, 0.3, 0.05, 0, 0, 0, 1.2, 20, 0.4} and t = 0.3, theta is -2 and the result
// is 1.2 - 0.425 - 0.083 = 0.692.
double FourierCurve(const std::array<double, 9>& parameters, double t) {
  const double theta = (t - parameters[8]) * parameters[7];
  double value = parameters[6];
  for (int k = 1; k <= 5; ++k) value = value + (std::cos(k * theta) - 1.0) * parameters[k];
  return value;
}

QColor MethodColour(TimingMethod method) {
  switch (method) {
    case Kwee:
      return {0, 90, 210};
    case Fourier:
      return {200, 30, 30};
    case SI:
      return {0, 140, 60};
  }
  return Qt::black;
}

QString MethodName(TimingMethod method) {
  switch (method) {
    case Kwee:
      return QStringLiteral("Kwee");
    case Fourier:
      return QStringLiteral("Fourier");
    case SI:
      return QStringLiteral("SI");
  }
  return {};
}

// Needs tMax > tMin, which LayOutPlot ensures. Times outside the range give pixels outside the
// panel; nothing is clamped here.
double PlotGeometry::xToPixel(double t) const {
  return mainPanel.left() + (t - tMin) / (tMax - tMin) * mainPanel.width();
}

double PlotGeometry::yToPixel(double mag) const {
  return mainPanel.top() + (mag - magMin) / (magMax - magMin) * mainPanel.height();
}

// Positive residuals go up, against the direction of yToPixel. With a limit of 0.012, a residual
// of 0.006 lies halfway between the centre line and the top edge.
double PlotGeometry::residualToPixel(double residual) const {
  return residualPanel.center().y() - residual / residualLimit * residualPanel.height() / 2.0;
}

int PlotGeometry::markerColumn(double t) const {
  const double x = std::clamp(xToPixel(t), -1.0e6, 1.0e6);  // never overflow the cast
  return static_cast<int>(std::floor(x));
}

// For method number 1 this is 46 + 0 + 3 - 1 = 48, the middle of the filled rows 46 to 50. It must
// follow the lane arithmetic in DrawMarkers.
int PlotGeometry::markerLaneRow(TimingMethod method) const {
  return static_cast<int>(laneTop) + (static_cast<int>(method) - 1) * static_cast<int>(laneHeight) +
         static_cast<int>(laneHeight) / 2 - 1;
}

bool PlotGeometry::showsMarker(double t) const {
  if (!Finite(t)) return false;
  const double x = xToPixel(t);
  // The right edge is excluded, because a marker there would fill the column just outside the
  // panel.
  return x >= mainPanel.left() && x < mainPanel.right();
}

PlotGeometry LayOutPlot(const EventPlotData& data, QSizeF size) {
  PlotGeometry g;
  g.laneTop = LaneTop;
  g.laneHeight = LaneHeight;
  // The lower bounds keep every panel size positive, so a tiny device still gets a valid geometry,
  // though the panels may then reach past its edge. At 900 x 600 the width is 820 and the
  // available height 494, split into 370 for the main panel, a gap of 6 and 118 for the residuals.
  const double width = std::max(size.width() - LeftMargin - RightMargin, 20.0);
  const double available = std::max(size.height() - BottomMargin - PanelTop, 40.0);
  const double residualHeight = std::max(30.0, std::floor(0.24 * available));
  const double mainHeight = std::max(available - PanelGap - residualHeight, 10.0);
  g.mainPanel = QRectF(LeftMargin, PanelTop, width, mainHeight);
  g.residualPanel = QRectF(LeftMargin, PanelTop + mainHeight + PanelGap, width, residualHeight);

  // Time: the observations, and every marker that lies within one window length of them (a
  // time far off, from a method that went astray, is listed in the legend but not drawn).
  double lo = 0.0, hi = 0.0;
  const bool haveTimes = FiniteRange(
      data.observations, [](QPointF p) { return p.x(); }, lo, hi);
  // Without any finite observation time the markers alone set the range; with no markers either,
  // it stays at 0 and is widened below.
  if (!haveTimes) {
    bool any = false;
    for (const MethodMark& mark : data.marks) {
      if (!Finite(mark.time)) continue;
      lo = any ? std::min(lo, mark.time) : mark.time;
      hi = any ? std::max(hi, mark.time) : mark.time;
      any = true;
    }
  }
  double span = hi - lo;
  if (!(span > 0.0)) span = 0.02;
  // The reach is fixed before the loop, so one accepted marker cannot pull in another still
  // further off. Observations from 0.30 to 0.50 accept markers from 0.10 to 0.70.
  const double reachLo = lo - span, reachHi = hi + span;
  for (const MethodMark& mark : data.marks) {
    if (Finite(mark.time) && mark.time >= reachLo && mark.time <= reachHi) {
      lo = std::min(lo, mark.time);
      hi = std::max(hi, mark.time);
    }
  }
  span = hi - lo;
  // A single instant would make xToPixel divide by zero. One observation at 0.4 gets 0.39 to 0.41,
  // then the 3% margin.
  if (!(span > 0.0)) {
    lo -= 0.01;
    hi += 0.01;
    span = hi - lo;
  }
  g.tMin = lo - 0.03 * span;
  g.tMax = hi + 0.03 * span;

  double magLo = 0.0, magHi = 1.0;
  if (FiniteRange(
          data.observations, [](QPointF p) { return p.y(); }, magLo, magHi)) {
    // Equal magnitudes are spread by 0.05 each way for the same reason: a lone 1.0 gives 0.95 to
    // 1.05 before padding.
    if (!(magHi > magLo)) {
      magLo -= 0.05;
      magHi += 0.05;
    }
  }
  const double magPad = 0.08 * (magHi - magLo);
  g.magMin = magLo - magPad;
  g.magMax = magHi + magPad;

  double largest = 0.0;
  for (const QPointF& r : data.residuals) {
    if (Finite(r.y())) largest = std::max(largest, std::fabs(r.y()));
  }
  // The largest residual ends up at 1/1.2 of the half height. The floor of 0.005 keeps the limit
  // above zero when residuals are absent or all zero.
  g.residualLimit = std::max(1.2 * largest, 0.005);
  return g;
}

// Later layers cover earlier ones, so the order of the calls decides what stays visible:
// observations lie over the curve, the curve over the mirrored points. The painter's state is
// saved and restored, so the caller's font, pen and clip survive.
void DrawEventPlot(QPainter& painter, const EventPlotData& data, QSizeF size) {
  const PlotGeometry g = LayOutPlot(data, size);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setRenderHint(QPainter::TextAntialiasing, true);
  painter.fillRect(QRectF(QPointF(0, 0), size), Qt::white);

  painter.setFont(PixelFont(15, true));
  painter.setPen(Qt::black);
  painter.drawText(QRectF(0, TitleTop, size.width(), TitleHeight), Qt::AlignCenter, data.title);
  DrawLegend(painter, data, g, size.width());

  // Light grid at the time ticks, behind everything.
  painter.setPen(QPen(GridColour, 1.0));
  for (double t : NiceTicks(g.tMin, g.tMax, 7).values) {
    const double x = g.xToPixel(t);
    painter.drawLine(QPointF(x, g.mainPanel.top()), QPointF(x, g.mainPanel.bottom()));
    painter.drawLine(QPointF(x, g.residualPanel.top()), QPointF(x, g.residualPanel.bottom()));
  }

  painter.setClipRect(g.mainPanel);
  DrawBands(painter, data, g);
  DrawPoints(painter, data.reflected, ReflectedColour, 2.0, g, false);
  if (data.haveCurve) DrawCurve(painter, data, g);
  DrawPoints(painter, data.observations, ObservationColour, 2.2, g, false);

  // Replaces the main panel's clip rather than narrowing it; the two panels do not overlap.
  painter.setClipRect(g.residualPanel);
  painter.setPen(QPen(FrameColour, 1.0, Qt::DashLine));
  const double zero = g.residualToPixel(0.0);
  painter.drawLine(QPointF(g.residualPanel.left(), zero), QPointF(g.residualPanel.right(), zero));
  DrawPoints(painter, data.residuals, ObservationColour, 2.0, g, true);

  // The marker lanes and the axis labels lie outside the panels and would be cut off by either
  // clip.
  painter.setClipping(false);
  DrawMarkers(painter, data, g);
  DrawAxes(painter, data, g);
  painter.restore();
}

void DrawPlotMessage(QPainter& painter, const QString& message, QSizeF size) {
  painter.save();
  painter.fillRect(QRectF(QPointF(0, 0), size), Qt::white);
  painter.setFont(PixelFont(14));
  painter.setPen(QColor(110, 110, 110));
  painter.drawText(QRectF(QPointF(0, 0), size), Qt::AlignCenter | Qt::TextWordWrap, message);
  painter.restore();
}

LightCurvePlot::LightCurvePlot(QWidget* parent) : QWidget(parent) {
  // Takes the focus by click as well as by Tab; without it the arrow keys would not arrive here.
  setFocusPolicy(Qt::StrongFocus);
  // Qt then does not clear the background before a paint, so both drawing functions must fill the
  // whole widget themselves, as they do with white.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void LightCurvePlot::setPlot(EventPlotData data) {
  data_ = std::move(data);
  hasPlot_ = true;
  update();
}

void LightCurvePlot::clearPlot(const QString& message) {
  // The old data goes too, so plot() and plotGeometry() do not keep describing an event that is no
  // longer shown.
  data_ = EventPlotData{};
  hasPlot_ = false;
  message_ = message;
  update();
}

PlotGeometry LightCurvePlot::plotGeometry() const {
  // Computed afresh on each call, so it follows a resize without any cache to invalidate.
  return LayOutPlot(data_, QSizeF(size()));
}

void LightCurvePlot::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  if (hasPlot_) {
    DrawEventPlot(painter, data_, QSizeF(size()));
  } else {
    DrawPlotMessage(painter, message_, QSizeF(size()));
  }
}

void LightCurvePlot::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Left:
      emit stepRequested(-1);
      return;
    case Qt::Key_Down:
    case Qt::Key_Right:
      emit stepRequested(+1);
      return;
    default:
      // Other keys go to the base class, which lets them travel on to the parent widget.
      QWidget::keyPressEvent(event);
  }
}

}  // namespace kelvara
