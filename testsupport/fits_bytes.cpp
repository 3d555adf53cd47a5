/*
 * Builds the whole file in one string, front to back: a primary header without data, the table's
 * header, then its rows. Card makes each 80-character record, and every part is padded to a full
 * block, so the next part starts where a reader expects it. TessEclipseRows supplies rows ready
 * for TessFitsBytes.
 */
#include "testsupport/fits_bytes.h"

#include <bit>
#include <cmath>
#include <cstring>

namespace kelvara::testsupport {
namespace {

constexpr std::size_t BlockBytes = 2880;
constexpr std::size_t CardBytes = 80;

// A card "NAME    = value", the name in 8 characters, the value from column 11.
std::string Card(const std::string& name, const std::string& value) {
  // Resizing pads a short name and cuts a long one, so "= " falls in columns 9 and 10. The END
  // card has no value and so no "= ".
  std::string card = name;
  card.resize(8, ' ');
  if (!value.empty()) card += "= " + value;
  card.resize(CardBytes, ' ');
  return card;
}

std::string Text(const std::string& text) {
  std::string quoted = "'" + text;
  if (quoted.size() < 9) quoted.resize(9, ' ');  // at least 8 characters inside the quotes
  return quoted + "'";
}

void EndHeader(std::string& bytes) {
  bytes += Card("END", "");
  // Rounds the whole string up: the primary header's 8 cards, 640 bytes, become 2880. The table's
  // header relies on the first one ending on a block boundary.
  bytes.resize((bytes.size() + BlockBytes - 1) / BlockBytes * BlockBytes, ' ');
}

void AppendBigEndian(double value, std::string& bytes) {
  std::uint64_t bits = std::bit_cast<std::uint64_t>(value);
  for (int shift = 56; shift >= 0; shift -= 8) {
    bytes += static_cast<char>((bits >> shift) & 0xFF);
  }
}

}  // namespace

std::string TessFitsBytes(const TessFitsRows& rows) {
  std::string bytes;
  bytes += Card("SIMPLE", "T");
  bytes += Card("BITPIX", "8");
  bytes += Card("NAXIS", "0");
  bytes += Card("EXTEND", "T");
  bytes += Card("OBJECT", Text("CM Dra"));
  bytes += Card("RA_OBJ", "248.585");
  bytes += Card("DEC_OBJ", "57.162222");
  EndHeader(bytes);

  const std::size_t count = rows.time.size();
  // Only the header takes the claimed number; the data below always holds `count` rows.
  const std::int64_t claimed =
      rows.claimedRows >= 0 ? rows.claimedRows : static_cast<std::int64_t>(count);
  bytes += Card("XTENSION", Text("BINTABLE"));
  bytes += Card("BITPIX", "8");
  bytes += Card("NAXIS", "2");
  bytes += Card("NAXIS1", "16");
  bytes += Card("NAXIS2", std::to_string(claimed));
  bytes += Card("PCOUNT", "0");
  bytes += Card("GCOUNT", "1");
  bytes += Card("TFIELDS", "2");
  bytes += Card("TTYPE1", Text("TIME"));
  bytes += Card("TFORM1", Text("D"));
  bytes += Card("TTYPE2", Text("PDCSAP_FLUX"));
  bytes += Card("TFORM2", Text("D"));
  bytes += Card("EXTNAME", Text("LIGHTCURVE"));
  bytes += Card("TIMESYS", Text("TDB"));
  bytes += Card("TIMEREF", Text("SOLARSYSTEM"));
  bytes += Card("TIMEUNIT", Text("d"));
  bytes += Card("BJDREFI", "2457000");
  bytes += Card("BJDREFF", "0.0");
  EndHeader(bytes);
  const std::size_t dataStart = bytes.size();
  for (std::size_t i = 0; i < count; ++i) {
    AppendBigEndian(rows.time[i], bytes);
    // A flux list shorter than the times is filled up with NaN; extra fluxes are ignored.
    AppendBigEndian(i < rows.flux.size() ? rows.flux[i] : NAN, bytes);
  }
  const std::size_t data = bytes.size() - dataStart;
  bytes.resize(dataStart + (data + BlockBytes - 1) / BlockBytes * BlockBytes, '\0');
  return bytes;
}

TessFitsRows TessEclipseRows(int rows) {
  TessFitsRows fits;
  constexpr double Minimum = 1739.9291;
  constexpr double Cadence = 2.0 / 1440.0;
  for (int i = 0; i < rows; ++i) {
    // Integer division puts the minimum exactly on row rows / 2: with 120 rows, on row 60, with 60
    // points before it and 59 after.
    const double t = Minimum + (i - rows / 2) * Cadence;
    const double x = (t - Minimum) / 0.02;  // the eclipse's half-width, days
    fits.time.push_back(t);
    fits.flux.push_back(1.0 - 0.4 * std::exp(-0.5 * x * x));
  }
  return fits;
}

}  // namespace kelvara::testsupport
