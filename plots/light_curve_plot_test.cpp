// The light-curve plot: the fitted curve, the axis transform and what lands on which pixel.
#include <QImage>
#include <QTemporaryDir>
#include <QtTest>
#include <cmath>

#include "plots/event_plots.h"
#include "plots/light_curve_plot.h"

namespace kelvara {
namespace {

constexpr double Pi = 3.14159265358979323846;

// A symmetric eclipse sampled every 0.002 day around t = 0.40, with its Fourier parameters.
EventPlotData EclipsePlot() {
  EventPlotData data;
  data.title = QStringLiteral("test");
  data.baseDay = 58000.0;
  data.fourierParameters = {0, 0.3, 0.05, 0, 0, 0, 1.2, 20.0, 0.40};
  data.haveCurve = true;
  for (int i = 0; i <= 100; ++i) {
    const double t = 0.30 + 0.002 * i;
    const double m = FourierCurve(data.fourierParameters, t);
    data.observations.emplace_back(t, m);
    data.residuals.emplace_back(t, 0.0);
  }
  return data;
}

bool SameColour(QRgb pixel, const QColor& colour) {
  return QColor(pixel).rgb() == colour.rgb();
}

}  // namespace

class LightCurvePlotTest : public QObject {
  Q_OBJECT

 private slots:
  void fourierCurveValues() {
    struct Case {
      std::array<double, 9> a;
      double t;
      double expected;
    } cases[] = {
        // At the centre every cosine term is 0: m(T0) = A6.
        {{0, 0.2, 0.1, 0.05, 0.01, 0.005, 1.5, 25.0, 0.3}, 0.3, 1.5},
        // theta = pi: cos(k pi) - 1 is -2 for odd k and 0 for even k, so m = A6 - 2(A1+A3+A5).
        {{0, 0.2, 0.1, 0.05, 0.01, 0.005, 1.5, Pi / 0.1, 0.3}, 0.4, 1.5 - 2 * (0.2 + 0.05 + 0.005)},
        // theta = pi/2: cos values 0, -1, 0, 1, 0 give terms -A1 - 2A2 - A3 + 0 - A5.
        {{0, 0.2, 0.1, 0.05, 0.01, 0.005, 1.0, Pi / 0.2, 0.0},
         0.1,
         1.0 - 0.2 - 2 * 0.1 - 0.05 - 0.005},
    };
    for (const Case& c : cases) QVERIFY(std::fabs(FourierCurve(c.a, c.t) - c.expected) < 1e-12);
    // Symmetric about T0.
    const std::array<double, 9> a = {0, 0.3, 0.07, 0.02, 0.01, 0.004, 1.0, 23.0, 0.41};
    QCOMPARE(FourierCurve(a, 0.41 + 0.037), FourierCurve(a, 0.41 - 0.037));
  }

  void axesPutFainterLowerAndKeepTheWindowInView() {
    EventPlotData data = EclipsePlot();
    data.marks = {{Kwee, 0.401, 0.001, true}, {Fourier, 9.0, 0.001, true}};  // Fourier astray
    const PlotGeometry g = LayOutPlot(data, QSizeF(800, 500));
    QVERIFY(g.yToPixel(1.2) > g.yToPixel(0.8));  // the minimum (largest V-C) lies lowest
    QVERIFY(g.tMin < 0.30 && g.tMax > 0.50);
    QVERIFY(g.tMax < 0.6);  // the stray time does not squash the plot
    QVERIFY(g.showsMarker(0.401));
    QVERIFY(!g.showsMarker(9.0));
    QVERIFY(!g.showsMarker(std::nan("")));
    QVERIFY(g.mainPanel.bottom() < g.residualPanel.top());
    QCOMPARE(g.xToPixel(g.tMin), g.mainPanel.left());
  }

  void markersSitOnTheColumnsOfTheirTimes() {
    EventPlotData data = EclipsePlot();
    data.marks = {{Kwee, 0.37, 0.002, true}, {Fourier, 0.40, 0.002, true}, {SI, 0.43, 3e-4, false}};
    const QSize size(900, 600);
    const QImage image = RenderEventPlot(data, size);
    const PlotGeometry g = LayOutPlot(data, QSizeF(size));
    const int middle = static_cast<int>(g.mainPanel.center().y());
    for (const MethodMark& mark : data.marks) {
      const int column = g.markerColumn(mark.time);
      QVERIFY(SameColour(image.pixel(column, middle), MethodColour(mark.method)));
      QVERIFY(SameColour(image.pixel(column, static_cast<int>(g.residualPanel.center().y()) - 3),
                         MethodColour(mark.method)));
      // In the zoom band each method has its lane, on the column of its time there.
      QVERIFY(g.showsZoomMarker(mark.time));
      const int zoomed = g.zoomColumn(mark.time);
      QVERIFY(
          SameColour(image.pixel(zoomed, g.markerLaneRow(mark.method)), MethodColour(mark.method)));
      // Two pixels to the side the lane is background: the marker is narrow.
      QVERIFY(SameColour(image.pixel(zoomed - 3, g.markerLaneRow(mark.method)), Qt::white));
    }
  }

