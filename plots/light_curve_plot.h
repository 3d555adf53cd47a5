// The plot of one timed event: the window's observations (V-C against time, fainter downward)
// with the night's neighbouring observations around them and those left out by hand, the
// fitted Fourier curve, a marker per timing method with its bootstrap error (a calibrated error
// in days for every method, core/bootstrap_run.h) as a shaded band, the observations reflected
// about the Kwee and van Woerden time (the classic check of a time of minimum: a well-timed
// minimum lies on its own mirror image) and a residual panel (observation minus Fourier curve).
// Above the panels a zoom band magnifies the few minutes around the methods' times, one lane
// per method with its marker and its bootstrap error bar, so that markers that fall on one
// column of the main panel can still be told apart.
//
// In the window the plot is also where a minimum is re-timed by hand: dragging across it
// chooses the window's first and last observation (rangeChosen), a click on an observation
// leaves it out or takes it back (observationClicked).
//
// Drawn with QPainter into any paint device (the widget, a QImage, a QPdfWriter), with every
// size in pixels (fonts by pixel size), so the plot looks the same on screen, offscreen and on
// paper. A small QPainter plot was chosen over Qt Charts: it draws crisp one-pixel markers at
// exactly known columns, renders identically without a display, and stays fast.
#pragma once

#include <QColor>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QWidget>
#include <array>
#include <vector>

#include "core/program_state.h"

class QPainter;

namespace kelvara {

// One method's time of minimum as the plot marks it.
struct MethodMark {
  TimingMethod method = Kwee;
  double time = 0.0;   // days since the night's base day
  double error = 0.0;  // the band's half-width in days: the method's bootstrap error
  bool band = false;   // draw time +- error as a shaded band (there is a bootstrap error)
};

// Everything the plot of one event shows, on the night-relative time scale.
struct EventPlotData {
  QString title;
  double baseDay = 0.0;                       // hjd-scale whole day the times are counted from
  QString timeScale = QStringLiteral("HJD");  // the table's standard: HJD, BJD_TDB or JD_UTC
  // What the magnitude axis shows: a data file's V - C, an import's magnitudes or fluxes.
  QString magnitudeLabel = QStringLiteral("V\u2212C (mag)");
  std::vector<QPointF> observations;  // (days since base day, V-C): the timed rows
  std::vector<int> observationRows;   // their rows of the observation table
  std::vector<QPointF> leftOut;       // rows of the window left out by hand
  std::vector<int> leftOutRows;
  std::vector<QPointF> context;  // the night's rows just outside the window
  std::vector<int> contextRows;
  std::vector<QPointF> reflected;             // observations mirrored about the Kwee time
  bool haveCurve = false;                     // the Fourier fit ran for this event
  std::array<double, 9> fourierParameters{};  // A1..A8, element 0 unused
  std::vector<QPointF> residuals;             // (time, V-C minus the Fourier curve)
  ProfileCurve modelCurve;                    // the model method's, where it ran and fitted
  std::vector<MethodMark> marks;              // in method order
  // The local baseline fitted to the window's flanks (an import's windows from the ephemeris):
  // the observations are drawn with its slope and curvature taken out, as the methods took
  // them, so it shows as the level `baselineLevel` from `baselineFrom` to `baselineTo` (the
  // window's first and last row), named by its model ("linear", "quadratic").
  bool haveBaseline = false;
  double baselineLevel = 0.0;
  double baselineFrom = 0.0, baselineTo = 0.0;
  QString baselineModel;
};

// m(t) = A6 + sum over k = 1..5 of Ak (cos(k theta) - 1), theta = (t - T0) w, with A7 = w and
// A8 = T0: the fitted curve of the Fourier method.
double FourierCurve(const std::array<double, 9>& parameters, double t);

QColor MethodColour(TimingMethod method);
// An error for reading at a glance: two significant digits in fixed point ("0.000062",
// "0.012", "1200"), NaN, Inf and -Inf as themselves.
QString TwoDigitText(double value);
QString MethodName(TimingMethod method);

// Where everything goes in a plot of a given size, and the axis transforms.
struct PlotGeometry {
  QRectF mainPanel;      // observations, curve, markers
  QRectF residualPanel;  // observation minus curve
  double laneTop = 0.0;  // marker lanes of the zoom band: one row per method
  double laneHeight = 0.0;
  QRectF zoomPanel;         // the zoom band above the main panel
  double zoomCentre = 0.0;  // the zoom band spans zoomCentre +- zoomHalfWidth (days)
  double zoomHalfWidth = 1.0;
  double tMin = 0.0, tMax = 1.0;      // time range (days since base day)
  double magMin = 0.0, magMax = 1.0;  // magnitude range; magMin is at the top
  double residualLimit = 0.01;        // residual panel spans +-residualLimit

  double xToPixel(double t) const;
  double yToPixel(double mag) const;  // larger magnitudes lower down
  double residualToPixel(double residual) const;
  // The time at pixel column x of the panels (the inverse of xToPixel).
  double pixelToTime(double x) const;
  // The pixel column of a marker at time t (markers are one pixel wide, drawn unsmoothed).
  int markerColumn(double t) const;
  // The zoom band's transform and the column of a marker in it.
  double zoomToPixel(double t) const;
  int zoomColumn(double t) const;
  // A pixel row of the zoom band's lane of `method` on which only its marker is drawn.
  int markerLaneRow(TimingMethod method) const;
  // True when a marker at time t falls inside the main panel and is drawn.
  bool showsMarker(double t) const;
  // True when a marker at time t falls inside the zoom band and is drawn there.
  bool showsZoomMarker(double t) const;
};

PlotGeometry LayOutPlot(const EventPlotData& data, QSizeF size);

// Draws the whole plot into the rectangle (0, 0, size) of the painter's device.
void DrawEventPlot(QPainter& painter, const EventPlotData& data, QSizeF size);

// Draws a plot-sized message instead of a plot (no event to show).
void DrawPlotMessage(QPainter& painter, const QString& message, QSizeF size);

// The widget that shows one event's plot.
class LightCurvePlot : public QWidget {
  Q_OBJECT

 public:
  explicit LightCurvePlot(QWidget* parent = nullptr);

  void setPlot(EventPlotData data);
  void clearPlot(const QString& message);
  bool hasPlot() const { return hasPlot_; }
  const EventPlotData& plot() const { return data_; }

  // The axis transform of the plot at the widget's current size, in widget pixels.
  PlotGeometry plotGeometry() const;
  double xToPixel(double t) const { return plotGeometry().xToPixel(t); }

  QSize sizeHint() const override { return {720, 520}; }
  QSize minimumSizeHint() const override { return {320, 240}; }

  // The row of the observation (timed or left out) drawn within a few pixels of `position`, or
  // 0 when there is none.
  int observationAt(QPointF position) const;

 signals:
  // Arrow keys pressed while the plot has the focus: -1 for the previous event, +1 for the next.
  void stepRequested(int delta);
  // The user dragged across the panels from one time to another (days since the base day,
  // from <= to).
  void rangeChosen(double from, double to);
  // The user clicked the observation of table row `row`.
  void observationClicked(int row);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  EventPlotData data_;
  bool hasPlot_ = false;
  QString message_;
  // A drag in progress: from dragStart_ to dragEnd_ (widget x).
  bool pressed_ = false;
  bool dragging_ = false;
  double dragStart_ = 0.0;
  double dragEnd_ = 0.0;
};

}  // namespace kelvara
