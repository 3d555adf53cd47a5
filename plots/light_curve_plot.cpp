#include "plots/light_curve_plot.h"

#include <QFont>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <limits>

#include "plots/plot_axes.h"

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
constexpr int LaneTop = 48;  // the zoom band: one lane per method of the list
constexpr int LaneHeight = 12;
constexpr int ZoomLabelHeight = 13;  // its tick labels, below it
constexpr double PanelTop = LaneTop + TimingMethodCount * LaneHeight + ZoomLabelHeight + 8;
// The zoom band spans at least this many days either side of its centre (20 s), and enough to
// show every time and its bootstrap error bar.
constexpr double MinZoomHalfWidth = 20.0 / 86400.0;
constexpr double SecondsPerDay = 86400.0;
constexpr double BottomMargin = 40.0;
constexpr double PanelGap = 6.0;
constexpr int CurveSamples = 400;

const QColor ObservationColour(20, 20, 20);
const QColor ReflectedColour(140, 140, 140, 110);
const QColor ContextColour(150, 150, 150);
const QColor LeftOutColour(205, 0, 120);
const QColor DragColour(60, 120, 220, 50);
const QColor CurveColour(235, 125, 15);
const QColor BaselineColour(150, 60, 170);
const QColor GridColour(232, 232, 232);
const QColor FrameColour(90, 90, 90);

bool Finite(double x) {
  return std::isfinite(x);
}

// The range [lo, hi] of the finite values of one coordinate; false when there is none.
template <typename Get>
bool FiniteRange(const std::vector<QPointF>& points, Get get, double& lo, double& hi) {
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

QString TimeText(double t) {
  return QString::number(t, 'f', 5);
}

// "Kwee 0.52893 \u00b1 5.0 s bootstrap": the time and the bootstrap error that its band and its bar
// in the zoom band show, in seconds.
QString LegendText(const MethodMark& mark, bool shown) {
  QString text = MethodName(mark.method) + QLatin1Char(' ') + TimeText(mark.time);
  if (mark.band) {
    text += QStringLiteral(" \u00b1 ") + TwoDigitText(mark.error * SecondsPerDay) +
            QStringLiteral(" s bootstrap");
  }
  if (!shown) text += QStringLiteral(" (off plot)");
  return text;
}

// An observation left out by hand: a cross, in the plot and in its legend.
void DrawLeftOutCross(QPainter& painter, QPointF centre) {
  painter.setPen(QPen(LeftOutColour, 1.4));
  painter.drawLine(centre + QPointF(-4.5, -4.5), centre + QPointF(4.5, 4.5));
  painter.drawLine(centre + QPointF(-4.5, 4.5), centre + QPointF(4.5, -4.5));
}

void DrawLegend(QPainter& painter, const EventPlotData& data, const PlotGeometry& g, double width) {
  // Each item's symbol is the one the plot draws for it.
  enum class Symbol { Bar, Dot, Cross };
  struct Item {
    QColor colour;
    QString text;
    Symbol symbol;
    bool method = false;  // a method's time (the rest name the plot's symbols)
  };
  std::vector<Item> items;
  for (const MethodMark& mark : data.marks) {
    items.push_back(
        {MethodColour(mark.method), LegendText(mark, g.showsMarker(mark.time)), Symbol::Bar, true});
  }
  if (data.haveCurve) {
    items.push_back({CurveColour, QStringLiteral("Fourier curve"), Symbol::Bar, false});
  }
  if (data.haveBaseline) {
    items.push_back({BaselineColour, QStringLiteral("local baseline (") + data.baselineModel + ")",
                     Symbol::Bar, false});
  }
  if (!data.reflected.empty()) {
    items.push_back(
        {QColor(140, 140, 140), QStringLiteral("reflected about Kwee"), Symbol::Dot, false});
  }
  if (!data.leftOut.empty()) {
    items.push_back({LeftOutColour, QStringLiteral("left out"), Symbol::Cross, false});
  }
  if (items.empty()) return;

  // Each item is a 14-pixel symbol, its text and a 14-pixel gap; nothing is cut off at the edge.
  constexpr double SymbolAndGap = 14 + 2 + 14;
  const auto widthNeeded = [&items](const QFontMetricsF& metrics) {
    double total = 0.0;
    for (const Item& item : items) total += metrics.horizontalAdvance(item.text) + SymbolAndGap;
    return total;
  };
  // Too wide for the plot, step by step: the legend starts further left; the word "bootstrap"
  // goes (the zoom band and the table say what the errors are); a smaller font; the items that
  // only name a symbol go; the smallest font; and only then is every text shortened alike. The
  // times and their errors are kept longest.
  double x = LeftMargin;
  int pixels = 11;
  painter.setFont(PixelFont(pixels));
  const auto fits = [&] { return x + widthNeeded(QFontMetricsF(painter.font())) <= width; };
  if (!fits()) x = 8.0;
  if (!fits()) {
    for (Item& item : items) item.text.remove(QStringLiteral(" bootstrap"));
  }
  while (pixels > 9 && !fits()) painter.setFont(PixelFont(--pixels));
  if (!fits()) std::erase_if(items, [](const Item& item) { return !item.method; });
  while (pixels > 8 && !fits()) painter.setFont(PixelFont(--pixels));
  const QFontMetricsF metrics(painter.font());
  if (!items.empty() && !fits()) {
    const double share = (width - x) / static_cast<double>(items.size()) - SymbolAndGap;
    for (Item& item : items) {
      item.text = metrics.elidedText(item.text, Qt::ElideRight, std::max(share, 0.0));
    }
  }
  const double middle = LegendTop + LegendHeight / 2.0;
  for (const Item& item : items) {
    if (x + 14 > width) return;
    switch (item.symbol) {
      case Symbol::Dot:
        painter.setPen(Qt::NoPen);
        painter.setBrush(item.colour);
        painter.drawEllipse(QPointF(x + 5, middle), 3.0, 3.0);
        break;
      case Symbol::Cross:
        DrawLeftOutCross(painter, QPointF(x + 5, middle));
        break;
      case Symbol::Bar:
        painter.fillRect(QRectF(x, middle - 1.5, 11, 3), item.colour);
        break;
    }
    painter.setPen(Qt::black);
    const QRectF box(x + 14, LegendTop, metrics.horizontalAdvance(item.text) + 2, LegendHeight);
    painter.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, item.text);
    x = box.right() + 14;
  }
}

