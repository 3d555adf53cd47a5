// The Kelvara desktop program. It has no command line: everything happens in the main window.
#include <QApplication>

#include "ui/fonts.h"
#include "ui/frm_main01.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  kelvara::RegisterFontSubstitutions();
  kelvara::frmMain01 window;
  window.show();
  return app.exec();
}
