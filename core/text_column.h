// A text column of the observation table (columns A to D: night, observer, month-day, local
// time), indexed from 1 like every table of the state.
//
// A data file's texts are whatever the observer typed, a string of their own in each cell. An
// imported light curve's texts repeat (the night number and the month-day of each night, one
// observer for every row) or are short and made by the import (each row's UTC date and time), and
// such a curve may hold millions of rows: a string per cell would cost 32 bytes and more a row
// and column. So an imported column holds its texts end to end in one string, each text with the
// first row it stands in (a run of rows shares a text): a night costs one text, a row of column
// D its 19 characters and 8 bytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/one_based.h"

namespace kelvara {

inline constexpr int MaxTextColumnRows = 30000;  // a data file's cells; see MaxObservationRows

// Texts in runs of rows: text k stands in rows firstRow[k] .. firstRow[k + 1] - 1 (the last up to
// the column's last row). Made by appending the runs in row order.
class TextRuns {
 public:
  // Makes room for `runs` runs of `characters` characters in all.
  void Reserve(std::size_t runs, std::size_t characters);
  // Row `row` (greater than the last run's first row) begins a run of `text`.
  void Begin(std::int32_t row, std::string_view text);
  // The text of row `row` (empty before the first run or past `rows`).
  std::string_view At(std::int32_t row) const;
  std::int32_t rows = 0;  // the rows the runs cover, 1..rows

 private:
  std::string chars_;
  std::vector<std::uint32_t> start_{0};  // text k is chars_[start_[k], start_[k + 1])
  std::vector<std::int32_t> firstRow_;
};

class TextColumn {
 public:
  using Cells = OneBased<std::string, MaxTextColumnRows>;

  // Row r's text; empty for a row never written.
  // (const, so that an assignment to it, which would change nothing, does not compile: Set.)
  const std::string_view operator[](int r) const {
    return shared_ ? runs_.At(r) : std::string_view(cells_[r]);
  }

  // Writes row r's text. A column of runs becomes one of cells first (its texts copied).
  void Set(int r, std::string_view text);

  // The column's cells, for a reader about to replace every row's text (several threads at a
  // time: see OneBased::FillColumns). A column of runs becomes an empty one of cells.
  Cells& CellsToReplace();

  // The column holds `runs` (an imported light curve's), whatever it held before.
  void HoldRuns(TextRuns runs);

  bool HoldsRuns() const { return shared_; }

 private:
  void MakeCells();

  bool shared_ = false;
  Cells cells_;
  TextRuns runs_;
};

}  // namespace kelvara
