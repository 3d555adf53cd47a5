// A drawn image as the bytes of a PNG file, made in memory with libpng under the program's own
// error handling: a failure (only memory can fail when nothing is written to a disk) is returned,
// never printed, and the bytes reach a file only whole, through the writer's temporary file
// (core/results_writer.h).
#pragma once

#include <QImage>
#include <string>

namespace kelvara {

// Appends the PNG file of `image` (8-bit RGB, no alpha) to `bytes`. False when it could not be
// made (no memory left, or a null image); `bytes` is unspecified then.
bool EncodePng(const QImage& image, std::string& bytes);

}  // namespace kelvara
