// The O-C diagram: O - C (days) of every minimum against its cycle number E or its date, with
// error bars; this run's minima coloured by method (as in the light-curve view), the minima of a
// loaded list in grey; primary minima filled, secondary minima open (circles for this run,
// squares for a list); a point the user left out of the fit crossed out and pale; the fitted
// ephemeris as a curve of O - C, or a model's (light time, apsidal motion: its secondary minima's
// curve dashed); and a zero line, the ephemeris the O - C were formed with.
// The three methods' times of one minimum lie within seconds of each other, so each method's
// markers are drawn a few pixels to one side (Kwee to the left, sliding integrations to the
// right of the Fourier fit's, in the order of the list of methods), each marker ringed in white,
// the fitted method's on top.
//
// With a fit, a lower panel shows each point's residual from the fitted curve on the same x
// axis, and the fitted elements stand as text above the panels, so an exported picture carries
// them. A zoom (OcDiagram::zoom) shows part of the diagram; in the window a drag across the
// panels chooses it and the wheel zooms about the pointer.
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
#include <optional>
#include <vector>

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
  QRectF panel;          // O - C
  QRectF residualPanel;  // residuals from the fit; empty without a fit
  double xMin = 0.0, xMax = 1.0;
  double yMin = -0.01, yMax = 0.01;  // O - C, days; yMax at the top
  double residualMin = -0.001, residualMax = 0.001;

  bool hasResiduals() const { return !residualPanel.isEmpty(); }
  double xToPixel(double x) const;
  double yToPixel(double oc) const;
  double residualToPixel(double residual) const;
  // The inverses, for a zoom chosen on the panels.
  double pixelToX(double px) const;
  double pixelToY(double py) const;
};

OcPlotGeometry LayOutOcPlot(const OcDiagram& diagram, QSizeF size);

// How far (pixels) a point is drawn beside its place: the run's methods side by side in the
// order of their list, MethodSpacing apart about the middle one (Kwee -MethodSpacing, the Fourier
// fit 0, sliding integrations +MethodSpacing); a list's minima at their place.
inline constexpr double MethodSpacing = 9.0;
double MethodOffset(const OcPoint& point);

// Whether the diagram has a fitted curve (an ephemeris or a model).
bool HasFit(const OcDiagram& diagram);

// O - C less the fitted curve at the point's cycle (no value without a fit).
std::optional<double> FitResidual(const OcDiagram& diagram, const OcPoint& point);

// Where a point's marker is drawn in the O - C panel and in the residual panel.
QPointF OcMarkerPixel(const OcDiagram& diagram, const OcPlotGeometry& g, const OcPoint& point);
std::optional<QPointF> ResidualMarkerPixel(const OcDiagram& diagram, const OcPlotGeometry& g,
                                           const OcPoint& point);

// The fitted elements as the diagram prints them above its panels: the model, the minima and
// the goodness of fit; the epoch and period; for the quadratic model the period's change. The
// numbers are those of the window's fit text (EphemerisFitText). A model of oc/models: its
// summary (model, chi2dof, bic, points, errors), then its parameters three to a line as the batch
// command prints them (OcFitLines, full Julian dates). Empty without a fit.
std::vector<QString> FitElementLines(const OcDiagram& diagram);

void DrawOcDiagram(QPainter& painter, const OcDiagram& diagram, QSizeF size);

// The index of the point drawn nearest to `pixel` within `reach` pixels, in either panel (a
// point outside a zoomed panel is not drawn and not found), or -1.
int NearestOcPoint(const OcDiagram& diagram, QSizeF size, QPointF pixel, double reach = 8.0);

// The zoom that shows the part of the panels under the pixel rectangle `pixels`: its x range,
// and its O - C range where it lies in the O - C panel (in the residual panel only the x range).
OcZoom ZoomOfPixels(const OcDiagram& diagram, QSizeF size, QRectF pixels);

// The zoom by `factor` (above 1 enlarges) about `pixel`: the x range, and where the pixel lies
// in the O - C panel the O - C range too.
OcZoom ZoomAbout(const OcDiagram& diagram, QSizeF size, QPointF pixel, double factor);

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
// or taken back, a drag across the panels (more than a few pixels) for a zoom on the part it
// spans, a turn of the wheel for a zoom about the pointer.
class OcPlot : public QWidget {
  Q_OBJECT

 public:
  explicit OcPlot(QWidget* parent = nullptr);

  void setDiagram(OcDiagram diagram);
  void clearDiagram(const QString& message);
  bool hasDiagram() const { return hasDiagram_; }
  const OcDiagram& diagram() const { return diagram_; }
  // The pixel of point `index`'s marker in the O - C panel at the widget's current size.
  QPointF pointPixel(int index) const;
  OcPlotGeometry geometryNow() const;

  QSize sizeHint() const override { return {860, 560}; }
  QSize minimumSizeHint() const override { return {360, 280}; }

 signals:
  void pointClicked(int index);
  void zoomChosen(const kelvara::OcZoom& zoom);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  OcDiagram diagram_;
  bool hasDiagram_ = false;
  QString message_;
  // A press and, once the pointer has moved far enough, a drag for a zoom.
  bool pressed_ = false;
  bool dragging_ = false;
  QPointF pressAt_, dragTo_;
};

}  // namespace kelvara
