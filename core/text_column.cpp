/*
 * Keeps a text column either as runs of rows sharing a text or as a string per row. HoldRuns
 * switches to runs, and Set or CellsToReplace switches back; shared_ tells which form is in use,
 * and the other is emptied at each switch.
 */
#include "core/text_column.h"

#include <algorithm>
#include <cassert>
#include <stdexcept>
#include <utility>

namespace kelvara {

void TextRuns::Reserve(std::size_t runs, std::size_t characters) {
  chars_.reserve(characters);
  // One more than the runs, since start_ begins with a 0 and gains the end of each text.
  start_.reserve(runs + 1);
  firstRow_.reserve(runs);
}

void TextRuns::Begin(std::int32_t row, std::string_view text) {
  assert(firstRow_.empty() || row > firstRow_.back());
  // The texts are found by 32-bit offsets: some 200 million rows of dates, far beyond any table.
  if (chars_.size() + text.size() > UINT32_MAX) throw std::length_error("text column too long");
  chars_ += text;
  start_.push_back(static_cast<std::uint32_t>(chars_.size()));
  firstRow_.push_back(row);
}

std::string_view TextRuns::At(std::int32_t row) const {
  if (firstRow_.empty() || row < firstRow_.front() || row > rows) return {};
  std::size_t k = 0;
  if (firstRow_.size() == static_cast<std::size_t>(rows) && firstRow_.front() == 1) {
    k = static_cast<std::size_t>(row - 1);  // a text per row
  } else {
    // The run before the first one that begins after the row: with runs at 1, 4 and 5, row 3 gives
    // 1 - 1 = 0.
    k = static_cast<std::size_t>(std::upper_bound(firstRow_.begin(), firstRow_.end(), row) -
                                 firstRow_.begin()) -
        1;
  }
  return std::string_view(chars_).substr(start_[k], start_[k + 1] - start_[k]);
}

void TextColumn::Set(int r, std::string_view text) {
  if (shared_) MakeCells();
  cells_[r].assign(text);
}

TextColumn::Cells& TextColumn::CellsToReplace() {
  if (shared_) {
    cells_ = Cells();
    runs_ = TextRuns();
    shared_ = false;
  }
  return cells_;
}

void TextColumn::HoldRuns(TextRuns runs) {
  runs_ = std::move(runs);
  cells_ = Cells();
  shared_ = true;
}

void TextColumn::MakeCells() {
  // Filled apart from the members, as runs_ must supply every text before it is cleared.
  Cells cells;
  cells.Reserve(runs_.rows);
  cells.Prepare(runs_.rows);
  for (int r = 1; r <= runs_.rows; ++r) cells[r].assign(runs_.At(r));
  cells_ = std::move(cells);
  runs_ = TextRuns();
  shared_ = false;
}

}  // namespace kelvara
