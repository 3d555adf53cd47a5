// The O-C diagram's layout: the methods' markers side by side, the residual panel of a fit, and
// the zoom a drag or the wheel chooses.
#include <QtTest>
#include <cmath>

#include "plots/oc_plot.h"

namespace kelvara {
namespace {

// Ten primary minima, ten cycles apart, each timed by the three methods a few seconds apart, on
// O - C = 0.001 + 0.00002 E days, and a fit of that line with an offset of 0.0005 days, so that
// every residual is -0.0005 days.
OcDiagram LineDiagram() {
  OcDiagram diagram;
  diagram.ephemeris = Ephemeris{2460000.5, 0.5, TimeStandard::HjdUtc};
  for (int k = 0; k < 10; ++k) {
    const double cycle = 10.0 * k;
    for (const char* method : {"kwee", "fourier", "si"}) {
      OcPoint point;
      point.minimum.fromRun = true;
      point.minimum.method = method;
      point.minimum.error = 0.0002;
      point.position = {cycle, 0.001 + 0.00002 * cycle};
      point.minimum.time = 60000.0 + 0.5 * cycle + point.position.oc;
      diagram.points.push_back(point);
    }
  }
  EphemerisFit fit;
  fit.dT0 = 0.0015;
  fit.dP = 0.00002;
  fit.points = 10;
  diagram.fit = fit;
  return diagram;
}

}  // namespace

class OcPlotTest : public QObject {
  Q_OBJECT

 private slots:
  void theMethodsStandApartAndTheResidualsBelow() {
    const OcDiagram diagram = LineDiagram();
    const QSizeF size(1000, 640);
    const OcPlotGeometry g = LayOutOcPlot(diagram, size);
    QVERIFY(g.hasResiduals());
    QVERIFY(g.residualPanel.top() > g.panel.bottom());
    const QPointF kwee = OcMarkerPixel(diagram, g, diagram.points[0]);
    const QPointF fourier = OcMarkerPixel(diagram, g, diagram.points[1]);
    const QPointF si = OcMarkerPixel(diagram, g, diagram.points[2]);
    QCOMPARE(fourier.x() - kwee.x(), MethodSpacing);
    QCOMPARE(si.x() - fourier.x(), MethodSpacing);
    QCOMPARE(kwee.y(), fourier.y());
    for (const OcPoint& point : diagram.points) {
      QVERIFY(std::fabs(*FitResidual(diagram, point) + 0.0005) < 1e-15);
    }
    // A click on a residual marker finds its point.
    const std::optional<QPointF> residual = ResidualMarkerPixel(diagram, g, diagram.points[5]);
    QVERIFY(residual && g.residualPanel.contains(*residual));
    QCOMPARE(NearestOcPoint(diagram, size, *residual), 5);
    // Without a fit one panel takes the whole height.
    OcDiagram plain = diagram;
    plain.fit.reset();
    const OcPlotGeometry one = LayOutOcPlot(plain, size);
    QVERIFY(!one.hasResiduals());
    QVERIFY(one.panel.height() > g.panel.height() + g.residualPanel.height());
    QVERIFY(!ResidualMarkerPixel(plain, one, plain.points[0]).has_value());
  }

  void aZoomShowsItsPartAndHidesTheRest() {
    OcDiagram diagram = LineDiagram();
    const QSizeF size(1000, 640);
    const OcPlotGeometry whole = LayOutOcPlot(diagram, size);
    // A band over the O - C panel sets both ranges; one over the residual panel the x range only.
    const QRectF band(whole.xToPixel(20) - 20, whole.yToPixel(0.0016) - 10, 60, 40);
    const OcZoom both = ZoomOfPixels(diagram, size, band);
    QVERIFY(both.setsOcRange);
    QCOMPARE(both.xMin, whole.pixelToX(band.left()));
    QCOMPARE(both.ocMax, whole.pixelToY(band.top()));
    const OcZoom xOnly = ZoomOfPixels(
        diagram, size, QRectF(band.left(), whole.residualPanel.top() + 5, band.width(), 20));
    QVERIFY(!xOnly.setsOcRange);
    diagram.zoom = xOnly;
    const OcPlotGeometry zoomed = LayOutOcPlot(diagram, size);
    QCOMPARE(zoomed.xMin, xOnly.xMin);
    QCOMPARE(zoomed.xMax, xOnly.xMax);
    // The O - C axis spans the points inside the x range (cycle 20 only, with its error), and the
    // zero line.
    QVERIFY(zoomed.yMax < whole.yMax);
    QVERIFY(zoomed.yMax > 0.0014 + 0.0002);
    // A point outside the zoom is not drawn, so no click finds it.
    const QPointF outside = OcMarkerPixel(diagram, zoomed, diagram.points[27]);
    QVERIFY(!zoomed.panel.contains(outside));
    QVERIFY(NearestOcPoint(diagram, size, outside, 8.0) == -1);
    // The wheel: twice as large about the panel's centre halves the ranges about it.
    diagram.zoom.reset();
    const QPointF centre = whole.panel.center();
    const OcZoom wheel = ZoomAbout(diagram, size, centre, 2.0);
    QVERIFY(wheel.setsOcRange);
    QVERIFY(std::fabs((wheel.xMax - wheel.xMin) * 2.0 - (whole.xMax - whole.xMin)) < 1e-9);
    QVERIFY(std::fabs((wheel.xMax + wheel.xMin) / 2.0 - whole.pixelToX(centre.x())) < 1e-9);
    QVERIFY(std::fabs((wheel.ocMax - wheel.ocMin) * 2.0 - (whole.yMax - whole.yMin)) < 1e-12);
  }

  void aLyingZoomStillDraws() {
    OcDiagram diagram = LineDiagram();
    diagram.zoom = OcZoom{5.0, 5.0, true, std::nan(""), 1.0};  // empty x range, NaN O - C
    const OcPlotGeometry g = LayOutOcPlot(diagram, QSizeF(400, 300));
    QVERIFY(g.xMax > g.xMin && g.yMax > g.yMin && std::isfinite(g.yMin));
    QVERIFY(!RenderOcDiagram(diagram, QSize(400, 300)).isNull());
    diagram.zoom = OcZoom{1e6, 2e6, false, 0.0, 0.0};  // no point inside
    QVERIFY(!RenderOcDiagram(diagram, QSize(400, 300)).isNull());
  }
};

}  // namespace kelvara

QTEST_MAIN(kelvara::OcPlotTest)
#include "oc_plot_test.moc"
