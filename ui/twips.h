// Geometry of the windows is designed in twips (1440 to the inch, 20 to the point). This is the
// one place where twips become screen pixels, through the screen's logical dots per inch, so that
// the windows keep their designed proportions to the text at any desktop scaling.
#pragma once

#include <QRect>
#include <cstdint>

class QWidget;

namespace kelvara {

inline constexpr double TwipsPerInch = 1440.0;

// Converts between twips and pixels for one screen. Pixels are rounded to the nearest whole
// pixel, a half to the even neighbour.
struct TwipScale {
  double dpiX = 96.0;
  double dpiY = 96.0;

  // The logical DPI of the screen that `widget` is on (the primary screen before it is shown).
  static TwipScale Of(const QWidget& widget);

  int X(std::int64_t twips) const;
  int Y(std::int64_t twips) const;
  // Left, top, width, height in twips.
  QRect Rect(std::int64_t left, std::int64_t top, std::int64_t width, std::int64_t height) const;
  // Pixels back to whole twips (for the help window, whose layout reads its own width).
  std::int64_t TwipsX(int pixels) const;
  std::int64_t TwipsY(int pixels) const;
};

}  // namespace kelvara
