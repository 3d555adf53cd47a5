#include "plots/plot_files.h"

#include <png.h>

#include <QBuffer>
#include <QByteArray>
#include <QMarginsF>
#include <QPageSize>
#include <QPdfWriter>
#include <QSvgGenerator>
#include <csetjmp>
#include <cstddef>
#include <cstdlib>
#include <new>
#include <system_error>
#include <vector>

#include "io/save_file.h"
#include "plots/plot_axes.h"

namespace kelvara {
namespace {

// libpng reports an error by calling this and expects it not to return: it jumps back to the
// setjmp of EncodeRows. The text is not printed (libpng's own handler would put it on standard
// error).
[[noreturn]] void Fail(png_structp png, png_const_charp) {
  png_longjmp(png, 1);
}

void IgnoreWarning(png_structp, png_const_charp) {}

// Appends what libpng writes to the string it was given. Growing the string may fail: that is
// turned into a libpng error rather than an exception thrown through libpng's C frames.
void Append(png_structp png, png_bytep data, png_size_t length) {
  auto* bytes = static_cast<std::string*>(png_get_io_ptr(png));
  try {
    bytes->append(reinterpret_cast<const char*>(data), length);
  } catch (const std::bad_alloc&) {
    png_error(png, "out of memory");
  }
}

void Flush(png_structp) {}

// The libpng calls, between a setjmp and the jumps of Fail: no object with a destructor is made
// here (a jump would skip it); `row` is the caller's buffer of 3 x width bytes.
bool EncodeRows(png_structp png, png_infop info, const QImage& image, png_bytep row,
                std::string& bytes) {
  if (setjmp(png_jmpbuf(png)) != 0) return false;
  png_set_write_fn(png, &bytes, Append, Flush);
  png_set_IHDR(png, info, static_cast<png_uint_32>(image.width()),
               static_cast<png_uint_32>(image.height()), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < image.height(); ++y) {
    const QRgb* pixels = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      row[3 * x] = static_cast<png_byte>(qRed(pixels[x]));
      row[3 * x + 1] = static_cast<png_byte>(qGreen(pixels[x]));
      row[3 * x + 2] = static_cast<png_byte>(qBlue(pixels[x]));
    }
    png_write_row(png, row);
  }
  png_write_end(png, info);
  return true;
}

// The plot as a PDF page, in memory: one page the size of the plot, at 72 units per inch, so
// one pixel of the layout is one point.
bool EncodePdf(QSize size, const PlotDrawing& draw, const QString& title, std::string& bytes) {
  QByteArray pdf;
  {
    QBuffer buffer(&pdf);
    if (!buffer.open(QIODevice::WriteOnly)) return false;
    QPdfWriter writer(&buffer);
    writer.setCreator(QStringLiteral("Kelvara"));
    if (!title.isEmpty()) writer.setTitle(title);
    writer.setResolution(72);
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    writer.setPageSize(QPageSize(QSizeF(size), QPageSize::Point, QString(), QPageSize::ExactMatch));
    QPainter painter;
    if (!painter.begin(&writer)) return false;
    draw(painter, QSizeF(size));
    if (!painter.end()) return false;
  }
  bytes.assign(pdf.constData(), static_cast<std::size_t>(pdf.size()));
  return !bytes.empty();
}

// The plot as an SVG drawing, in memory: one pixel of the layout is one SVG user unit.
bool EncodeSvg(QSize size, const PlotDrawing& draw, const QString& title, std::string& bytes) {
  QByteArray svg;
  {
    QBuffer buffer(&svg);
    if (!buffer.open(QIODevice::WriteOnly)) return false;
    QSvgGenerator generator;
    generator.setOutputDevice(&buffer);
    generator.setSize(size);
    generator.setViewBox(QRect(QPoint(0, 0), size));
    if (!title.isEmpty()) generator.setTitle(title);
    generator.setDescription(QStringLiteral("Kelvara plot"));
    QPainter painter;
    if (!painter.begin(&generator)) return false;
    draw(painter, QSizeF(size));
    if (!painter.end()) return false;
  }
  bytes.assign(svg.constData(), static_cast<std::size_t>(svg.size()));
  return !bytes.empty();
}

bool IsSvgName(const QString& path) {
  return path.endsWith(QStringLiteral(".svg"), Qt::CaseInsensitive);
}

// The plot on white, as an image of `size` pixels (null when there is no memory for it).
QImage DrawnImage(QSize size, const PlotDrawing& draw) {
  QImage image(size, QImage::Format_RGB32);
  if (image.isNull()) return image;
  image.fill(Qt::white);
  QPainter painter(&image);
  draw(painter, QSizeF(size));
  painter.end();
  return image;
}

}  // namespace

bool RoomToDraw() {
  constexpr std::size_t Room = std::size_t{8} << 20;
  void* room = std::malloc(Room);
  if (room == nullptr) return false;
  std::free(room);
  return true;
}

FileError WritePlotFile(QSize size, const QString& path, const PlotDrawing& draw,
                        const QString& title) {
  if (!RoomToDraw()) return FileError::OutOfMemory;
  std::string bytes;
  try {
    const bool made = IsPdfName(path)   ? EncodePdf(size, draw, title, bytes)
                      : IsSvgName(path) ? EncodeSvg(size, draw, title, bytes)
                                        : EncodePng(DrawnImage(size, draw), bytes);
    if (!made) return FileError::OutOfMemory;
    const std::error_code failure = SaveFileBytes(path.toStdString(), bytes);
    return failure ? FileErrorOnWrite(failure) : FileError::None;
  } catch (const std::bad_alloc&) {
    return FileError::OutOfMemory;
  }
}

bool EncodePng(const QImage& image, std::string& bytes) {
  if (image.isNull()) return false;
  const QImage rgb =
      image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32
          ? image
          : image.convertToFormat(QImage::Format_RGB32);
  if (rgb.isNull()) return false;
  std::vector<png_byte> row;
  try {
    row.resize(static_cast<std::size_t>(rgb.width()) * 3);
  } catch (const std::bad_alloc&) {
    return false;
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, Fail, IgnoreWarning);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  const bool encoded = info != nullptr && EncodeRows(png, info, rgb, row.data(), bytes);
  png_destroy_write_struct(&png, info != nullptr ? &info : nullptr);
  return encoded;
}

}  // namespace kelvara
