#include "plots/oc_plot.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "io/file_error.h"
#include "plots/light_curve_plot.h"
#include "plots/plot_axes.h"
#include "plots/plot_files.h"

namespace kelvara {
namespace {

constexpr double LeftMargin = 78.0;
constexpr double RightMargin = 16.0;
constexpr double TopMargin = 34.0;
constexpr double BottomMargin = 46.0;
constexpr double MarkerRadius = 4.0;
constexpr int CurveSamples = 400;

const QColor ListColour(90, 90, 90);
const QColor ExcludedColour(175, 175, 175);
const QColor FitColour(235, 125, 15);
const QColor FrameColour(90, 90, 90);
const QColor ZeroColour(160, 160, 160);

QColor PointColour(const OcPoint& point) {
  if (point.excluded) return ExcludedColour;
  if (!point.minimum.fromRun) return ListColour;
  const std::optional<TimingMethod> method = TimingMethodFromKey(point.minimum.method);
  return method ? MethodColour(*method) : ListColour;
}

double ErrorOf(const OcPoint& point) {
  const double error = point.minimum.error.value_or(0.0);
  return std::isfinite(error) && error > 0.0 ? error : 0.0;
}

// The x value on the diagram's axis of a continuous cycle number.
double CycleOfX(const OcDiagram& diagram, double x) {
  if (!diagram.againstDate) return x;
  return (x - CalculatedTime(diagram.ephemeris, 0.0)) / diagram.ephemeris.period;
}

void DrawMarker(QPainter& painter, const OcPoint& point, QPointF at) {
  const QColor colour = PointColour(point);
  painter.setPen(QPen(colour, 1.5));
  const bool filled = point.minimum.type == MinimumType::Primary;
  painter.setBrush(filled ? QBrush(colour) : QBrush(Qt::white));
  const QRectF box(at.x() - MarkerRadius, at.y() - MarkerRadius, 2 * MarkerRadius,
                   2 * MarkerRadius);
  if (point.minimum.fromRun) {
    painter.drawEllipse(box);
  } else {
    painter.drawRect(box);
  }
  if (point.excluded) {
    painter.setPen(QPen(QColor(120, 120, 120), 1.5));
    const double r = MarkerRadius + 2.0;
    painter.drawLine(QPointF(at.x() - r, at.y() - r), QPointF(at.x() + r, at.y() + r));
    painter.drawLine(QPointF(at.x() - r, at.y() + r), QPointF(at.x() + r, at.y() - r));
  }
}

void DrawAxes(QPainter& painter, const OcDiagram& diagram, const OcPlotGeometry& g) {
  painter.setPen(FrameColour);
  painter.setBrush(Qt::NoBrush);
  painter.drawRect(g.panel);
  painter.setFont(PixelFont(11));
  const Ticks xTicks = NiceTicks(g.xMin, g.xMax, 8);
  for (double x : xTicks.values) {
    const double px = g.xToPixel(x);
    painter.drawLine(QPointF(px, g.panel.bottom()), QPointF(px, g.panel.bottom() - 4));
    painter.drawText(QRectF(px - 50, g.panel.bottom() + 3, 100, 14),
                     Qt::AlignHCenter | Qt::AlignTop, QString::number(x, 'f', xTicks.decimals));
  }
  const Ticks yTicks = NiceTicks(g.yMin, g.yMax, 7);
  for (double y : yTicks.values) {
    const double py = g.yToPixel(y);
    painter.drawLine(QPointF(g.panel.left(), py), QPointF(g.panel.left() + 4, py));
    painter.drawText(QRectF(0, py - 7, LeftMargin - 6, 14), Qt::AlignRight | Qt::AlignVCenter,
                     QString::number(y, 'f', yTicks.decimals));
  }
  painter.setFont(PixelFont(12));
  painter.setPen(Qt::black);
  const QString standard = TimeStandardLabel(diagram.ephemeris.standard);
  const QString xLabel = diagram.againstDate ? standard + QStringLiteral(" \u2212 2400000")
                                             : QStringLiteral("cycle E");
  painter.drawText(QRectF(g.panel.left(), g.panel.bottom() + 20, g.panel.width(), 18),
                   Qt::AlignHCenter | Qt::AlignTop, xLabel);
  painter.save();
  painter.translate(14, g.panel.center().y());
  painter.rotate(-90);
  painter.drawText(QRectF(-g.panel.height() / 2, -9, g.panel.height(), 18), Qt::AlignCenter,
                   QStringLiteral("O \u2212 C (days)"));
  painter.restore();
}

void DrawTitle(QPainter& painter, const OcDiagram& diagram, QSizeF size) {
  painter.setFont(PixelFont(13, true));
  painter.setPen(Qt::black);
  const Ephemeris& e = diagram.ephemeris;
  QString text = QStringLiteral("C = %1 %2 + %3 \u00d7 E")
                     .arg(TimeStandardLabel(e.standard), QString::number(e.epoch, 'f', 5),
                          QString::number(e.period, 'g', 10));
  if (!diagram.title.empty()) text = QString::fromStdString(diagram.title) + "   " + text;
  painter.drawText(QRectF(LeftMargin, 6, size.width() - LeftMargin - RightMargin, 20),
                   Qt::AlignLeft | Qt::AlignVCenter, text);
}

// A key in the panel's top right: the methods present, the list, the shapes, the fit.
void DrawLegend(QPainter& painter, const OcDiagram& diagram, const OcPlotGeometry& g) {
  struct Entry {
    QColor colour;
    QString text;
    bool line = false;
  };
  std::vector<Entry> entries;
  for (const TimingMethodEntry& entry : TimingMethods()) {
    const TimingMethod m = entry.method;
    const bool present =
        std::any_of(diagram.points.begin(), diagram.points.end(), [m](const OcPoint& p) {
          return p.minimum.fromRun && p.minimum.method == TimingMethodKey(m);
        });
    if (!present) continue;
    QString text = MethodName(m);
    if (m == diagram.fitMethod) text += QStringLiteral(" (fitted)");
    entries.push_back({MethodColour(m), text});
  }
  if (std::any_of(diagram.points.begin(), diagram.points.end(),
                  [](const OcPoint& p) { return !p.minimum.fromRun; })) {
    entries.push_back({ListColour, QStringLiteral("minima list (squares)")});
  }
  entries.push_back({Qt::black, QStringLiteral("filled: I, open: II")});
  if (diagram.fit) {
    entries.push_back({FitColour,
                       diagram.fit->model == EphemerisModel::Linear
                           ? QStringLiteral("linear ephemeris")
                           : QStringLiteral("quadratic ephemeris"),
                       true});
  }
  painter.setFont(PixelFont(11));
  const double rowHeight = 15.0;
  const double width = 190.0;
  const double height = rowHeight * static_cast<double>(entries.size()) + 6;
  // In the corner of the panel that hides the fewest points.
  QRectF box;
  int hidden = -1;
  for (const QPointF corner : {QPointF(g.panel.right() - width - 6, g.panel.top() + 6),
                               QPointF(g.panel.left() + 6, g.panel.top() + 6),
                               QPointF(g.panel.right() - width - 6, g.panel.bottom() - height - 6),
                               QPointF(g.panel.left() + 6, g.panel.bottom() - height - 6)}) {
    const QRectF candidate(corner, QSizeF(width, height));
    const QRectF reach =
        candidate.adjusted(-MarkerRadius, -MarkerRadius, MarkerRadius, MarkerRadius);
    int count = 0;
    for (const OcPoint& point : diagram.points) {
      count += reach.contains(
                   QPointF(g.xToPixel(OcPointX(diagram, point)), g.yToPixel(point.position.oc)))
                   ? 1
                   : 0;
    }
    if (hidden < 0 || count < hidden) {
      hidden = count;
      box = candidate;
    }
  }
  painter.setPen(QColor(200, 200, 200));
  painter.setBrush(QColor(255, 255, 255, 225));
  painter.drawRect(box);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const double y = box.top() + 3 + rowHeight * i + rowHeight / 2;
    if (entries[i].line) {
      painter.setPen(QPen(entries[i].colour, 2));
      painter.drawLine(QPointF(box.left() + 6, y), QPointF(box.left() + 20, y));
    } else {
      painter.setPen(entries[i].colour);
      painter.setBrush(entries[i].colour);
      painter.drawEllipse(QPointF(box.left() + 13, y), 3.5, 3.5);
    }
    painter.setPen(Qt::black);
    painter.drawText(QRectF(box.left() + 26, y - 7, width - 30, 14),
                     Qt::AlignLeft | Qt::AlignVCenter, entries[i].text);
  }
}

}  // namespace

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

