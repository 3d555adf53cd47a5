/*
 * Draws an O - C diagram of minima timings with an optional panel of fit residuals below it,
 * writes it as an image, and lets a widget pick points and choose zooms on it. LayOutOcPlot turns
 * the diagram and a size into panels and value ranges; drawing, hit testing and zooming each call
 * it anew, so they agree on every pixel as long as they are given the same diagram and size. The
 * widget keeps the diagram but does not alter its zoom: its mouse handlers emit the chosen zoom or
 * point index, and the view changes once setDiagram brings a new diagram.
 */
#include "plots/oc_plot.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <vector>

#include "io/file_error.h"
#include "oc/model_minima.h"
#include "oc/models/fit_lines.h"
#include "plots/light_curve_plot.h"
#include "plots/plot_axes.h"
#include "plots/plot_files.h"

namespace kelvara {
namespace {

// Holds the value labels, which end 6 pixels short of the panel, and the upright axis names
// centred near x = 14.
constexpr double LeftMargin = 78.0;
constexpr double RightMargin = 16.0;
constexpr double TitleHeight = 34.0;    // the title line and the space below it
constexpr double FitLineHeight = 14.0;  // each line of the fitted elements, below the title
// Room below the lowest panel for the tick labels (3 to 17 pixels down) and the axis name (20 to
// 38 pixels down).
constexpr double BottomMargin = 46.0;
constexpr double PanelGap = 10.0;       // between the O - C panel and the residual panel
constexpr double ResidualShare = 0.30;  // of the panels' height
constexpr double MarkerRadius = 4.0;
constexpr double DragThreshold = 5.0;  // pixels the pointer moves before a press is a drag
constexpr int CurveSamples = 400;
// A model's curve: enough samples for the periastron passage of an eccentric light-time orbit.
constexpr int ModelCurveSamples = 1600;

const QColor ListColour(90, 90, 90);
const QColor ExcludedColour(175, 175, 175);
const QColor FitColour(235, 125, 15);
const QColor FrameColour(90, 90, 90);
const QColor ZeroColour(160, 160, 160);
const QColor DragColour(60, 120, 220, 50);

// Exclusion outranks everything else, so a point left out of the fit is grey whatever its method.
// A run's point whose method key is not recognised falls back to the list's colour.
QColor PointColour(const OcPoint& point) {
  if (point.excluded) return ExcludedColour;
  if (!point.minimum.fromRun) return ListColour;
  const std::optional<TimingMethod> method = TimingMethodFromKey(point.minimum.method);
  return method ? MethodColour(*method) : ListColour;
}

// A missing, non-finite, zero or negative error becomes 0, which draws no bar and adds nothing to
// the value range.
double ErrorOf(const OcPoint& point) {
  const double error = point.minimum.error.value_or(0.0);
  return std::isfinite(error) && error > 0.0 ? error : 0.0;
}

// The x value on the diagram's axis of a continuous cycle number.
double CycleOfX(const OcDiagram& diagram, double x) {
  // Undoes the linear ephemeris: with cycle 0 at 100 and a period of 2, x = 105 is cycle 2.5. The
  // period must not be zero.
  if (!diagram.againstDate) return x;
  return (x - CalculatedTime(diagram.ephemeris, 0.0)) / diagram.ephemeris.period;
}

// The range [lo, hi] of values with their errors, widened by `margin` of its span on each side
// (or set to +-`empty` / 2 about the one value when all are equal); false when there is none.
struct Span {
  // Tells an empty span from one that really is 0 to 0; until it is set, lo and hi hold no value
  // and the first Add replaces them.
  bool any = false;
  double lo = 0.0, hi = 0.0;
  // Takes the two ends in either order. If one of them is not finite the whole pair is dropped, so
  // a single bad value cannot spoil an axis.
  void Add(double a, double b) {
    if (!std::isfinite(a) || !std::isfinite(b)) return;
    if (!any) {
      lo = std::min(a, b);
      hi = std::max(a, b);
      any = true;
      return;
    }
    lo = std::min({lo, a, b});
    hi = std::max({hi, a, b});
  }
  // Both amounts are worked out before lo and hi change, so the two sides grow alike. A single
  // value of 10 with margin 0.04 and empty 1.0 becomes 9.46 to 10.54: half a unit plus the margin
  // on each side. A span without values widens about 0 in the same way, so the range never has
  // zero width while `empty` is positive.
  void Widen(double margin, double empty) {
    const double span = hi - lo > 0.0 ? hi - lo : empty;
    const double middle = hi - lo > 0.0 ? 0.0 : empty / 2.0;
    lo = lo - margin * span - middle;
    hi = hi + margin * span + middle;
  }
};

// Shape tells the source (circle for a run, square for the list) and filling tells the type
// (filled for primary), as the legend explains. The cross of an excluded point reaches 2 pixels
// beyond the marker so that it shows on a filled one too.
void DrawMarker(QPainter& painter, const OcPoint& point, QPointF at) {
  const QColor colour = PointColour(point);
  const bool filled = point.minimum.type == MinimumType::Primary;
  const QRectF box(at.x() - MarkerRadius, at.y() - MarkerRadius, 2 * MarkerRadius,
                   2 * MarkerRadius);
  // A white ring first, so that a marker over another stays a shape of its own.
  for (const bool ring : {true, false}) {
    // The ring's pen is wider than the marker's, 4 against 1.5 pixels on the same outline, so a
    // white rim is left around the second pass.
    painter.setPen(ring ? QPen(Qt::white, 4.0) : QPen(colour, 1.5));
    painter.setBrush(ring || !filled ? QBrush(Qt::white) : QBrush(colour));
    if (point.minimum.fromRun) {
      painter.drawEllipse(box);
    } else {
      painter.drawRect(box);
    }
  }
  if (point.excluded) {
    painter.setPen(QPen(QColor(120, 120, 120), 1.5));
    const double r = MarkerRadius + 2.0;
    painter.drawLine(QPointF(at.x() - r, at.y() - r), QPointF(at.x() + r, at.y() + r));
    painter.drawLine(QPointF(at.x() - r, at.y() + r), QPointF(at.x() + r, at.y() - r));
  }
}

// Uses the pen and font the caller has set. `toPixel` must belong to the same range as lo and hi,
// which lets one function serve both panels.
void DrawValueTicks(QPainter& painter, const QRectF& panel, double lo, double hi, int count,
                    const std::function<double(double)>& toPixel) {
  const Ticks ticks = NiceTicks(lo, hi, count);
  for (double y : ticks.values) {
    const double py = toPixel(y);
    painter.drawLine(QPointF(panel.left(), py), QPointF(panel.left() + 4, py));
    painter.drawText(QRectF(0, py - 7, LeftMargin - 6, 14), Qt::AlignRight | Qt::AlignVCenter,
                     QString::number(y, 'f', ticks.decimals));
  }
}

// Must run before a clip is set, since the labels lie outside the panels.
void DrawAxes(QPainter& painter, const OcDiagram& diagram, const OcPlotGeometry& g) {
  painter.setPen(FrameColour);
  painter.setBrush(Qt::NoBrush);
  painter.drawRect(g.panel);
  if (g.hasResiduals()) painter.drawRect(g.residualPanel);
  painter.setFont(PixelFont(11));
  // The x labels below the lowest panel; tick marks on both.
  const QRectF& lowest = g.hasResiduals() ? g.residualPanel : g.panel;
  const Ticks xTicks = NiceTicks(g.xMin, g.xMax, 8);
  for (double x : xTicks.values) {
    const double px = g.xToPixel(x);
    for (const QRectF* panel : {&g.panel, &g.residualPanel}) {
      // Without a fit the residual panel is an empty rectangle and gets no tick marks.
      if (panel->isEmpty()) continue;
      painter.drawLine(QPointF(px, panel->bottom()), QPointF(px, panel->bottom() - 4));
    }
    painter.drawText(QRectF(px - 50, lowest.bottom() + 3, 100, 14), Qt::AlignHCenter | Qt::AlignTop,
                     QString::number(x, 'f', xTicks.decimals));
  }
  DrawValueTicks(painter, g.panel, g.yMin, g.yMax, 7, [&g](double y) { return g.yToPixel(y); });
  if (g.hasResiduals()) {
    DrawValueTicks(painter, g.residualPanel, g.residualMin, g.residualMax, 5,
                   [&g](double r) { return g.residualToPixel(r); });
  }
  painter.setFont(PixelFont(12));
  painter.setPen(Qt::black);
  const QString standard = TimeStandardLabel(diagram.ephemeris.standard);
  const QString xLabel = diagram.againstDate ? standard + QStringLiteral(" \u2212 2400000")
                                             : QStringLiteral("cycle E");
  painter.drawText(QRectF(g.panel.left(), lowest.bottom() + 20, g.panel.width(), 18),
                   Qt::AlignHCenter | Qt::AlignTop, xLabel);
  DrawVerticalLabel(painter, 14, g.panel, QStringLiteral("O \u2212 C (days)"));
  if (g.hasResiduals()) {
    DrawVerticalLabel(painter, 14, g.residualPanel, QStringLiteral("residual (days)"));
  }
}

// Every line is cut with an ellipsis at the panels' width, so a long title cannot run off the
// picture.
void DrawTitle(QPainter& painter, const OcDiagram& diagram, QSizeF size) {
  painter.setFont(PixelFont(13, true));
  painter.setPen(Qt::black);
  const Ephemeris& e = diagram.ephemeris;
  QString text = QStringLiteral("C = %1 %2 + %3 \u00d7 E")
                     .arg(TimeStandardLabel(e.standard), QString::number(e.epoch, 'f', 5),
                          QString::number(e.period, 'g', 10));
  if (!diagram.title.empty()) text = QString::fromStdString(diagram.title) + "   " + text;
  const double width = size.width() - LeftMargin - RightMargin;
  painter.drawText(QRectF(LeftMargin, 6, width, 20), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetricsF(painter.font()).elidedText(text, Qt::ElideRight, width));
  painter.setFont(PixelFont(11));
  const QFontMetricsF metrics(painter.font());
  const std::vector<QString> lines = FitElementLines(diagram);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // The first line starts at y = 28 and each next one 14 lower, while LayOutOcPlot puts the
    // panel at 34 + 14 per line. Three lines therefore end at 70 and the panel starts at 76;
    // change both places together.
    painter.drawText(QRectF(LeftMargin, TitleHeight - 6 + FitLineHeight * i, width, FitLineHeight),
                     Qt::AlignLeft | Qt::AlignVCenter,
                     metrics.elidedText(lines[i], Qt::ElideRight, width));
  }
}

// A key in the panel's top right: the methods present, the list, the shapes, the fit.
void DrawLegend(QPainter& painter, const OcDiagram& diagram, const OcPlotGeometry& g) {
  enum class Symbol { Dot, Line, Cross };
  struct Entry {
    QColor colour;
    QString text;
    Symbol symbol = Symbol::Dot;
  };
  std::vector<Entry> entries;
  // Where the methods stand side by side, the key says which is drawn leftmost and rightmost.
  std::vector<TimingMethod> present;
  // Walks the methods in the order MethodOffset uses for its shifts, so the first and last ones
  // present are the outermost markers of a group. Excluded points count as present, because they
  // are drawn as well.
  for (const TimingMethodEntry& entry : TimingMethods()) {
    const TimingMethod m = entry.method;
    if (std::any_of(diagram.points.begin(), diagram.points.end(), [m](const OcPoint& p) {
          return p.minimum.fromRun && p.minimum.method == TimingMethodKey(m);
        })) {
      present.push_back(m);
    }
  }
  for (const TimingMethod m : present) {
    QString text = MethodName(m);
    // With one method there are no sides to name; with three, the middle one gets no side.
    if (present.size() > 1 && m == present.front()) text += QStringLiteral(" (left)");
    if (present.size() > 1 && m == present.back()) text += QStringLiteral(" (right)");
    if (m == diagram.fitMethod) text += QStringLiteral(" (fitted)");
    entries.push_back({MethodColour(m), text});
  }
  if (std::any_of(diagram.points.begin(), diagram.points.end(),
                  [](const OcPoint& p) { return !p.minimum.fromRun; })) {
    entries.push_back({ListColour, QStringLiteral("minima list (squares)")});
  }
  // Added unconditionally, so the key always has at least one row.
  entries.push_back({Qt::black, QStringLiteral("filled: I, open: II")});
  if (std::any_of(diagram.points.begin(), diagram.points.end(),
                  [](const OcPoint& p) { return p.excluded; })) {
    entries.push_back(
        {QColor(120, 120, 120), QStringLiteral("left out of the fit"), Symbol::Cross});
  }
  if (diagram.fit) {
    entries.push_back({FitColour,
                       diagram.fit->model == EphemerisModel::Linear
                           ? QStringLiteral("linear ephemeris")
                           : QStringLiteral("quadratic ephemeris"),
                       Symbol::Line});
  }
  if (diagram.modelFit) {
    const oc::OcModel model = diagram.modelFit->model;
    entries.push_back(
        {FitColour,
         QStringLiteral("model %1").arg(QString::fromUtf8(oc::OcModelName(model))) +
             (oc::EntryOf(model).apsidal ? QStringLiteral(" (II dashed)") : QString()),
         Symbol::Line});
  }
  painter.setFont(PixelFont(11));
  const double rowHeight = 15.0;
  const double width = 190.0;
  const double height = rowHeight * static_cast<double>(entries.size()) + 6;
  // In the corner of the panel that hides the fewest points.
  QRectF box;
  // -1 means no corner has been tried, so the first one is taken whatever it hides.
  int hidden = -1;
  // The order is the preference: a later corner wins only by hiding strictly fewer points, so a
  // tie stays with the earlier one and an empty diagram gets the top right.
  for (const QPointF corner : {QPointF(g.panel.right() - width - 6, g.panel.top() + 6),
                               QPointF(g.panel.left() + 6, g.panel.top() + 6),
                               QPointF(g.panel.right() - width - 6, g.panel.bottom() - height - 6),
                               QPointF(g.panel.left() + 6, g.panel.bottom() - height - 6)}) {
    const QRectF candidate(corner, QSizeF(width, height));
    // Grown by the marker's radius, so that a marker whose centre is just outside the box but
    // whose edge would be covered still counts.
    const QRectF reach =
        candidate.adjusted(-MarkerRadius, -MarkerRadius, MarkerRadius, MarkerRadius);
    int count = 0;
    // Tests the markers of the O - C panel only, which is where the box goes.
    for (const OcPoint& point : diagram.points) {
      count += reach.contains(OcMarkerPixel(diagram, g, point)) ? 1 : 0;
    }
    if (hidden < 0 || count < hidden) {
      hidden = count;
      box = candidate;
    }
  }
  painter.setPen(QColor(200, 200, 200));
  // Slightly see-through, so points under the box still show faintly.
  painter.setBrush(QColor(255, 255, 255, 225));
  painter.drawRect(box);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const double y = box.top() + 3 + rowHeight * i + rowHeight / 2;
    const QPointF centre(box.left() + 13, y);
    switch (entries[i].symbol) {
      case Symbol::Line:
        painter.setPen(QPen(entries[i].colour, 2));
        painter.drawLine(QPointF(box.left() + 6, y), QPointF(box.left() + 20, y));
        break;
      case Symbol::Cross:
        painter.setPen(QPen(entries[i].colour, 1.5));
        painter.drawLine(centre + QPointF(-4, -4), centre + QPointF(4, 4));
        painter.drawLine(centre + QPointF(-4, 4), centre + QPointF(4, -4));
        break;
      case Symbol::Dot:
        painter.setPen(entries[i].colour);
        painter.setBrush(entries[i].colour);
        painter.drawEllipse(centre, 3.5, 3.5);
        break;
    }
    painter.setPen(Qt::black);
    painter.drawText(QRectF(box.left() + 26, y - 7, width - 30, 14),
                     Qt::AlignLeft | Qt::AlignVCenter, entries[i].text);
  }
}

