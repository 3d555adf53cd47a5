// Helpers the plots share: round tick values for an axis, the plots' pixel-sized font, and the
// writing of a plot to a PDF file.
#pragma once

#include <QFont>
#include <QRectF>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <functional>
#include <vector>

class QPainter;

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

// A label written upward beside `panel`, centred on its height, its middle `x` pixels from the
// left edge of the plot (the axis titles of the panels).
void DrawVerticalLabel(QPainter& painter, double x, const QRectF& panel, const QString& text);

// Whether a plot is saved to `path` as a PDF page: the name ends in ".pdf" (any case).
bool IsPdfName(const QString& path);

// (A plot is written to a file, PNG or PDF, by WritePlotFile of plots/plot_files.h.)

}  // namespace kelvara