double OcPointX(const OcDiagram& diagram, const OcPoint& point) {
  return diagram.againstDate ? point.minimum.time : point.position.cycle;
}

double OcPlotGeometry::xToPixel(double x) const {
  return panel.left() + (x - xMin) / (xMax - xMin) * panel.width();
}

double OcPlotGeometry::yToPixel(double oc) const {
  return panel.top() + (yMax - oc) / (yMax - yMin) * panel.height();
}

OcPlotGeometry LayOutOcPlot(const OcDiagram& diagram, QSizeF size) {
  OcPlotGeometry g;
  g.panel = QRectF(LeftMargin, TopMargin, std::max(1.0, size.width() - LeftMargin - RightMargin),
                   std::max(1.0, size.height() - TopMargin - BottomMargin));
  bool any = false;
  double xLo = 0, xHi = 0, yLo = 0, yHi = 0;
  for (const OcPoint& point : diagram.points) {
    const double x = OcPointX(diagram, point);
    const double error = ErrorOf(point);
    const double lo = point.position.oc - error;
    const double hi = point.position.oc + error;
    if (!std::isfinite(x) || !std::isfinite(lo) || !std::isfinite(hi)) continue;
    if (!any) {
      xLo = xHi = x;
      yLo = lo;
      yHi = hi;
      any = true;
    }
    xLo = std::min(xLo, x);
    xHi = std::max(xHi, x);
    yLo = std::min(yLo, lo);
    yHi = std::max(yHi, hi);
  }
  if (!any) return g;
  // The zero line (the ephemeris itself) is always in view.
  yLo = std::min(yLo, 0.0);
  yHi = std::max(yHi, 0.0);
  const double xSpan = xHi - xLo > 0.0 ? xHi - xLo : 1.0;
  const double ySpan = yHi - yLo > 0.0 ? yHi - yLo : 0.002;
  g.xMin = xLo - 0.04 * xSpan;
  g.xMax = xHi + 0.04 * xSpan;
  g.yMin = yLo - 0.08 * ySpan;
  g.yMax = yHi + 0.08 * ySpan;
  return g;
}