// The fitted curve across a panel: O - C, or 0 in the residual panel.
// The fitted model's O - C of minima of `kind` across the x range, sampled at the minima's own
// cycles (whole for primary minima, whole + 1/2 for secondary minima: apsidal motion is a
// function of those, and the light time of their times).
QPainterPath ModelCurve(const OcDiagram& diagram, const OcPlotGeometry& g, MinimumType type) {
  // The caller must have checked that there is a model fit.
  const oc::OcModelFit& fit = *diagram.modelFit;
  QPainterPath curve;
  for (int i = 0; i <= ModelCurveSamples; ++i) {
    // Steps evenly in x from edge to edge, both ends included, which makes one point more than
    // ModelCurveSamples.
    const double x = g.xMin + (g.xMax - g.xMin) * i / ModelCurveSamples;
    // Moves the sample to a cycle that can hold such a minimum: an x at cycle 12.7 gives 13 for
    // primary and 12.5 for secondary minima. Floor keeps this right below zero, where -0.3 gives
    // -0.5.
    const double cycle = type == MinimumType::Primary ? std::nearbyint(CycleOfX(diagram, x))
                                                      : std::floor(CycleOfX(diagram, x)) + 0.5;
    const double time = CalculatedTime(diagram.ephemeris, cycle);
    const double oc = oc::ModelOcAt(fit, cycle, time, ModelKindOf(type));
    // Plotted at the moved cycle, not at the sampled x. In a close zoom many samples fall on the
    // same minimum and the curve becomes straight pieces between minima; its ends may lie outside
    // the panel, where the caller's clip cuts them.
    const QPointF at(g.xToPixel(diagram.againstDate ? time : cycle), g.yToPixel(oc));
    if (i == 0) {
      curve.moveTo(at);
    } else {
      curve.lineTo(at);
    }
  }
  return curve;
}