// Hollow circles: the night's observations outside the window (grey) and those left out by hand
// (a cross in their colour), which the methods do not see.
void DrawUntimedPoints(QPainter& painter, const EventPlotData& data, const PlotGeometry& g) {
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(ContextColour, 1.0));
  for (const QPointF& p : data.context) {
    if (!Finite(p.x()) || !Finite(p.y())) continue;
    painter.drawEllipse(QPointF(g.xToPixel(p.x()), g.yToPixel(p.y())), 2.4, 2.4);
  }
  for (const QPointF& p : data.leftOut) {
    if (!Finite(p.x()) || !Finite(p.y())) continue;
    DrawLeftOutCross(painter, QPointF(g.xToPixel(p.x()), g.yToPixel(p.y())));
  }
}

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

// A fitted curve m(t) across the observations it was fitted to, in `colour`.
template <typename Curve>
void DrawFittedCurve(QPainter& painter, const EventPlotData& data, const PlotGeometry& g,
                     const Curve& curve, const QColor& colour);

void DrawCurve(QPainter& painter, const EventPlotData& data, const PlotGeometry& g) {
  DrawFittedCurve(
      painter, data, g, [&](double t) { return FourierCurve(data.fourierParameters, t); },
      CurveColour);
}

// The model method's curve, in its colour.
void DrawModelCurve(QPainter& painter, const EventPlotData& data, const PlotGeometry& g) {
  DrawFittedCurve(
      painter, data, g, [&](double t) { return ProfileCurveMagnitude(data.modelCurve, t); },
      MethodColour(Model));
}

