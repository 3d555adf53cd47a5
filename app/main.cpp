// The Kelvara desktop program. It has no command line: everything happens in the main window.
#include <QApplication>
#include <QDir>

#include "platform/process_memory.h"
#include "ui/fonts.h"
#include "ui/main_window.h"

int main(int argc, char* argv[]) {
  // Before any thread starts (Qt's among them): under a memory limit one allocator arena for all.
  kelvara::UseOneAllocatorArenaUnderAMemoryLimit();
  QApplication app(argc, argv);
  kelvara::RegisterFontSubstitutions();
  // The file dialogs start in the directory the program was started in, read once here.
  kelvara::MainWindow window(QDir::currentPath());
  window.show();
  return app.exec();
}