// Call only when HasFit is true: without a model fit, diagram.fit is used unchecked. A model fit
// takes precedence over an ephemeris fit, as it does in FitResidual and FitElementLines, so curve,
// residuals and text describe the same fit.
void DrawFitCurve(QPainter& painter, const OcDiagram& diagram, const OcPlotGeometry& g) {
  painter.setBrush(Qt::NoBrush);
  if (diagram.modelFit) {
    painter.setPen(QPen(FitColour, 2));
    painter.drawPath(ModelCurve(diagram, g, MinimumType::Primary));
    // Apsidal motion moves the secondary minima the other way: their own curve, dashed.
    if (oc::EntryOf(diagram.modelFit->model).apsidal) {
      painter.setPen(QPen(FitColour, 2, Qt::DashLine));
      painter.drawPath(ModelCurve(diagram, g, MinimumType::Secondary));
    }
    return;
  }
  QPainterPath curve;
  for (int i = 0; i <= CurveSamples; ++i) {
    const double x = g.xMin + (g.xMax - g.xMin) * i / CurveSamples;
    // The ephemeris fit is evaluated at fractional cycles too, so unlike a model's curve it needs
    // no rounding to the minima.
    const QPointF at(g.xToPixel(x), g.yToPixel(diagram.fit->OcAt(CycleOfX(diagram, x))));
    if (i == 0) {
      curve.moveTo(at);
    } else {
      curve.lineTo(at);
    }
  }
  painter.setPen(QPen(FitColour, 2));
  painter.drawPath(curve);
}

