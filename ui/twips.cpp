#include "ui/twips.h"

#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <cmath>

namespace kelvara {
namespace {

// Qt keeps widget coordinates in int and refuses sizes above QWIDGETSIZE_MAX; a pathological
// layout (a help window narrowed to nothing) must still give coordinates Qt accepts.
int ToPixels(std::int64_t twips, double dpi) {
  const double pixels = std::nearbyint(static_cast<double>(twips) * dpi / TwipsPerInch);
  return static_cast<int>(std::clamp(pixels, -double(QWIDGETSIZE_MAX), double(QWIDGETSIZE_MAX)));
}

std::int64_t ToTwips(int pixels, double dpi) {
  return static_cast<std::int64_t>(std::nearbyint(pixels * TwipsPerInch / dpi));
}

}  // namespace

TwipScale TwipScale::Of(const QWidget& widget) {
  const QScreen* screen = widget.screen();
  if (screen == nullptr) return {};
  return {screen->logicalDotsPerInchX(), screen->logicalDotsPerInchY()};
}

int TwipScale::X(std::int64_t twips) const {
  return ToPixels(twips, dpiX);
}
int TwipScale::Y(std::int64_t twips) const {
  return ToPixels(twips, dpiY);
}

QRect TwipScale::Rect(std::int64_t left, std::int64_t top, std::int64_t width,
                      std::int64_t height) const {
  return {X(left), Y(top), X(width), Y(height)};
}

std::int64_t TwipScale::TwipsX(int pixels) const {
  return ToTwips(pixels, dpiX);
}
std::int64_t TwipScale::TwipsY(int pixels) const {
  return ToTwips(pixels, dpiY);
}

}  // namespace kelvara
