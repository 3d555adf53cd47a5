/*
 * Works out round axis ticks and supplies the font, upward axis title and file-name test that
 * plots share; no state is kept between calls.
 */
#include "plots/plot_axes.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

namespace kelvara {

Ticks NiceTicks(double lo, double hi, int count) {
  Ticks ticks;
  const double raw = (hi - lo) / count;
  // An empty, reversed or NaN range gives no ticks.
  if (!(raw > 0.0) || !std::isfinite(raw)) return ticks;
  const double power = std::pow(10.0, std::floor(std::log10(raw)));
  const double normalised = raw / power;
  // The step is rounded up: 0 to 1 with count 6 gives raw 0.167, normalised 1.67, step 0.2.
  double step = 10.0 * power;
  if (normalised <= 1.0) {
    step = power;
  } else if (normalised <= 2.0) {
    step = 2.0 * power;
  } else if (normalised <= 5.0) {
    step = 5.0 * power;
  }
  // The 1e-9 keeps a power of ten from rounding down into an extra decimal.
  ticks.decimals = std::max(0, static_cast<int>(-std::floor(std::log10(step) + 1e-9)));
  const double first = std::ceil(lo / step) * step;
  for (int i = 0; i < 60; ++i) {
    double value = first + i * step;
    // The tolerance keeps a last tick that rounding puts just above hi.
    if (value > hi + step * 1e-9) break;
    if (std::fabs(value) < step * 1e-6) value = 0.0;  // no "-0.00"
    ticks.values.push_back(value);
  }
  return ticks;
}

QFont PixelFont(int pixels, bool bold) {
  QFont font(QStringLiteral("Liberation Sans"));
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(pixels);
  font.setBold(bold);
  return font;
}

void DrawVerticalLabel(QPainter& painter, double x, const QRectF& panel, const QString& text) {
  painter.save();
  painter.translate(x, panel.center().y());
  painter.rotate(-90);
  // After the turn, the rectangle's width runs along the panel's height.
  painter.drawText(QRectF(-panel.height() / 2 - 40, -9, panel.height() + 80, 18), Qt::AlignCenter,
                   text);
  painter.restore();
}

bool IsPdfName(const QString& path) {
  return path.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive);
}

}  // namespace kelvara