// The points of one panel in layers, all error bars of a layer under its markers: excluded
// points at the bottom, then the methods the fit does not take, the list, and the fitted
// method's times on top. `at` gives a point's marker pixel and its error bar's ends, or nothing
// when the point is not drawn in the panel.
struct PointPlace {
  QPointF marker;
  // In pixels, where y grows downwards, so barTop is the end with the larger value. Equal ends
  // mean that there is no bar.
  double barTop = 0.0, barBottom = 0.0;
};
void DrawPoints(QPainter& painter, const OcDiagram& diagram,
                const std::function<std::optional<PointPlace>(const OcPoint&)>& at) {
  // The order of the tests matters: an excluded point goes to the bottom even when it belongs to
  // the fitted method.
  const auto layer = [&diagram](const OcPoint& point) {
    if (point.excluded) return 0;
    if (!point.minimum.fromRun) return 2;
    return point.minimum.method == TimingMethodKey(diagram.fitMethod) ? 3 : 1;
  };
  // The outer loop is the layer and the inner one bars before markers, so a bar may cross markers
  // of lower layers but not those of its own.
  for (int pass = 0; pass <= 3; ++pass) {
    for (const bool bars : {true, false}) {
      for (const OcPoint& point : diagram.points) {
        if (layer(point) != pass) continue;
        const std::optional<PointPlace> place = at(point);
        if (!place) continue;
        if (bars && place->barTop != place->barBottom) {
          painter.setPen(QPen(PointColour(point), 1));
          painter.drawLine(QPointF(place->marker.x(), place->barTop),
                           QPointF(place->marker.x(), place->barBottom));
        } else if (!bars) {
          DrawMarker(painter, point, place->marker);
        }
      }
    }
  }
}

}  // namespace

// The switch names each standard without a default, which lets a compiler warn when a new one is
// added; a value outside the enum gives an empty label.
QString TimeStandardLabel(TimeStandard standard) {
  switch (standard) {
    case TimeStandard::JdUtc:
      return QStringLiteral("JD");
    case TimeStandard::HjdUtc:
      return QStringLiteral("HJD");
    case TimeStandard::BjdTdb:
      return QStringLiteral("BJD_TDB");
  }
  return {};
}

