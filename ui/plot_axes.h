// Helpers the plots share: round tick values for an axis and the plots' pixel-sized font.
#pragma once

#include <QFont>
#include <vector>

namespace kelvara {

// Tick values at a round step (1, 2 or 5 times a power of ten), about `count` of them over
// [lo, hi], and the number of decimals their labels need.
struct Ticks {
  std::vector<double> values;
  int decimals = 0;
};

Ticks NiceTicks(double lo, double hi, int count);

// Liberation Sans (sans serif) at a size in pixels, so a plot looks alike on screen, offscreen
// and on paper.
QFont PixelFont(int pixels, bool bold = false);

}  // namespace kelvara
