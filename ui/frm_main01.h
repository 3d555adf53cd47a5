// The main window: owns the program state and offers Load, Run and Save.
#pragma once

#include <QWidget>
#include <memory>

#include "core/program_state.h"

namespace kelvara {

class frmMain01 : public QWidget {
  Q_OBJECT

 public:
  explicit frmMain01(QWidget* parent = nullptr);

  ProgramState& state() { return *state_; }

 private:
  std::unique_ptr<ProgramState> state_;
};

}  // namespace kelvara