// The x value before any shift for the method. LayOutOcPlot takes its range from this, so the
// shifts do not influence the axis.
double OcPointX(const OcDiagram& diagram, const OcPoint& point) {
  return diagram.againstDate ? point.minimum.time : point.position.cycle;
}

// Needs xMax to differ from xMin. With the panel from 78 and 706 wide and a range of 0 to 100, x =
// 25 lands at 254.5. Values out of range give pixels outside the panel.
double OcPlotGeometry::xToPixel(double x) const {
  return panel.left() + (x - xMin) / (xMax - xMin) * panel.width();
}

// Turned over, because pixel rows grow downwards: yMax is at the panel's top and yMin at its
// bottom.
double OcPlotGeometry::yToPixel(double oc) const {
  return panel.top() + (yMax - oc) / (yMax - yMin) * panel.height();
}

double OcPlotGeometry::residualToPixel(double residual) const {
  return residualPanel.top() +
         (residualMax - residual) / (residualMax - residualMin) * residualPanel.height();
}

// The inverse of xToPixel. It carries on linearly beyond the panel's edges, so callers that want
// to stay inside must limit the pixel first.
double OcPlotGeometry::pixelToX(double px) const {
  return xMin + (px - panel.left()) / panel.width() * (xMax - xMin);
}

double OcPlotGeometry::pixelToY(double py) const {
  return yMax - (py - panel.top()) / panel.height() * (yMax - yMin);
}

// A shift in pixels that keeps several methods' times of one minimum apart. Being in pixels it
// does not grow with the zoom and changes no value. List minima and unknown method keys stay at
// their true x.
double MethodOffset(const OcPoint& point) {
  if (!point.minimum.fromRun) return 0.0;
  const std::optional<TimingMethod> method = TimingMethodFromKey(point.minimum.method);
  if (!method) return 0.0;
  // In the list's order about the middle one: Kwee, Fourier, SI at -1, 0, +1 spacings.
  const std::span<const TimingMethodEntry> methods = TimingMethods();
  const auto at = std::find_if(methods.begin(), methods.end(), [&](const TimingMethodEntry& entry) {
    return entry.method == *method;
  });
  const double index = static_cast<double>(at - methods.begin());
  return (index - static_cast<double>(methods.size() - 1) / 2.0) * MethodSpacing;
}

// Decides whether there is a residual panel, and guards DrawFitCurve.
bool HasFit(const OcDiagram& diagram) {
  return diagram.fit.has_value() || diagram.modelFit.has_value();
}

// The point's O - C minus the one the fit predicts: 0.0030 against 0.0021 leaves 0.0009. A model
// also needs the observed time and the kind of minimum, an ephemeris fit only the cycle. Excluded
// points get a residual too.
std::optional<double> FitResidual(const OcDiagram& diagram, const OcPoint& point) {
  if (diagram.modelFit) {
    return point.position.oc - oc::ModelOcAt(*diagram.modelFit, point.position.cycle,
                                             point.minimum.time, ModelKindOf(point.minimum.type));
  }
  if (!diagram.fit) return std::nullopt;
  return point.position.oc - diagram.fit->OcAt(point.position.cycle);
}

// Drawing, the legend's choice of corner, hit testing and pointPixel all use this position, so a
// click finds the marker where it is seen. It is not limited to the panel: a zoom can put it
// outside.
QPointF OcMarkerPixel(const OcDiagram& diagram, const OcPlotGeometry& g, const OcPoint& point) {
  return {g.xToPixel(OcPointX(diagram, point)) + MethodOffset(point),
          g.yToPixel(point.position.oc)};
}

// Has the same x as the point's marker in the O - C panel, shift included, so the two stand one
// above the other.
std::optional<QPointF> ResidualMarkerPixel(const OcDiagram& diagram, const OcPlotGeometry& g,
                                           const OcPoint& point) {
  const std::optional<double> residual = FitResidual(diagram, point);
  if (!residual || !g.hasResiduals()) return std::nullopt;
  return QPointF(g.xToPixel(OcPointX(diagram, point)) + MethodOffset(point),
                 g.residualToPixel(*residual));
}

// A model's lines: its summary, then its parameters three to a line, as the batch command prints
// them (oc/models/fit_lines.h) with full Julian dates.
std::vector<QString> ModelElementLines(const oc::OcModelFit& fit) {
  QStringList summary, parameters;
  const QStringList lines = QString::fromStdString(oc::OcFitLines(fit, ReducedJulianDateOffset))
                                .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  for (const QString& line : lines) {
    // The plus-minus sign marks a parameter and is tested first; of the rest, only lines with one
    // of the prefixes below are kept.
    const bool parameter = line.contains(QStringLiteral(" \u00b1"));
    if (parameter) {
      parameters << line;
    } else if (line.startsWith(QStringLiteral("model=")) ||
               line.startsWith(QStringLiteral("chi2dof=")) ||
               line.startsWith(QStringLiteral("bic=")) ||
               line.startsWith(QStringLiteral("points=")) ||
               line.startsWith(QStringLiteral("errors="))) {
      summary << line;
    }
  }
  // The summary is always the first line, even if empty. Seven parameters then make three more
  // lines, of 3, 3 and 1, since mid stops at the end of the list.
  std::vector<QString> joined = {summary.join(QStringLiteral("   "))};
  for (qsizetype i = 0; i < parameters.size(); i += 3) {
    joined.push_back(parameters.mid(i, 3).join(QStringLiteral(";   ")));
  }
  return joined;
}