template <typename Curve>
void DrawFittedCurve(QPainter& painter, const EventPlotData& data, const PlotGeometry& g,
                     const Curve& curve, const QColor& colour) {
  // Across the observations it was fitted to: beyond them a five-harmonic series means nothing.
  double from = g.tMin, to = g.tMax;
  if (!FiniteRange(
          data.observations, [](QPointF p) { return p.x(); }, from, to) ||
      !(to > from)) {
    from = g.tMin;
    to = g.tMax;
  }
  QPainterPath path;
  bool drawing = false;
  for (int i = 0; i <= CurveSamples; ++i) {
    const double t = from + (to - from) * i / CurveSamples;
    const double m = curve(t);
    // A diverged fit can give values far outside the panel; keep them drawable.
    if (!Finite(m)) {
      drawing = false;
      continue;
    }
    const double span = g.magMax - g.magMin;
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
  painter.setPen(QPen(colour, 1.8));
  painter.drawPath(path);
}

void DrawBaseline(QPainter& painter, const EventPlotData& data, const PlotGeometry& g) {
  const double y = g.yToPixel(data.baselineLevel);
  if (!Finite(y)) return;
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(BaselineColour, 1.6, Qt::DashLine));
  painter.drawLine(QPointF(g.xToPixel(data.baselineFrom), y),
                   QPointF(g.xToPixel(data.baselineTo), y));
}

void DrawBands(QPainter& painter, const EventPlotData& data, const PlotGeometry& g) {
  for (const MethodMark& mark : data.marks) {
    if (!mark.band || !Finite(mark.time) || !Finite(mark.error) || mark.error <= 0.0) continue;
    const double left = std::max(g.xToPixel(mark.time - mark.error), g.mainPanel.left() - 1.0);
    const double right = std::min(g.xToPixel(mark.time + mark.error), g.mainPanel.right() + 1.0);
    if (right <= left) continue;
    QColor colour = MethodColour(mark.method);
    colour.setAlpha(45);
    painter.fillRect(QRectF(left, g.mainPanel.top(), right - left, g.mainPanel.height()), colour);
  }
}

// The marker lines, one pixel wide and unsmoothed so that each sits on one known column. Drawn
// SI first and Kwee last: where two coincide, the Kwee line stays visible; the zoom band keeps
// every method's marker apart.
void DrawMarkers(QPainter& painter, const EventPlotData& data, const PlotGeometry& g) {
  painter.setRenderHint(QPainter::Antialiasing, false);
  for (auto it = data.marks.rbegin(); it != data.marks.rend(); ++it) {
    if (!g.showsMarker(it->time)) continue;
    const int column = g.markerColumn(it->time);
    const QColor colour = MethodColour(it->method);
    for (const QRectF& panel : {g.mainPanel, g.residualPanel}) {
      const int top = static_cast<int>(std::ceil(panel.top()));
      const int bottom = static_cast<int>(std::floor(panel.bottom()));
      painter.fillRect(QRect(column, top, 1, bottom - top), colour);
    }
  }
  painter.setRenderHint(QPainter::Antialiasing, true);
}

