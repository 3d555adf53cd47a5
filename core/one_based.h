// A table indexed from 1, as every table of the program state is, with a capacity fixed when it
// is made or chosen later at a load (Reserve).
#pragma once

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdlib>
#include <memory>
#include <new>
#include <span>
#include <type_traits>
#include <utility>

#include "platform/large_block.h"
#include "platform/work_crew.h"

namespace kelvara {

// Holds cells 1..capacity(), InitialCapacity when made; every cell reads as a default T (0 for a
// number) until it is written. The capacity changes only by Reserve, which a load calls for an
// imported light curve of any length before anyone reads the table (a data file's table keeps
// the capacity it was made with). Element 0 exists but is unused, so that span() hands the
// timing methods a column in which row r is element r.
//
// A fresh table costs only what is used of it: most files fill a few hundred of the 30000 rows,
// and a program that makes a table per file (kelvara-batch --output-dir) would otherwise spend
// its time clearing megabytes it never reads. The cells are made (a number set to 0, a text
// made empty) when a cell at or above them is first written; a cell above the highest written so
// far reads as `unwritten_`. So writing a cell above all written before must not happen while
// another thread reads the table; reading, and writing cells at or below the highest written,
// may.
template <typename T, int InitialCapacity>
class OneBased {
  static constexpr bool Trivial = std::is_trivially_default_constructible_v<T> &&
                                  std::is_trivially_destructible_v<T> &&
                                  std::is_trivially_copyable_v<T>;

 public:
  OneBased() : cells_(Allocate(InitialCapacity)) {}
  OneBased(const OneBased& other) : capacity_(other.capacity_), cells_(Allocate(other.capacity_)) {
    if constexpr (Trivial) {
      std::copy(other.cells_.get(), other.cells_.get() + other.made_, cells_.get());
      made_ = other.made_;
    } else {
      for (; made_ < other.made_; ++made_) new (cells_.get() + made_) T(other.cells_[made_]);
    }
  }
  OneBased& operator=(const OneBased& other) {
    if (this != &other) {
      OneBased copy(other);
      swap(copy);
    }
    return *this;
  }
  // The moved-from table is left without cells: only assigning to it or destroying it is allowed.
  OneBased(OneBased&& other) noexcept
      : capacity_(other.capacity_),
        cells_(std::move(other.cells_)),
        made_(std::exchange(other.made_, 0)) {}
  OneBased& operator=(OneBased&& other) noexcept {
    if (this != &other) {
      OneBased taken(std::move(other));
      swap(taken);
    }
    return *this;
  }
  ~OneBased() {
    if constexpr (!Trivial) {
      if (cells_) std::destroy_n(cells_.get(), made_);
    }
  }

  int capacity() const { return capacity_; }
  // The cells made so far, 1..MadeCount() (every cell above reads as a default T).
  int MadeCount() const { return made_ == 0 ? 0 : static_cast<int>(made_) - 1; }

  // Makes room for cells 1..capacity (a smaller capacity changes nothing); the cells made so far
  // keep what they hold. The storage moves: no other thread may use the table meanwhile, and no
  // span() or reference taken before stays valid.
  void Reserve(int capacity) {
    if (capacity <= capacity_) return;
    // A column of a long light curve is megabytes: taken in huge pages where the system offers
    // them (platform/large_block.h), one page fault for 2 MiB of rows.
    const std::size_t bytes = (static_cast<std::size_t>(capacity) + 1) * sizeof(T);
    auto larger =
        bytes >= LargeBlockBytes
            ? std::unique_ptr<T[], Release>(static_cast<T*>(AllocateLargeBlockBytes(bytes)))
            : Allocate(capacity);
    if constexpr (Trivial) {
      std::copy(cells_.get(), cells_.get() + made_, larger.get());
    } else {
      for (std::size_t at = 0; at < made_; ++at) {
        new (larger.get() + at) T(std::move(cells_[at]));
      }
      std::destroy_n(cells_.get(), made_);
    }
    cells_ = std::move(larger);
    capacity_ = capacity;
  }

  T& operator[](int i) {
    assert(i >= 1 && i <= capacity_);
    const std::size_t at = static_cast<std::size_t>(i);
    if (at >= made_) [[unlikely]]
      Make(at + 1);
    return cells_[at];
  }
  const T& operator[](int i) const {
    assert(i >= 1 && i <= capacity_);
    const std::size_t at = static_cast<std::size_t>(i);
    if (at >= made_) return unwritten_;
    return cells_[at];
  }