// DrawTitle prints these lines and LayOutOcPlot counts them to place the panel, so the result must
// depend on the diagram alone.
std::vector<QString> FitElementLines(const OcDiagram& diagram) {
  if (diagram.modelFit) return ModelElementLines(*diagram.modelFit);
  if (!diagram.fit) return {};
  // The window's fit text, one element a line, gathered into a few lines for the picture: the
  // model and the goodness of fit, the elements, the period's change.
  const QStringList lines =
      QString::fromStdString(
          EphemerisFitText(*diagram.fit,
                           TimeStandardLabel(diagram.ephemeris.standard).toStdString()))
          .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  QStringList summary, elements, change;
  for (const QString& line : lines) {
    // Strips indentation and runs of spaces, without which the prefix tests below could miss.
    const QString text = line.simplified();
    if (text.startsWith(QStringLiteral("Epoch")) || text.startsWith(QStringLiteral("Period"))) {
      elements << text;
    } else if (text.startsWith(QStringLiteral("Q ")) || text.startsWith(QStringLiteral("dP/"))) {
      change << text;
    } else {
      summary << text;
    }
  }
  std::vector<QString> joined;
  for (const QStringList* group : {&summary, &elements, &change}) {
    // Empty groups take no line, so the picture loses no height to them.
    if (!group->isEmpty()) joined.push_back(group->join(QStringLiteral(";   ")));
  }
  return joined;
}

// Places the panels first and then finds the ranges, so even a diagram without points has its
// frames. A zoom is checked here: ends that are not finite or not in rising order are ignored and
// that axis is scaled to the points.
OcPlotGeometry LayOutOcPlot(const OcDiagram& diagram, QSizeF size) {
  OcPlotGeometry g;
  const double top =
      TitleHeight + FitLineHeight * static_cast<double>(FitElementLines(diagram).size());
  // At least one pixel, so that a tiny widget gives no negative rectangle and the pixel
  // conversions do not divide by zero.
  const double width = std::max(1.0, size.width() - LeftMargin - RightMargin);
  const double height = std::max(1.0, size.height() - top - BottomMargin);
  if (HasFit(diagram)) {
    // For a picture 600 high with three fit lines, top is 76 and height 478; the residual panel
    // gets (478 - 10) * 0.30 = 140.4 and the main panel the remaining 327.6.
    const double residualHeight = std::max(1.0, (height - PanelGap) * ResidualShare);
    const double mainHeight = std::max(1.0, height - PanelGap - residualHeight);
    g.panel = QRectF(LeftMargin, top, width, mainHeight);
    g.residualPanel = QRectF(LeftMargin, top + mainHeight + PanelGap, width, residualHeight);
  } else {
    g.panel = QRectF(LeftMargin, top, width, height);
  }

  const std::optional<OcZoom>& zoom = diagram.zoom;
  const bool zoomedX =
      zoom && std::isfinite(zoom->xMin) && std::isfinite(zoom->xMax) && zoom->xMax > zoom->xMin;
  Span x, y, residual;
  for (const OcPoint& point : diagram.points) {
    const double px = OcPointX(diagram, point);
    if (!std::isfinite(px)) continue;
    // Zoomed in x, the value axes span the points shown.
    if (zoomedX && (px < zoom->xMin || px > zoom->xMax)) continue;
    const double error = ErrorOf(point);
    x.Add(px, px);
    // The whole error bar counts, not just the marker, so bars are not cut off by an automatic
    // range.
    y.Add(point.position.oc - error, point.position.oc + error);
    if (const std::optional<double> r = FitResidual(diagram, point)) {
      residual.Add(*r - error, *r + error);
    }
  }
  // With neither points nor an x zoom there is nothing to scale by, and the ranges keep the values
  // the geometry started with.
  if (!x.any && !zoomedX) return g;
  // The zero line (the ephemeris itself) is in view of the whole diagram (a zoom shows its
  // points' O - C only), and the residuals' zero (the fit) always.
  if (!zoomedX) y.Add(0.0, 0.0);
  residual.Add(0.0, 0.0);
  // Widened before the zoom is put in, so a chosen range is shown exactly, without a margin. In a
  // zoom on a gap without points, O - C runs from -0.00116 to 0.00116.
  x.Widen(0.04, 1.0);
  y.Widen(0.08, 0.002);
  residual.Widen(0.12, 0.002);
  if (zoomedX) {
    x.lo = zoom->xMin;
    x.hi = zoom->xMax;
  }
  // Checked apart from the x range, so either can hold without the other. The residual axis has no
  // zoom of its own and keeps following the points shown.
  if (zoom && zoom->setsOcRange && std::isfinite(zoom->ocMin) && std::isfinite(zoom->ocMax) &&
      zoom->ocMax > zoom->ocMin) {
    y.lo = zoom->ocMin;
    y.hi = zoom->ocMax;
  }
  g.xMin = x.lo;
  g.xMax = x.hi;
  g.yMin = y.lo;
  g.yMax = y.hi;
  g.residualMin = residual.lo;
  g.residualMax = residual.hi;
  return g;
}

