#include "plots/offscreen_plots.h"

#include <unistd.h>
#include <QGuiApplication>
#include <QSemaphore>
#include <QThreadPool>
#include <exception>
#include <functional>
#include <memory>
#include <new>
#include <system_error>
#include <thread>

#include "io/file_error.h"
#include "plots/event_plots.h"
#include "plots/oc_plot.h"

namespace kelvara {
namespace {

// How long a started pool thread may take to run its first task before it is taken as lost.
constexpr int ThreadStartMilliseconds = 30000;

// A thread of Qt's (the pool's, or the one the application starts) that ends by an exception
// ends the program through std::terminate: with no memory left for it, for instance. The plots
// cannot be finished then, but the results and the report are written: the batch command says
// so and exits 1 instead of aborting.
[[noreturn]] void EndWithoutPlots() {
  static const char text[] = "Error!!Out of memory.\n";
  const ssize_t ignored = write(STDERR_FILENO, text, sizeof text - 1);
  (void)ignored;
  _exit(1);
}

// Qt's notes and warnings (a missing runtime directory, a thread that could not be created) are
// not the program's messages; its critical errors are kept, and a fatal one ends the command
// with status 1 rather than an abort.
QtMessageHandler qtDefault = nullptr;
void OnlyCriticalMessages(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (type != QtCriticalMsg && type != QtFatalMsg) return;
  if (qtDefault != nullptr && type == QtCriticalMsg) qtDefault(type, context, text);
  if (type == QtFatalMsg) {
    const QByteArray bytes = text.toLocal8Bit() + '\n';
    const ssize_t ignored = write(STDERR_FILENO, bytes.constData(), bytes.size());
    (void)ignored;
    _exit(1);
  }
}

// Whether a thread can be started and joined now.
bool ThreadCanStart() {
  try {
    std::thread([] {}).join();
    return true;
  } catch (const std::exception&) {  // std::system_error, or std::bad_alloc for its state
    return false;
  }
}

}  // namespace

DrawingThread PrepareDrawingThread() {
  if (!ThreadCanStart()) return DrawingThread::NotStarted;
  QThreadPool* const pool = QThreadPool::globalInstance();
  if (pool == nullptr) return DrawingThread::NotStarted;
  pool->setExpiryTimeout(-1);
  pool->setMaxThreadCount(1);
  // The semaphore is shared with the task: should the thread start after the wait gave up, it
  // still has one to release.
  std::shared_ptr<QSemaphore> started;
  try {
    started = std::make_shared<QSemaphore>();
    pool->start([started] { started->release(); });
  } catch (const std::bad_alloc&) {
    return DrawingThread::NotStarted;  // nothing was handed to the pool
  }
  return started->tryAcquire(1, ThreadStartMilliseconds) ? DrawingThread::Ready
                                                         : DrawingThread::Lost;
}

namespace {

// Runs `draw` with an application object on the offscreen platform (unless QT_QPA_PLATFORM names
// another) that lives only while it draws, and the drawing thread prepared; "Out of memory." for
// `target` when there is no drawing thread.
bool DrawOffscreen(const std::filesystem::path& target, const MessageSink& report,
                   const std::function<bool()>& draw) {
  static int argc = 1;  // Qt keeps references to these for the application's life
  static char name[] = "kelvara-batch";
  static char* argv[] = {name, nullptr};
  if (const QtMessageHandler previous = qInstallMessageHandler(OnlyCriticalMessages);
      previous != OnlyCriticalMessages) {
    qtDefault = previous;
  }
  const std::terminate_handler before = std::set_terminate(EndWithoutPlots);
  const auto outOfMemory = [&] {
    if (report) report({FileErrorMessage(FileError::OutOfMemory), target.string()});
    std::set_terminate(before);
    return false;
  };

  std::unique_ptr<QGuiApplication> application;
  if (QCoreApplication::instance() == nullptr) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    try {
      application = std::make_unique<QGuiApplication>(argc, argv);
    } catch (const std::bad_alloc&) {
      return outOfMemory();
    }
    switch (PrepareDrawingThread()) {
      case DrawingThread::Ready:
        break;
      case DrawingThread::Lost:
        // The application's end waits for every pool thread to finish, the lost one too: it is
        // left to the end of the process instead.
        (void)application.release();
        return outOfMemory();
      case DrawingThread::NotStarted:
        return outOfMemory();
    }
  }
  const bool drawn = draw();
  std::set_terminate(before);
  return drawn;
}

}  // namespace

bool WritePlotsOffscreen(const ProgramState& state, const std::filesystem::path& directory,
                         const MessageSink& report) {
  return DrawOffscreen(directory, report,
                       [&] { return WriteEventPlots(state, directory, report); });
}

bool WriteOcPlotOffscreen(const OcDiagram& diagram, const std::filesystem::path& file,
                          const MessageSink& report) {
  return DrawOffscreen(file, report, [&] { return WriteOcDiagramFile(diagram, file, report); });
}

}  // namespace kelvara