// The zoom band: a magnified time axis around the methods' times, one lane per method with its
// marker (a tick and the method's letter) and its bootstrap error as a bar, tick labels in
// seconds from the band's centre, and two lines that show which stretch of the main panel it
// magnifies.
void DrawZoomBand(QPainter& painter, const EventPlotData& data, const PlotGeometry& g) {
  if (data.marks.empty()) return;
  const QRectF& band = g.zoomPanel;
  painter.save();
  painter.setPen(QPen(GridColour, 1.0));
  for (int lane = 1; lane < TimingMethodCount; ++lane) {
    const double y = band.top() + lane * g.laneHeight;
    painter.drawLine(QPointF(band.left(), y), QPointF(band.right(), y));
  }
  painter.setPen(FrameColour);
  painter.setBrush(Qt::NoBrush);
  painter.drawRect(band);

  // Ticks in seconds from the centre.
  const double halfSeconds = g.zoomHalfWidth * SecondsPerDay;
  const Ticks ticks = NiceTicks(-halfSeconds, halfSeconds, 6);
  painter.setFont(PixelFont(10));
  for (double s : ticks.values) {
    const double x = g.zoomToPixel(g.zoomCentre + s / SecondsPerDay);
    painter.drawLine(QPointF(x, band.bottom()), QPointF(x, band.bottom() - 3));
    QString label = s == 0.0 ? QStringLiteral("0 s")
                             : (s > 0 ? QStringLiteral("+") : QString()) +
                                   QString::number(s, 'f', ticks.decimals) + QStringLiteral(" s");
    painter.drawText(QRectF(x - 40, band.bottom() + 1, 80, ZoomLabelHeight),
                     Qt::AlignHCenter | Qt::AlignTop,
                     label.replace(QLatin1Char('-'), QChar(0x2212)));
  }
  painter.drawText(QRectF(0, band.top(), LeftMargin - 6, band.height()),
                   Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("zoom"));

  // Where the band lies on the main panel.
  painter.setPen(QPen(QColor(170, 170, 170), 1.0, Qt::DotLine));
  const double left = std::clamp(g.xToPixel(g.zoomCentre - g.zoomHalfWidth), g.mainPanel.left(),
                                 g.mainPanel.right());
  const double right = std::clamp(g.xToPixel(g.zoomCentre + g.zoomHalfWidth), g.mainPanel.left(),
                                  g.mainPanel.right());
  painter.drawLine(QPointF(band.left(), band.bottom() + ZoomLabelHeight + 1),
                   QPointF(left, g.mainPanel.top()));
  painter.drawLine(QPointF(band.right(), band.bottom() + ZoomLabelHeight + 1),
                   QPointF(right, g.mainPanel.top()));

  painter.setClipRect(band.adjusted(1, 1, -1, -1));
  painter.setRenderHint(QPainter::Antialiasing, false);
  for (const MethodMark& mark : data.marks) {
    const QColor colour = MethodColour(mark.method);
    const int laneTop = static_cast<int>(g.laneTop) +
                        (static_cast<int>(mark.method) - 1) * static_cast<int>(g.laneHeight);
    // The bootstrap error bar, low in the lane, below the rows the tick has to itself.
    if (mark.band && Finite(mark.time) && Finite(mark.error) && mark.error > 0.0) {
      QColor bar = colour;
      bar.setAlpha(110);
      const double from = g.zoomToPixel(mark.time - mark.error);
      const double to = g.zoomToPixel(mark.time + mark.error);
      const double a = std::clamp(from, band.left() - 1, band.right() + 1);
      const double b = std::clamp(to, band.left() - 1, band.right() + 1);
      painter.fillRect(QRectF(a, laneTop + g.laneHeight - 5, b - a, 3), bar);
    }
    if (!g.showsZoomMarker(mark.time)) continue;
    const int column = g.zoomColumn(mark.time);
    painter.fillRect(QRect(column - 1, laneTop + 1, 3, static_cast<int>(g.laneHeight) - 2), colour);
    painter.setPen(colour);
    painter.setFont(PixelFont(9, true));
    const std::string_view letterText = MethodEntry(mark.method).plotLetter;
    const QString letter =
        QString::fromUtf8(letterText.data(), static_cast<qsizetype>(letterText.size()));
    painter.drawText(QRectF(column + 4, laneTop, 24, g.laneHeight),
                     Qt::AlignLeft | Qt::AlignVCenter, letter);
  }
  painter.restore();
}

void DrawAxes(QPainter& painter, const EventPlotData& data, const PlotGeometry& g) {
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
  const QString timeLabel = QStringLiteral("days since the night's base day, %1 %2")
                                .arg(data.timeScale)
                                .arg(QString::number(2400000.0 + data.baseDay, 'f', 0));
  painter.drawText(
      QRectF(g.mainPanel.left(), g.residualPanel.bottom() + 18, g.mainPanel.width(), 18),
      Qt::AlignHCenter | Qt::AlignTop, timeLabel);
  DrawVerticalLabel(painter, 12, g.mainPanel, data.magnitudeLabel);
  DrawVerticalLabel(painter, 12, g.residualPanel, QStringLiteral("O\u2212F"));
}

}  // namespace