// The order is the stacking: title and axes unclipped, then zero line, fit curve and points
// clipped to their panel, and the legend over them. The painter is saved and restored, so the
// caller's settings survive.
void DrawOcDiagram(QPainter& painter, const OcDiagram& diagram, QSizeF size) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.fillRect(QRectF(QPointF(0, 0), size), Qt::white);
  const OcPlotGeometry g = LayOutOcPlot(diagram, size);
  DrawTitle(painter, diagram, size);
  DrawAxes(painter, diagram, g);

  // Under a zoom, the zero line, the curve and the points can all reach beyond the panel.
  painter.setClipRect(g.panel);
  painter.setPen(QPen(ZeroColour, 1, Qt::DashLine));
  painter.drawLine(QPointF(g.panel.left(), g.yToPixel(0.0)),
                   QPointF(g.panel.right(), g.yToPixel(0.0)));
  if (HasFit(diagram)) DrawFitCurve(painter, diagram, g);
  DrawPoints(painter, diagram, [&](const OcPoint& point) -> std::optional<PointPlace> {
    const double error = ErrorOf(point);
    return PointPlace{OcMarkerPixel(diagram, g, point), g.yToPixel(point.position.oc + error),
                      g.yToPixel(point.position.oc - error)};
  });

  if (g.hasResiduals()) {
    painter.setClipRect(g.residualPanel);
    painter.setPen(QPen(FitColour, 1.5));
    painter.drawLine(QPointF(g.residualPanel.left(), g.residualToPixel(0.0)),
                     QPointF(g.residualPanel.right(), g.residualToPixel(0.0)));
    DrawPoints(painter, diagram, [&](const OcPoint& point) -> std::optional<PointPlace> {
      const std::optional<QPointF> at = ResidualMarkerPixel(diagram, g, point);
      if (!at) return std::nullopt;
      // A marker position exists only when there is a residual, so this dereference holds.
      const double r = *FitResidual(diagram, point);
      const double error = ErrorOf(point);
      return PointPlace{*at, g.residualToPixel(r + error), g.residualToPixel(r - error)};
    });
  }
  // The clip is still the residual panel here; left on, it would cut away the legend, which lies
  // in the O - C panel.
  painter.setClipping(false);
  DrawLegend(painter, diagram, g);
  painter.restore();
}

// Returns an index into diagram.points, or -1 when no marker is within reach. A point can be hit
// at its marker in either panel, but only where the marker's centre is inside that panel, so
// points zoomed out of view do not answer.
int NearestOcPoint(const OcDiagram& diagram, QSizeF size, QPointF pixel, double reach) {
  const OcPlotGeometry g = LayOutOcPlot(diagram, size);
  int nearest = -1;
  // Squared, to compare without a root: with a reach of 8, a marker 3 and 4 pixels away has 25
  // against 64 and is taken.
  double best = reach * reach;
  for (std::size_t i = 0; i < diagram.points.size(); ++i) {
    const OcPoint& point = diagram.points[i];
    std::vector<QPointF> drawn;
    if (const QPointF at = OcMarkerPixel(diagram, g, point); g.panel.contains(at)) {
      drawn.push_back(at);
    }
    if (const std::optional<QPointF> at = ResidualMarkerPixel(diagram, g, point);
        at && g.residualPanel.contains(*at)) {
      drawn.push_back(*at);
    }
    for (const QPointF& at : drawn) {
      const double dx = at.x() - pixel.x();
      const double dy = at.y() - pixel.y();
      const double distance = dx * dx + dy * dy;
      // A marker exactly at the reach still counts, and between equal distances the later point
      // wins.
      if (distance <= best) {
        best = distance;
        nearest = static_cast<int>(i);
      }
    }
  }
  return nearest;
}

// The band may be dragged in any direction and past the frame; it is normalised and cut to the
// panel. With a panel from 78 to 784 showing 0 to 100, a band from 431 to 900 gives 50 to 100. A
// band wholly to one side gives ends in falling order, which LayOutOcPlot ignores.
OcZoom ZoomOfPixels(const OcDiagram& diagram, QSizeF size, QRectF pixels) {
  const OcPlotGeometry g = LayOutOcPlot(diagram, size);
  const QRectF r = pixels.normalized();
  OcZoom zoom;
  zoom.xMin = g.pixelToX(std::max(r.left(), g.panel.left()));
  zoom.xMax = g.pixelToX(std::min(r.right(), g.panel.right()));
  // The band's centre decides: in the O - C panel both axes are zoomed, elsewhere, as in the
  // residual panel, x alone.
  if (g.panel.contains(r.center())) {
    zoom.setsOcRange = true;
    // The lower edge on screen is the smaller O - C, hence bottom for the minimum.
    zoom.ocMin = g.pixelToY(std::min(r.bottom(), g.panel.bottom()));
    zoom.ocMax = g.pixelToY(std::max(r.top(), g.panel.top()));
  }
  return zoom;
}

// Divides the distances to both ends by the factor, so the value under the pointer keeps its
// pixel. For 0 to 100 with the pointer at 25, a factor of 1.25 gives 5 to 85, where 25 is still a
// quarter of the way along; 0.8 then leads back to 0 to 100. The factor must be positive.
OcZoom ZoomAbout(const OcDiagram& diagram, QSizeF size, QPointF pixel, double factor) {
  const OcPlotGeometry g = LayOutOcPlot(diagram, size);
  const double x = g.pixelToX(pixel.x());
  OcZoom zoom;
  zoom.xMin = x - (x - g.xMin) / factor;
  zoom.xMax = x + (g.xMax - x) / factor;
  if (g.panel.contains(pixel)) {
    const double y = g.pixelToY(pixel.y());
    zoom.setsOcRange = true;
    zoom.ocMin = y - (y - g.yMin) / factor;
    zoom.ocMax = y + (g.yMax - y) / factor;
  } else if (diagram.zoom && diagram.zoom->setsOcRange) {
    // Zoomed about a point of the residual panel: the O - C range stays as it was.
    zoom.setsOcRange = true;
    zoom.ocMin = g.yMin;
    zoom.ocMax = g.yMax;
  }
  return zoom;
}

