// Plots as files: made whole in memory (a PNG image through libpng under the program's own error
// handling, a PDF page through Qt's PDF writer, an SVG drawing through Qt's SVG generator), then
// written as the results file is, through a temporary file renamed over the target
// (io/save_file.h). So a failure (a full disk) never leaves an empty or partial plot under
// its name, and no library's text reaches standard error.
#pragma once

#include <QImage>
#include <QPainter>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <functional>
#include <string>

#include "io/file_error.h"

namespace kelvara {

// Draws a plot of `size` pixels into a painter's rectangle (0, 0, size).
using PlotDrawing = std::function<void(QPainter& painter, QSizeF size)>;

// Writes the plot `draw` paints, of `size` pixels, to `path`: a PDF page the size of the plot
// when the name ends in ".pdf" (any case), an SVG drawing when it ends in ".svg", otherwise a
// PNG image of the plot on white; the PDF and SVG documents carry `title` where one is given.
// Returns the failure: OutOfMemory when it could not be drawn or encoded (or there is too little
// memory left to draw it safely), otherwise that of the file layer (DiskFull, PathNotFound, ...).
FileError WritePlotFile(QSize size, const QString& path, const PlotDrawing& draw,
                        const QString& title = {});

// Appends the PNG file of `image` (8-bit RGB, no alpha) to `bytes`. False when it could not be
// made (no memory left, or a null image); `bytes` is unspecified then.
bool EncodePng(const QImage& image, std::string& bytes);

// Whether there is memory enough to draw a plot. Qt's painter does not check every one of its
// allocations and would end the program on a failed one; so a plot is drawn only when several
// times what it needs (the image, the encoder's and the raster engine's buffers, a few MB) can
// be had at once.
bool RoomToDraw();

}  // namespace kelvara