  // Times a few seconds apart fall on one column of the main panel; the zoom band parts them,
  // and shows each bootstrap error bar at a readable width.
  void theZoomBandPartsMarkersThatOverlap() {
    EventPlotData data = EclipsePlot();
    const double second = 1.0 / 86400.0;
    data.marks = {{Kwee, 0.40, 4 * second, true},
                  {Fourier, 0.40 + 3 * second, 5 * second, true},
                  {SI, 0.40 - 4 * second, 9 * second, true}};
    const QSize size(900, 600);
    const QImage image = RenderEventPlot(data, size);
    const PlotGeometry g = LayOutPlot(data, QSizeF(size));
    QCOMPARE(g.markerColumn(data.marks[0].time), g.markerColumn(data.marks[1].time));
    QVERIFY(g.zoomHalfWidth >= 20 * second);
    QVERIFY(g.zoomHalfWidth <= 30 * second);
    for (const MethodMark& mark : data.marks) {
      QVERIFY(g.showsZoomMarker(mark.time));
      QVERIFY(SameColour(image.pixel(g.zoomColumn(mark.time), g.markerLaneRow(mark.method)),
                         MethodColour(mark.method)));
      // The error bar spans tens of pixels, not less than one as on the main panel.
      QVERIFY(g.zoomToPixel(mark.time + mark.error) - g.zoomToPixel(mark.time) > 20.0);
    }
    for (std::size_t i = 0; i < data.marks.size(); ++i) {
      for (std::size_t j = i + 1; j < data.marks.size(); ++j) {
        QVERIFY(std::abs(g.zoomColumn(data.marks[i].time) - g.zoomColumn(data.marks[j].time)) > 20);
      }
    }
  }

  // A narrow plot elides its title and legend texts instead of cutting them at the edge.
  void aNarrowPlotElidesItsTitleAndLegend() {
    EventPlotData data = EclipsePlot();
    data.title = QStringLiteral(
        "V1234 Cyg photometry: Night 12, observer 3, month-day 0912: "
        "primary minimum (I)");
    data.marks = {{Kwee, 0.37, 0.002, true}, {Fourier, 0.40, 0.002, true}, {SI, 0.43, 3e-4, true}};
    const QSize size(330, 260);
    const QImage image = RenderEventPlot(data, size);
    // The two rightmost columns stay blank in the title's and the legend's rows.
    for (int y = 6; y < 44; ++y) {
      for (int x = size.width() - 3; x < size.width(); ++x) {
        QVERIFY2(SameColour(image.pixel(x, y), Qt::white),
                 qPrintable(QString("%1,%2").arg(x).arg(y)));
      }
    }
  }

  // A mark with a band (its bootstrap error, in days for every method, SI's too) is shaded; one
  // without a bootstrap error is not.
  void bandsAreShadedWhereAMarkHasOne() {
    EventPlotData data = EclipsePlot();
    data.marks = {
        {Kwee, 0.35, 0.004, true}, {Fourier, 0.40, 0.004, false}, {SI, 0.45, 0.004, true}};
    const QSize size(900, 600);
    const QImage image = RenderEventPlot(data, size);
    const PlotGeometry g = LayOutPlot(data, QSizeF(size));
    const int row = static_cast<int>(g.mainPanel.top()) + 4;  // bright side: no points there
    const auto at = [&](double t) {
      return QColor(image.pixel(static_cast<int>(g.xToPixel(t)), row));
    };
    const QColor kwee = at(0.35 + 0.002);
    QVERIFY(kwee != QColor(Qt::white));
    QVERIFY(kwee.blue() > kwee.red() && kwee.blue() > kwee.green());  // the Kwee colour's tint
    const QColor si = at(0.45 - 0.002);
    QVERIFY(si != QColor(Qt::white));
    QVERIFY(si.green() > si.red() && si.green() > si.blue());  // the SI colour's tint
    QCOMPARE(at(0.40 + 0.002), QColor(Qt::white));             // Fourier: no band
    QCOMPARE(at(0.35 - 0.006), QColor(Qt::white));             // beyond the Kwee band
  }

  // The legend shows for "left out" the cross the plot draws for such an observation, not a dot:
  // of the pixels in the left-out colour in the legend's row, those at the corners of the
  // symbol are coloured and those beside its middle are not.
  void theLegendShowsTheLeftOutCross() {
    EventPlotData data = EclipsePlot();
    data.marks = {{Kwee, 0.40, 0.002, true}};
    data.leftOut = {{0.45, FourierCurve(data.fourierParameters, 0.45)}};
    data.leftOutRows = {60};
    const QImage image = RenderEventPlot(data, QSize(1600, 1000));
    const auto leftOutColour = [&image](int x, int y) {
      const QColor c(image.pixel(x, y));
      return c.red() > 150 && c.green() < 110 && c.blue() > 60 && c.blue() < 190;
    };
    QRect symbol;
    for (int y = 28; y < 44; ++y) {  // the legend's row
      for (int x = 0; x < image.width(); ++x) {
        if (leftOutColour(x, y)) symbol |= QRect(x, y, 1, 1);
      }
    }
    QVERIFY(!symbol.isEmpty());
    const QPoint c = symbol.center();
    for (const QPoint corner : {QPoint(3, 3), QPoint(-3, -3), QPoint(3, -3), QPoint(-3, 3)}) {
      QVERIFY2(leftOutColour(c.x() + corner.x(), c.y() + corner.y()),
               qPrintable(QString("corner %1,%2").arg(corner.x()).arg(corner.y())));
    }
    for (const QPoint side : {QPoint(3, 0), QPoint(-3, 0), QPoint(0, 3), QPoint(0, -3)}) {
      QVERIFY2(!leftOutColour(c.x() + side.x(), c.y() + side.y()),
               qPrintable(QString("side %1,%2").arg(side.x()).arg(side.y())));
    }
  }