QImage RenderOcDiagram(const OcDiagram& diagram, QSize size) {
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  QPainter painter(&image);
  DrawOcDiagram(painter, diagram, QSizeF(size));
  // The painter has to let go of the image before the image is returned.
  painter.end();
  return image;
}

// The diagram's file is made whole in memory and written through a temporary file
// (plots/plot_files.h).
FileError WriteOcDiagram(const OcDiagram& diagram, QSize size, const QString& path) {
  // Laid out for the size the writer passes in, not for the captured one.
  return WritePlotFile(size, path, [&diagram](QPainter& painter, QSizeF plotSize) {
    DrawOcDiagram(painter, diagram, plotSize);
  });
}

// For callers that need no reason for a failure; WriteOcDiagram gives it.
bool SaveOcDiagram(const OcDiagram& diagram, QSize size, const QString& path) {
  return WriteOcDiagram(diagram, size, path) == FileError::None;
}

// Writes at the fixed image size. The sink may be empty, in which case the return value is the
// only sign of a failure.
bool WriteOcDiagramFile(const OcDiagram& diagram, const std::filesystem::path& file,
                        const MessageSink& report) {
  const FileError error = WriteOcDiagram(diagram, QSize(OcImageWidth, OcImageHeight),
                                         QString::fromStdString(file.string()));
  if (error == FileError::None) return true;
  if (report) report({FileErrorMessage(error), file.string()});
  return false;
}

OcPlot::OcPlot(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("ocPlot"));
  setMinimumSize(minimumSizeHint());
}

// Also the way a zoom takes effect, as it is part of the diagram.
void OcPlot::setDiagram(OcDiagram diagram) {
  diagram_ = std::move(diagram);
  hasDiagram_ = true;
  update();
}

// The message is painted in place of the plot, and new presses and wheel turns do nothing until a
// diagram is set again.
void OcPlot::clearDiagram(const QString& message) {
  diagram_ = OcDiagram{};
  hasDiagram_ = false;
  message_ = message;
  update();
}

// The marker in the O - C panel. An index out of range, negative ones included, makes at() throw
// std::out_of_range.
QPointF OcPlot::pointPixel(int index) const {
  return OcMarkerPixel(diagram_, geometryNow(),
                       diagram_.points.at(static_cast<std::size_t>(index)));
}

// Computed on each call rather than stored, so it cannot lag behind a resize or a new diagram.
OcPlotGeometry OcPlot::geometryNow() const {
  return LayOutOcPlot(diagram_, QSizeF(size()));
}

void OcPlot::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  if (!hasDiagram_) {
    DrawPlotMessage(painter, message_, QSizeF(size()));
    return;
  }
  DrawOcDiagram(painter, diagram_, QSizeF(size()));
  // Drawn last, as a see-through band over the finished plot.
  if (dragging_) painter.fillRect(QRectF(pressAt_, dragTo_).normalized(), DragColour);
}

// A press only notes where it began; whether it is a click or a drag is settled by the moves that
// follow.
void OcPlot::mousePressEvent(QMouseEvent* event) {
  if (!hasDiagram_ || event->button() != Qt::LeftButton) return;
  pressed_ = true;
  dragging_ = false;
  pressAt_ = dragTo_ = event->position();
}

void OcPlot::mouseMoveEvent(QMouseEvent* event) {
  if (!pressed_) return;
  dragTo_ = event->position();
  const QPointF moved = dragTo_ - pressAt_;
  // Measured on the larger of the two directions: exactly 5 pixels is still a click. Once begun, a
  // drag stays one even if the pointer returns to its start.
  if (!dragging_ && std::max(std::fabs(moved.x()), std::fabs(moved.y())) > DragThreshold) {
    dragging_ = true;
  }
  if (dragging_) update();
}

void OcPlot::mouseReleaseEvent(QMouseEvent* event) {
  if (!pressed_ || event->button() != Qt::LeftButton) return;
  // The press and drag state is cleared before a signal goes out, so a slot that replaces the
  // diagram finds the gesture finished.
  pressed_ = false;
  if (dragging_) {
    dragging_ = false;
    update();
    const QRectF band = QRectF(pressAt_, event->position()).normalized();
    // A zoom always sets the x range, so a narrow band, such as an almost vertical drag, is
    // dropped. It does not count as a click either.
    if (band.width() > DragThreshold) emit zoomChosen(ZoomOfPixels(diagram_, QSizeF(size()), band));
    return;
  }
  const int index = NearestOcPoint(diagram_, QSizeF(size()), event->position());
  if (index >= 0) emit pointClicked(index);
}

void OcPlot::wheelEvent(QWheelEvent* event) {
  if (!hasDiagram_ || event->angleDelta().y() == 0) return;
  // One notch (120) enlarges by a quarter; turning back undoes it.
  const double factor = std::pow(1.25, event->angleDelta().y() / 120.0);
  emit zoomChosen(ZoomAbout(diagram_, QSizeF(size()), event->position(), factor));
  event->accept();
}

}  // namespace kelvara
