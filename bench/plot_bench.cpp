// Drawing one event's light-curve plot: a window of 1000 observations with the Fourier curve,
// the reflected points, the residuals and three markers with their bands, into a 960 x 640 image
// (the size that "Export All ..." writes). The window redraws this on every change of the selected
// event.
#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cmath>
#include <memory>
#include <string>

#include "plots/event_plots.h"
#include "plots/light_curve_plot.h"

namespace {

using namespace kelvara;

constexpr int WindowRows = 1000;

// One night's event of 1000 observations, timed by all three methods, as a run leaves it.
std::unique_ptr<ProgramState> SolvedOneEventState() {
  auto state = std::make_unique<ProgramState>();
  const std::array<double, 9> fit = {0, 0.3, 0.1, 0.02, 0.01, 0.005, 1.17, 20.0, 0.45};
  // Texts assigned from std::string objects (GCC 12 warns falsely on literals here).
  const std::string night = "12", observer = "3", monthDay = "0912";
  ObservationTable& obs = state->observations;
  obs.rowCount = WindowRows + 1;
  for (int r = 1; r <= obs.rowCount; ++r) {
    obs.nightTime[r] = 0.30 + 0.0003 * (r - 1);
    obs.hjd[r] = 58000.0 + obs.nightTime[r];
    // A little deterministic scatter about the curve.
    obs.vMinusC[r] = FourierCurve(fit, obs.nightTime[r]) + 0.01 * std::sin(r * 12.9898);
    obs.night.Set(r, night);
    obs.observer.Set(r, observer);
    obs.monthDay.Set(r, monthDay);
  }
  state->windows.windowCount[1] = 1;
  state->windows.firstRow[1][1] = 2;
  state->windows.lastRow[1][1] = static_cast<RowIndex>(WindowRows + 1);
  state->results.nightId[1][1] = night;
  state->results.observerId[1][1] = observer;
  state->results.monthDayId[1][1] = monthDay;
  state->results.time[Kwee][1][1] = 58000.4502;
  state->results.time[Fourier][1][1] = 58000.45;
  state->results.time[SI][1][1] = 58000.4499;
  for (const TimingMethodEntry& entry : TimingMethods()) {
    const TimingMethod m = entry.method;
    state->results.error[m][1][1] = 0.0003;
    // Bootstrap errors as a run's view holds them, so that the three bands are drawn too.
    state->eventDetails[1][1].haveBootstrapError[m] = true;
    state->eventDetails[1][1].bootstrapError[m] = 0.0004;
  }
  state->haveBootstrapErrors = true;
  state->eventDetails[1][1].fourierParameters = fit;
  state->haveSolution = true;
  state->haveRun = true;
  state->lastRunSelection = Selection{};
  return state;
}

void BM_DrawPlot1000(benchmark::State& bench) {
  const auto state = SolvedOneEventState();
  const EventPlotData data = MakeEventPlotData(*state, {1, 1});
  QImage image(PlotImageWidth, PlotImageHeight, QImage::Format_RGB32);
  for (auto _ : bench) {
    QPainter painter(&image);
    DrawEventPlot(painter, data, QSizeF(image.size()));
    painter.end();
    benchmark::DoNotOptimize(image.constBits());
  }
  bench.counters["points"] = static_cast<double>(data.observations.size());
}
BENCHMARK(BM_DrawPlot1000)->Unit(benchmark::kMillisecond);

// What a change of the selected event costs: the plot data taken from the state, then drawn.
void BM_SelectAndDrawPlot1000(benchmark::State& bench) {
  const auto state = SolvedOneEventState();
  QImage image(PlotImageWidth, PlotImageHeight, QImage::Format_RGB32);
  for (auto _ : bench) {
    const EventPlotData data = MakeEventPlotData(*state, {1, 1});
    QPainter painter(&image);
    DrawEventPlot(painter, data, QSizeF(image.size()));
    painter.end();
    benchmark::DoNotOptimize(image.constBits());
  }
}
BENCHMARK(BM_SelectAndDrawPlot1000)->Unit(benchmark::kMillisecond);

// One file of "Export All ...": drawing plus PNG encoding.
void BM_WritePng1000(benchmark::State& bench) {
  const auto state = SolvedOneEventState();
  const EventPlotData data = MakeEventPlotData(*state, {1, 1});
  for (auto _ : bench) {
    const QImage image = RenderEventPlot(data, QSize(PlotImageWidth, PlotImageHeight));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    benchmark::DoNotOptimize(bytes.data());
  }
}
BENCHMARK(BM_WritePng1000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Drawing needs a GUI application, but no display.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
