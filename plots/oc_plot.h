// The O-C diagram: O - C (days) of every minimum against its cycle number E or its date, with
// error bars; this run's minima coloured by method (as in the light-curve view), the minima of a
// loaded list in grey; primary minima filled, secondary minima open (circles for this run,
// squares for a list); a point the user left out of the fit crossed out and pale; the fitted
// ephemeris as a curve of O - C; and a zero line, the ephemeris the O - C were formed with.
//
// Drawn with QPainter into any paint device at a size in pixels (like the light-curve plot), so
// the window, the batch command's --oc-plot and an export look alike.
#pragma once

#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QWidget>
#include <filesystem>

#include "methods/message_sink.h"
#include "oc/oc_points.h"

class QPainter;

namespace kelvara {

// "HJD", "BJD_TDB", "JD": how a time on a standard is labelled.
QString TimeStandardLabel(TimeStandard standard);

// The x value of a point: its cycle number, or its reduced Julian date when the diagram is
// against the date.
double OcPointX(const OcDiagram& diagram, const OcPoint& point);

struct OcPlotGeometry {
  QRectF panel;
  double xMin = 0.0, xMax = 1.0;
  double yMin = -0.01, yMax = 0.01;  // O - C, days; yMax at the top

  double xToPixel(double x) const;
  double yToPixel(double oc) const;
};

OcPlotGeometry LayOutOcPlot(const OcDiagram& diagram, QSizeF size);

void DrawOcDiagram(QPainter& painter, const OcDiagram& diagram, QSizeF size);

// The index of the point drawn nearest to `pixel` within `reach` pixels, or -1.
int NearestOcPoint(const OcDiagram& diagram, QSizeF size, QPointF pixel, double reach = 8.0);

inline constexpr int OcImageWidth = 1000;
inline constexpr int OcImageHeight = 640;

QImage RenderOcDiagram(const OcDiagram& diagram, QSize size);

// A PDF page when the name ends in ".pdf" (any case), a PNG image otherwise, written whole
// through a temporary file (plots/plot_files.h); false on failure.
bool SaveOcDiagram(const OcDiagram& diagram, QSize size, const QString& path);

// The batch command's --oc-plot: a PNG of OcImageWidth x OcImageHeight, written whole through a
// temporary file; a failure is reported as "Error!!" and the file-error text ("Out of memory.",
// "Error: Disk full.", ...) naming the file.
bool WriteOcDiagramFile(const OcDiagram& diagram, const std::filesystem::path& file,
                        const MessageSink& report);

// The widget that shows the diagram; a click near a point asks for it to be left out of the fit
// or taken back.
class OcPlot : public QWidget {
  Q_OBJECT

 public:
  explicit OcPlot(QWidget* parent = nullptr);

  void setDiagram(OcDiagram diagram);
  void clearDiagram(const QString& message);
  bool hasDiagram() const { return hasDiagram_; }
  const OcDiagram& diagram() const { return diagram_; }
  // The pixel of point `index` at the widget's current size.
  QPointF pointPixel(int index) const;

  QSize sizeHint() const override { return {860, 520}; }
  QSize minimumSizeHint() const override { return {360, 240}; }

 signals:
  void pointClicked(int index);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  OcDiagram diagram_;
  bool hasDiagram_ = false;
  QString message_;
};

}  // namespace kelvara