  // The magnitude axis says what the column holds (a data file's V - C, an import's band or
  // column, magnitudes made from fluxes).
  void theMagnitudeAxisNamesTheColumn() {
    struct Case {
      MagnitudeColumn column;
      const char* label;
    };
    const Case cases[] = {
        {{}, "V\u2212C (mag)"},
        {{MagnitudeKind::Magnitude, "MAG", "V"}, "V (mag)"},
        {{MagnitudeKind::Magnitude, "Source_AMag_T1", ""}, "Source_AMag_T1 (mag)"},
        {{MagnitudeKind::FromFlux, "SAP_FLUX", ""},
         "\u22122.5 log\u2081\u2080(SAP_FLUX / median) (mag)"},
    };
    for (const Case& c : cases) {
      QCOMPARE(MagnitudeAxisLabel(c.column), QString::fromUtf8(c.label));
      ProgramState state;
      state.magnitudes = c.column;
      QCOMPARE(MakeEventPlotData(state, EventRef{1, 1}).magnitudeLabel, QString::fromUtf8(c.label));
    }
  }

  void widgetUsesTheSameTransformAsTheImage() {
    LightCurvePlot plot;
    EventPlotData data = EclipsePlot();
    data.marks = {{Fourier, 0.40, 0.002, true}};
    plot.setPlot(data);
    plot.resize(700, 450);
    const QImage image = plot.grab().toImage();
    const PlotGeometry g = plot.plotGeometry();
    const int column = g.markerColumn(0.40);
    QCOMPARE(static_cast<int>(std::floor(plot.xToPixel(0.40))), column);
    QVERIFY(SameColour(image.pixel(column, static_cast<int>(g.mainPanel.top()) + 3),
                       MethodColour(Fourier)));
    QVERIFY(SameColour(image.pixel(g.zoomColumn(0.40), g.markerLaneRow(Fourier)),
                       MethodColour(Fourier)));
  }

  void degenerateDataStillDraws() {
    EventPlotData data;
    data.title = QStringLiteral("one point");
    data.observations = {{0.4, 1.0}};
    data.marks = {{Kwee, 0.4, 0.0, true}, {Fourier, std::nan(""), 0.0, true}};
    data.fourierParameters = {0, 1e300, 1e300, 0, 0, 0, 1.0, 1e9, 0.4};
    data.haveCurve = true;
    const PlotGeometry g = LayOutPlot(data, QSizeF(50, 40));  // smaller than the margins
    QVERIFY(g.tMax > g.tMin && g.magMax > g.magMin);
    QVERIFY(g.mainPanel.width() > 0 && g.mainPanel.height() > 0);
    QVERIFY(!RenderEventPlot(data, QSize(50, 40)).isNull());
    QVERIFY(!RenderEventPlot(EventPlotData{}, QSize(300, 200)).isNull());
  }

  void savesPngPdfAndSvg() {
    QTemporaryDir dir;
    EventPlotData data = EclipsePlot();
    data.marks = {{Kwee, 0.40, 0.002, true}};
    QVERIFY(SaveEventPlot(data, QSize(640, 440), dir.filePath("a.png")));
    QCOMPARE(QImage(dir.filePath("a.png")).size(), QSize(640, 440));
    QVERIFY(SaveEventPlot(data, QSize(640, 440), dir.filePath("a.PDF")));
    QFile pdf(dir.filePath("a.PDF"));
    QVERIFY(pdf.open(QIODevice::ReadOnly));
    QVERIFY(pdf.read(5) == "%PDF-");
    QVERIFY(SaveEventPlot(data, QSize(640, 440), dir.filePath("a.svg")));
    QFile svg(dir.filePath("a.svg"));
    QVERIFY(svg.open(QIODevice::ReadOnly));
    const QByteArray drawing = svg.readAll();
    QVERIFY(drawing.contains("<svg"));
    QVERIFY(drawing.contains("viewBox=\"0 0 640 440\""));
    QVERIFY(drawing.contains("<title>test</title>"));
    QVERIFY(!SaveEventPlot(data, QSize(640, 440), dir.filePath("missing/b.png")));
    QVERIFY(!SaveEventPlot(data, QSize(640, 440), dir.filePath("missing/b.pdf")));
  }
};

}  // namespace kelvara

QTEST_MAIN(kelvara::LightCurvePlotTest)
#include "light_curve_plot_test.moc"
