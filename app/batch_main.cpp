// kelvara-batch: load a photometry file, time its minima and write the results file, in one call
// (see app/batch_options.h for the options).
#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>
#include <vector>

#include "app/batch_command.h"

#ifdef KELVARA_BATCH_PLOTS
#include <QGuiApplication>
#include <memory>

#include "ui/event_plots.h"
#include "ui/oc_plot.h"

namespace {

// --plots and --oc-plot draw with Qt, offscreen unless a platform is set: no display is needed.
// The application object lives only while a drawing is made, so a run without them never starts
// Qt.
// Qt's own handler of log messages, kept to pass its critical errors on.
QtMessageHandler& QtDefaultHandler() {
  static QtMessageHandler handler = nullptr;
  return handler;
}

// Standard error carries the program's messages only: Qt's own notes and warnings (such as a
// missing runtime directory) are dropped, its critical errors are kept.
void KeepCriticalQtMessages(QtMsgType type, const QMessageLogContext& context,
                            const QString& text) {
  if (QtDefaultHandler() != nullptr && (type == QtCriticalMsg || type == QtFatalMsg)) {
    QtDefaultHandler()(type, context, text);
  }
}

std::unique_ptr<QGuiApplication> StartDrawing() {
  static int argc = 1;  // Qt keeps references to these for the application's life
  static char name[] = "kelvara-batch";
  static char* argv[] = {name, nullptr};
  // Installed once, however many drawings a run makes.
  static const bool installed = [] {
    QtDefaultHandler() = qInstallMessageHandler(KeepCriticalQtMessages);
    return true;
  }();
  (void)installed;
  std::unique_ptr<QGuiApplication> application;
  if (QCoreApplication::instance() == nullptr) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    application = std::make_unique<QGuiApplication>(argc, argv);
  }
  return application;
}

bool WritePlotsOffscreen(const kelvara::ProgramState& state, const std::filesystem::path& directory,
                         const kelvara::MessageSink& report) {
  const std::unique_ptr<QGuiApplication> application = StartDrawing();
  return kelvara::WriteEventPlots(state, directory, report);
}

bool WriteOcPlotOffscreen(const kelvara::OcDiagram& diagram, const std::filesystem::path& file,
                          const kelvara::MessageSink& report) {
  const std::unique_ptr<QGuiApplication> application = StartDrawing();
  return kelvara::WriteOcDiagramFile(diagram, file, report);
}

}  // namespace
#endif

int main(int argc, char* argv[]) {
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  // Relative names are taken from the directory the command was started in, read once here.
  std::error_code unknown;
  const std::filesystem::path startDirectory = std::filesystem::current_path(unknown);
#ifdef KELVARA_BATCH_PLOTS
  const kelvara::PlotWriter writePlots = WritePlotsOffscreen;
  const kelvara::OcPlotWriter writeOcPlot = WriteOcPlotOffscreen;
#else
  const kelvara::PlotWriter writePlots;
  const kelvara::OcPlotWriter writeOcPlot;
#endif
  return static_cast<int>(kelvara::BatchCommand(arguments, startDirectory, std::cout, std::cerr,
                                                writePlots, writeOcPlot));
}
