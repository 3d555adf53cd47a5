/*
 * Allocates the program state before the constructor body passes it to FillStartTables.
 */
#include "ui/frm_main01.h"

namespace kelvara {

frmMain01::frmMain01(QWidget* parent) : QWidget(parent), state_(std::make_unique<ProgramState>()) {
  setWindowTitle("Kelvara");
  FillStartTables(*state_);
}

}  // namespace kelvara