double FourierCurve(const std::array<double, 9>& parameters, double t) {
  const double theta = (t - parameters[8]) * parameters[7];
  double value = parameters[6];
  for (int k = 1; k <= 5; ++k) value = value + (std::cos(k * theta) - 1.0) * parameters[k];
  return value;
}

QString TwoDigitText(double value) {
  if (std::isnan(value)) return QStringLiteral("NaN");
  if (std::isinf(value)) return value > 0 ? QStringLiteral("Inf") : QStringLiteral("-Inf");
  if (value == 0.0) return QStringLiteral("0");
  // Rounded to two significant digits first ("6.2e-05"), then written in fixed point with as
  // many decimals as those two digits need.
  const QString rounded = QString::number(value, 'e', 1);
  const int exponent = rounded.mid(rounded.indexOf(QLatin1Char('e')) + 1).toInt();
  return QString::number(rounded.toDouble(), 'f', std::max(0, 1 - exponent));
}

QColor MethodColour(TimingMethod method) {
  const PlotColour colour = MethodEntry(method).colour;
  return {colour.red, colour.green, colour.blue};
}

QString MethodName(TimingMethod method) {
  const std::string_view name = MethodEntry(method).name;
  return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
}

double PlotGeometry::xToPixel(double t) const {
  return mainPanel.left() + (t - tMin) / (tMax - tMin) * mainPanel.width();
}

double PlotGeometry::yToPixel(double mag) const {
  return mainPanel.top() + (mag - magMin) / (magMax - magMin) * mainPanel.height();
}

double PlotGeometry::pixelToTime(double x) const {
  return tMin + (x - mainPanel.left()) / mainPanel.width() * (tMax - tMin);
}

double PlotGeometry::zoomToPixel(double t) const {
  return zoomPanel.left() +
         (t - (zoomCentre - zoomHalfWidth)) / (2.0 * zoomHalfWidth) * zoomPanel.width();
}

int PlotGeometry::zoomColumn(double t) const {
  const double x = std::clamp(zoomToPixel(t), -1.0e6, 1.0e6);
  return static_cast<int>(std::floor(x));
}

bool PlotGeometry::showsZoomMarker(double t) const {
  if (!Finite(t)) return false;
  const double x = zoomToPixel(t);
  return x >= zoomPanel.left() + 1 && x < zoomPanel.right() - 1;
}

double PlotGeometry::residualToPixel(double residual) const {
  return residualPanel.center().y() - residual / residualLimit * residualPanel.height() / 2.0;
}

int PlotGeometry::markerColumn(double t) const {
  const double x = std::clamp(xToPixel(t), -1.0e6, 1.0e6);  // never overflow the cast
  return static_cast<int>(std::floor(x));
}

int PlotGeometry::markerLaneRow(TimingMethod method) const {
  // The upper rows of the lane: the error bar runs below them.
  return static_cast<int>(laneTop) + (static_cast<int>(method) - 1) * static_cast<int>(laneHeight) +
         3;
}

bool PlotGeometry::showsMarker(double t) const {
  if (!Finite(t)) return false;
  const double x = xToPixel(t);
  return x >= mainPanel.left() && x < mainPanel.right();
}

