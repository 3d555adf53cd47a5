// What every timing method hands back for one event window.
#pragma once

namespace kelvara {

struct TimingResult {
  // Time of minimum on the scale of the time column given to the method (night-relative days).
  double time = 0.0;
  // Its error figure: days for Kwee and van Woerden and for the Fourier fit, magnitude times day
  // for sliding integrations. 0 where no error could be formed.
  double error = 0.0;
  // True when the method's own steps could not form a time and it returned its fallback outcome
  // (the most meaningful time it had, with error 0). The results file does not show this; the
  // light-curve view marks such events for a look.
  bool fellBack = false;
};

}  // namespace kelvara
