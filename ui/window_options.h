// The event windows a run of an imported light curve makes, as the batch command's --windows,
// --eclipse-width, --secondary-phase and --baseline choose them: windows from the ephemeris (a
// window about every primary and secondary minimum it predicts, the default) or the phase
// windows of the main window's boxes; for windows from the ephemeris the eclipses' duration
// (empty: measured from the folded light curve), the secondary's phase (empty: 0.5, or that of a
// found ephemeris) and the local baseline taken out of each window (linear by default).
//
// A group of four boxes in the import dialog (the main window's classic layout stays as it is);
// the main window keeps the choice with the imported table. Object names: windowsBox,
// eclipseWidthBox, secondaryPhaseBox, baselineBox.
#pragma once

#include <QGroupBox>
#include <optional>
#include <string>

#include "core/program_state.h"

class QComboBox;
class QLineEdit;

namespace kelvara {

// What the boxes say: the choice, and whether the user gave the secondary's phase (a found
// ephemeris's own phase stands in where not).
struct WindowOptions {
  WindowChoice choice;
  bool secondaryPhaseGiven = false;
};

// An import's defaults, the batch command's: windows from the ephemeris, the default baseline.
WindowOptions DefaultImportWindows();

class WindowOptionsBox : public QGroupBox {
  Q_OBJECT

 public:
  explicit WindowOptionsBox(QWidget* parent);

  // The boxes read, or nothing with `problem` set to the batch command's own message for a text
  // it cannot take.
  std::optional<WindowOptions> Options(std::string& problem) const;

  QComboBox* windowsBox() const { return windows_; }
  QLineEdit* eclipseWidthBox() const { return eclipseWidth_; }
  QLineEdit* secondaryPhaseBox() const { return secondaryPhase_; }
  QComboBox* baselineBox() const { return baseline_; }

 private:
  // The boxes that only windows from the ephemeris use are enabled with them.
  void FollowSource();

  QComboBox* windows_ = nullptr;
  QLineEdit* eclipseWidth_ = nullptr;
  QLineEdit* secondaryPhase_ = nullptr;
  QComboBox* baseline_ = nullptr;
};

}  // namespace kelvara