PlotGeometry LayOutPlot(const EventPlotData& data, QSizeF size) {
  PlotGeometry g;
  g.laneTop = LaneTop;
  g.laneHeight = LaneHeight;
  const double width = std::max(size.width() - LeftMargin - RightMargin, 20.0);
  const double available = std::max(size.height() - BottomMargin - PanelTop, 40.0);
  const double residualHeight = std::max(30.0, std::floor(0.24 * available));
  const double mainHeight = std::max(available - PanelGap - residualHeight, 10.0);
  g.mainPanel = QRectF(LeftMargin, PanelTop, width, mainHeight);
  g.zoomPanel = QRectF(LeftMargin, LaneTop, width, TimingMethodCount * LaneHeight);
  g.residualPanel = QRectF(LeftMargin, PanelTop + mainHeight + PanelGap, width, residualHeight);

  // Time: the observations (those timed, left out and around the window), and every marker
  // that lies within one window length of them (a time far off, from a method that went astray,
  // is listed in the legend but not drawn).
  std::vector<QPointF> shown = data.observations;
  shown.insert(shown.end(), data.leftOut.begin(), data.leftOut.end());
  shown.insert(shown.end(), data.context.begin(), data.context.end());
  double lo = 0.0, hi = 0.0;
  const bool haveTimes = FiniteRange(
      shown, [](QPointF p) { return p.x(); }, lo, hi);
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
  const double reachLo = lo - span, reachHi = hi + span;
  for (const MethodMark& mark : data.marks) {
    if (Finite(mark.time) && mark.time >= reachLo && mark.time <= reachHi) {
      lo = std::min(lo, mark.time);
      hi = std::max(hi, mark.time);
    }
  }
  span = hi - lo;
  if (!(span > 0.0)) {
    lo -= 0.01;
    hi += 0.01;
    span = hi - lo;
  }
  g.tMin = lo - 0.03 * span;
  g.tMax = hi + 0.03 * span;

  double magLo = 0.0, magHi = 1.0;
  if (FiniteRange(
          shown, [](QPointF p) { return p.y(); }, magLo, magHi)) {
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
  g.residualLimit = std::max(1.2 * largest, 0.005);

  // The zoom band: centred between the earliest and the latest time shown on the main panel,
  // wide enough for all of them and their error bars (with a margin), and never narrower than
  // 20 s either side.
  bool anyMark = false;
  double first = 0.0, last = 0.0, largestError = 0.0;
  for (const MethodMark& mark : data.marks) {
    if (!g.showsMarker(mark.time)) continue;
    first = anyMark ? std::min(first, mark.time) : mark.time;
    last = anyMark ? std::max(last, mark.time) : mark.time;
    if (mark.band && Finite(mark.error)) largestError = std::max(largestError, mark.error);
    anyMark = true;
  }
  if (anyMark) {
    g.zoomCentre = 0.5 * (first + last);
    g.zoomHalfWidth = std::max({1.25 * (0.5 * (last - first) + largestError), MinZoomHalfWidth});
  } else {
    g.zoomCentre = 0.5 * (g.tMin + g.tMax);
    g.zoomHalfWidth = 0.5 * (g.tMax - g.tMin);
  }
  return g;
}

void DrawEventPlot(QPainter& painter, const EventPlotData& data, QSizeF size) {
  const PlotGeometry g = LayOutPlot(data, size);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setRenderHint(QPainter::TextAntialiasing, true);
  painter.fillRect(QRectF(QPointF(0, 0), size), Qt::white);

  // The title is elided, never cut, when the plot is narrower than it.
  painter.setFont(PixelFont(15, true));
  painter.setPen(Qt::black);
  const QString title =
      QFontMetricsF(painter.font())
          .elidedText(data.title, Qt::ElideRight, std::max(size.width() - 12, 0.0));
  painter.drawText(QRectF(0, TitleTop, size.width(), TitleHeight), Qt::AlignCenter, title);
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
  DrawUntimedPoints(painter, data, g);
  if (data.haveCurve) DrawCurve(painter, data, g);
  if (data.modelCurve.fitted) DrawModelCurve(painter, data, g);
  if (data.haveBaseline) DrawBaseline(painter, data, g);
  DrawPoints(painter, data.observations, ObservationColour, 2.2, g, false);

  painter.setClipRect(g.residualPanel);
  painter.setPen(QPen(FrameColour, 1.0, Qt::DashLine));
  const double zero = g.residualToPixel(0.0);
  painter.drawLine(QPointF(g.residualPanel.left(), zero), QPointF(g.residualPanel.right(), zero));
  DrawPoints(painter, data.residuals, ObservationColour, 2.0, g, true);

  painter.setClipping(false);
  DrawMarkers(painter, data, g);
  DrawZoomBand(painter, data, g);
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
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void LightCurvePlot::setPlot(EventPlotData data) {
  data_ = std::move(data);
  hasPlot_ = true;
  update();
}

void LightCurvePlot::clearPlot(const QString& message) {
  data_ = EventPlotData{};
  hasPlot_ = false;
  message_ = message;
  update();
}

PlotGeometry LightCurvePlot::plotGeometry() const {
  return LayOutPlot(data_, QSizeF(size()));
}

void LightCurvePlot::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  if (hasPlot_) {
    DrawEventPlot(painter, data_, QSizeF(size()));
  } else {
    DrawPlotMessage(painter, message_, QSizeF(size()));
  }
  if (dragging_) {
    // The stretch being chosen, across both panels.
    const PlotGeometry g = plotGeometry();
    const double left = std::min(dragStart_, dragEnd_), right = std::max(dragStart_, dragEnd_);
    painter.fillRect(
        QRectF(left, g.mainPanel.top(), right - left, g.residualPanel.bottom() - g.mainPanel.top()),
        DragColour);
  }
}

int LightCurvePlot::observationAt(QPointF position) const {
  if (!hasPlot_) return 0;
  const PlotGeometry g = plotGeometry();
  constexpr double Reach = 6.0;  // pixels
  double nearest = Reach * Reach;
  int row = 0;
  const auto consider = [&](const std::vector<QPointF>& points, const std::vector<int>& rows) {
    for (std::size_t i = 0; i < points.size() && i < rows.size(); ++i) {
      const QPointF p(g.xToPixel(points[i].x()), g.yToPixel(points[i].y()));
      const double dx = p.x() - position.x(), dy = p.y() - position.y();
      if (dx * dx + dy * dy <= nearest) {
        nearest = dx * dx + dy * dy;
        row = rows[i];
      }
    }
  };
  consider(data_.observations, data_.observationRows);
  consider(data_.leftOut, data_.leftOutRows);
  return row;
}

void LightCurvePlot::mousePressEvent(QMouseEvent* event) {
  const PlotGeometry g = plotGeometry();
  const QPointF at = event->position();
  const bool inPanels = at.x() >= g.mainPanel.left() && at.x() <= g.mainPanel.right() &&
                        at.y() >= g.mainPanel.top() && at.y() <= g.residualPanel.bottom();
  if (!hasPlot_ || event->button() != Qt::LeftButton || !inPanels) {
    QWidget::mousePressEvent(event);
    return;
  }
  setFocus(Qt::MouseFocusReason);
  pressed_ = true;
  dragging_ = false;
  dragStart_ = dragEnd_ = at.x();
}

void LightCurvePlot::mouseMoveEvent(QMouseEvent* event) {
  if (!pressed_) return;
  const PlotGeometry g = plotGeometry();
  dragEnd_ = std::clamp(event->position().x(), g.mainPanel.left(), g.mainPanel.right());
  // A few pixels of wobble are still a click.
  if (std::fabs(dragEnd_ - dragStart_) >= 4.0) dragging_ = true;
  if (dragging_) update();
}

void LightCurvePlot::mouseReleaseEvent(QMouseEvent* event) {
  if (!pressed_ || event->button() != Qt::LeftButton) return;
  pressed_ = false;
  const PlotGeometry g = plotGeometry();
  if (dragging_) {
    dragging_ = false;
    update();
    const double a = g.pixelToTime(std::min(dragStart_, dragEnd_));
    const double b = g.pixelToTime(std::max(dragStart_, dragEnd_));
    emit rangeChosen(a, b);
    return;
  }
  if (const int row = observationAt(event->position()); row > 0) emit observationClicked(row);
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
      QWidget::keyPressEvent(event);
  }
}

}  // namespace kelvara
