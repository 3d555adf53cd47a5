#include "ui/batch_plots.h"

#include <QGuiApplication>
#include <memory>

#include "ui/event_plots.h"

namespace {

// --plots draws with Qt, offscreen unless a platform is set: no display is needed. The
// application object lives only while the plots are drawn, so a run without --plots never starts
// Qt.
bool WritePlotsOffscreen(const kelvara::ProgramState& state, const std::filesystem::path& directory,
                         const kelvara::MessageSink& report) {
  static int argc = 1;  // Qt keeps references to these for the application's life
  static char name[] = "kelvara-batch";
  static char* argv[] = {name, nullptr};
  // Standard error carries the program's messages only: Qt's own notes and warnings (such as a
  // missing runtime directory) are dropped, its critical errors are kept.
  static QtMessageHandler qtDefault = nullptr;
  qtDefault = qInstallMessageHandler(
      [](QtMsgType type, const QMessageLogContext& context, const QString& text) {
        if (qtDefault != nullptr && (type == QtCriticalMsg || type == QtFatalMsg)) {
          qtDefault(type, context, text);
        }
      });
  std::unique_ptr<QGuiApplication> application;
  if (QCoreApplication::instance() == nullptr) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    application = std::make_unique<QGuiApplication>(argc, argv);
  }
  return kelvara::WriteEventPlots(state, directory, report);
}

}  // namespace

extern "C" bool kelvara_write_event_plots(const kelvara::ProgramState& state,
                                          const std::filesystem::path& directory,
                                          const kelvara::MessageSink& report) {
  return WritePlotsOffscreen(state, directory, report);
}
