// The Kelvara desktop program. It has no command line: everything happens in the main window.
#include <QApplication>
#include <QDir>

#include "ui/fonts.h"
#include "ui/frm_main01.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  kelvara::RegisterFontSubstitutions();
  // The file dialogs start in the directory the program was started in.
  kelvara::frmMain01 window(nullptr, QDir::currentPath());
  window.show();
  return app.exec();
}