  // Makes cells 1..count now, for a caller about to write them all. Storage of a megabyte or
  // so that no cell of has been made yet is first taken afresh in huge pages where the system
  // offers them (platform/large_block.h): one page fault instead of hundreds.
  void Prepare(int count) {
    assert(count >= 0 && count <= capacity_);
    const std::size_t cells = static_cast<std::size_t>(count) + 1;
    if (made_ == 0 && cells * sizeof(T) >= LargeBlockBytes) {
      cells_.reset(static_cast<T*>(AllocateLargeBlockBytes(Size() * sizeof(T))));
    }
    if (cells > made_) Make(cells);
  }

  // Prepare for a caller that writes each of cells 1..count itself before any of them is read,
  // several threads at a time if it likes: the cells are counted as made without being set (cell
  // 0 is set to 0), so that their memory is first touched by the threads that write it. Cells
  // made before keep what they hold.
  void PrepareUnset(int count) requires Trivial {
    assert(count >= 0 && count <= capacity_);
    const std::size_t cells = static_cast<std::size_t>(count) + 1;
    if (made_ == 0) {
      if (cells * sizeof(T) >= LargeBlockBytes) {
        cells_.reset(static_cast<T*>(AllocateLargeBlockBytes(Size() * sizeof(T))));
      }
      cells_[0] = T{};
      made_ = 1;
    }
    made_ = std::max(made_, cells);
  }

  // Prepare(count) for each of `columns` and then fill(c, cell, r) for the cell of every row r
  // of 1..count in every column c, on the crew's threads: first each column is made by one
  // thread, then the rows are shared out in `parts` consecutive ranges. (The storage of a large
  // fresh column is a huge page or two: were several threads to write into one at once, each
  // would clear a page of its own for it, all but one thrown away.) fill may throw
  // (std::bad_alloc): the cells are made all the same, and the first exception is thrown on once
  // all the threads are done.
  template <typename FillCell>
  static void FillColumns(std::span<OneBased* const> columns, int count, WorkCrew& crew,
                          std::size_t parts, const FillCell& fill) {
    static_assert(std::is_nothrow_default_constructible_v<T>);
    const std::size_t cells = static_cast<std::size_t>(count) + 1;
    const std::size_t rows = cells - 1;
    if (rows == 0) return;
    for (OneBased* const column : columns) {
      assert(count >= 0 && count <= column->capacity_);
      if (column->made_ == 0 && cells * sizeof(T) >= LargeBlockBytes) {
        column->cells_.reset(static_cast<T*>(AllocateLargeBlockBytes(column->Size() * sizeof(T))));
      }
    }
    crew.Run(columns.size(), [&](std::size_t c) {
      OneBased& column = *columns[c];
      for (; column.made_ < cells; ++column.made_) new (column.cells_.get() + column.made_) T();
    });
    parts = std::max<std::size_t>(std::min(parts, rows), 1);
    crew.Run(parts, [&](std::size_t part) {
      const std::size_t last = 1 + rows * (part + 1) / parts;
      for (std::size_t at = 1 + rows * part / parts; at < last; ++at) {
        for (std::size_t c = 0; c < columns.size(); ++c) {
          fill(c, columns[c]->cells_[at], static_cast<int>(at));
        }
      }
    });
  }

  // Elements 0 up to the highest cell written so far: the rows of a column as far as they were
  // filled (the rows of the loaded observations, for a column of the observation table).
  std::span<const T> span() const requires Trivial { return {cells_.get(), made_}; }

 private:
  struct Release {
    void operator()(T* cells) const { std::free(cells); }
  };

  std::size_t Size() const { return static_cast<std::size_t>(capacity_) + 1; }

  static std::unique_ptr<T[], Release> Allocate(int capacity) {
    void* const storage = std::malloc((static_cast<std::size_t>(capacity) + 1) * sizeof(T));
    if (storage == nullptr) throw std::bad_alloc();
    return std::unique_ptr<T[], Release>(static_cast<T*>(storage));
  }

  // Makes cells made_..count-1: a number 0, anything else a default T.
  void Make(std::size_t count) {
    if constexpr (Trivial) {
      // Most often the next cell of a column filled row by row.
      if (count == made_ + 1) {
        cells_[made_] = T{};
      } else {
        std::fill(cells_.get() + made_, cells_.get() + count, T{});
      }
      made_ = count;
    } else {
      for (; made_ < count; ++made_) new (cells_.get() + made_) T();
    }
  }

  void swap(OneBased& other) noexcept {
    std::swap(capacity_, other.capacity_);
    std::swap(cells_, other.cells_);
    std::swap(made_, other.made_);
  }

  static_assert(alignof(T) <= alignof(std::max_align_t), "malloc's alignment must serve a cell");

  int capacity_ = InitialCapacity;
  std::unique_ptr<T[], Release> cells_;
  std::size_t made_ = 0;  // cells 0..made_-1 hold a T
  T unwritten_{};
};

}  // namespace kelvara