void DrawOcDiagram(QPainter& painter, const OcDiagram& diagram, QSizeF size) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.fillRect(QRectF(QPointF(0, 0), size), Qt::white);
  const OcPlotGeometry g = LayOutOcPlot(diagram, size);
  DrawTitle(painter, diagram, size);
  DrawAxes(painter, diagram, g);
  painter.setClipRect(g.panel);

  painter.setPen(QPen(ZeroColour, 1, Qt::DashLine));
  painter.drawLine(QPointF(g.panel.left(), g.yToPixel(0.0)),
                   QPointF(g.panel.right(), g.yToPixel(0.0)));

  if (diagram.fit) {
    QPainterPath curve;
    for (int i = 0; i <= CurveSamples; ++i) {
      const double x = g.xMin + (g.xMax - g.xMin) * i / CurveSamples;
      const QPointF at(g.xToPixel(x), g.yToPixel(diagram.fit->OcAt(CycleOfX(diagram, x))));
      if (i == 0) {
        curve.moveTo(at);
      } else {
        curve.lineTo(at);
      }
    }
    painter.setPen(QPen(FitColour, 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(curve);
  }

  // In layers, each point's error bar under its marker: excluded points at the bottom, then the
  // methods the fit does not take, the list, and the fitted method's times on top.
  const auto layer = [&diagram](const OcPoint& point) {
    if (point.excluded) return 0;
    if (!point.minimum.fromRun) return 2;
    return point.minimum.method == TimingMethodKey(diagram.fitMethod) ? 3 : 1;
  };
  for (int pass = 0; pass <= 3; ++pass) {
    for (const OcPoint& point : diagram.points) {
      if (layer(point) != pass) continue;
      const double x = g.xToPixel(OcPointX(diagram, point));
      const double error = ErrorOf(point);
      if (error > 0.0) {
        painter.setPen(QPen(PointColour(point), 1));
        painter.drawLine(QPointF(x, g.yToPixel(point.position.oc - error)),
                         QPointF(x, g.yToPixel(point.position.oc + error)));
      }
      DrawMarker(painter, point, QPointF(x, g.yToPixel(point.position.oc)));
    }
  }
  painter.setClipping(false);
  DrawLegend(painter, diagram, g);
  painter.restore();
}

int NearestOcPoint(const OcDiagram& diagram, QSizeF size, QPointF pixel, double reach) {
  const OcPlotGeometry g = LayOutOcPlot(diagram, size);
  int nearest = -1;
  double best = reach * reach;
  for (std::size_t i = 0; i < diagram.points.size(); ++i) {
    const OcPoint& point = diagram.points[i];
    const double dx = g.xToPixel(OcPointX(diagram, point)) - pixel.x();
    const double dy = g.yToPixel(point.position.oc) - pixel.y();
    const double distance = dx * dx + dy * dy;
    if (distance <= best) {
      best = distance;
      nearest = static_cast<int>(i);
    }
  }
  return nearest;
}

QImage RenderOcDiagram(const OcDiagram& diagram, QSize size) {
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  QPainter painter(&image);
  DrawOcDiagram(painter, diagram, QSizeF(size));
  painter.end();
  return image;
}

// The diagram's file is made whole in memory and written through a temporary file
// (plots/plot_files.h).
FileError WriteOcDiagram(const OcDiagram& diagram, QSize size, const QString& path) {
  return WritePlotFile(size, path, [&diagram](QPainter& painter, QSizeF plotSize) {
    DrawOcDiagram(painter, diagram, plotSize);
  });
}

bool SaveOcDiagram(const OcDiagram& diagram, QSize size, const QString& path) {
  return WriteOcDiagram(diagram, size, path) == FileError::None;
}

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

void OcPlot::setDiagram(OcDiagram diagram) {
  diagram_ = std::move(diagram);
  hasDiagram_ = true;
  update();
}

void OcPlot::clearDiagram(const QString& message) {
  diagram_ = OcDiagram{};
  hasDiagram_ = false;
  message_ = message;
  update();
}

QPointF OcPlot::pointPixel(int index) const {
  const OcPlotGeometry g = LayOutOcPlot(diagram_, QSizeF(size()));
  const OcPoint& point = diagram_.points.at(static_cast<std::size_t>(index));
  return {g.xToPixel(OcPointX(diagram_, point)), g.yToPixel(point.position.oc)};
}

void OcPlot::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  if (hasDiagram_) {
    DrawOcDiagram(painter, diagram_, QSizeF(size()));
  } else {
    DrawPlotMessage(painter, message_, QSizeF(size()));
  }
}

void OcPlot::mousePressEvent(QMouseEvent* event) {
  if (!hasDiagram_ || event->button() != Qt::LeftButton) return;
  const int index = NearestOcPoint(diagram_, QSizeF(size()), event->position());
  if (index >= 0) emit pointClicked(index);
}

}  // namespace kelvara
