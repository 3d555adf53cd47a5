// The rows of a new observation table while they are being made, and the one place where they
// replace the loaded table. The data-file reader (and any other source of observations) fills a
// NewObservations completely first; only then does ReplaceObservations put it in place, so a
// failure part-way leaves every row of the loaded table as it was, never a mixture of two files.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/ephemeris.h"
#include "core/found_ephemeris.h"
#include "core/one_based.h"
#include "core/program_state.h"
#include "platform/large_block.h"
#include "platform/work_crew.h"
#include "timescales/time_standard.h"

namespace kelvara {

inline constexpr int TextColumnCount = 4;  // A..D: night, observer, month-day, local time

// A text cell as the source holds it: a view of characters that live at least until
// ReplaceObservations, so that reading a file allocates nothing per cell.
struct TextCell {
  // Plain members, so that a table of them needs no initialising: each is written before use.
  const char* data;
  std::uint32_t size;
  bool hasDoubledQuotes;  // a quoted field whose "" still stand for one quote each
  std::string_view Text() const { return {data, size}; }
};

struct NewObservations {
  int rowCount = 0;
  // A data file's text cells, [(r - 1) * TextColumnCount + column]; written before they are
  // read, so left uninitialised.
  LargeBlock<TextCell> texts =
      AllocateLargeBlock<TextCell>(static_cast<std::size_t>(MaxObservationRows) * TextColumnCount);
  // An imported light curve's texts instead (core/text_column.h), columns A to D, when
  // textRuns is set.
  bool textRuns = false;
  std::array<TextRuns, TextColumnCount> runs;
  OneBased<double, MaxObservationRows> julianDate, compMag, checkMag, varMag, hjd;
  OneBased<std::int16_t, MaxObservationRows> orbit;
  OneBased<double, MaxObservationRows> phase, vMinusC, cMinusK, cMinusKStdDev, milliphase,
      centiphase, nightTime;
  OneBased<std::int32_t, MaxObservationRows> sector;
  OneBased<double, MaxObservationRows> exposure;

  TextCell* RowTexts(int r) { return &texts[static_cast<std::size_t>(r - 1) * TextColumnCount]; }

  // Row r's text of column c (0 to 3: A to D) as it will stand in the table, whichever way the
  // rows hold their texts (a quoted cell's doubled quotes still doubled).
  std::string_view Text(int r, int c) const {
    if (textRuns) return runs[static_cast<std::size_t>(c)].At(r);
    return texts[static_cast<std::size_t>(r - 1) * TextColumnCount + static_cast<std::size_t>(c)]
        .Text();
  }

  // Makes room in every number column for `rows` rows (an imported light curve's; a data file's
  // columns hold MaxObservationRows from the start).
  void ReserveRows(int rows);
};

// nightTime: hjd less the whole day (truncated toward zero) of the night's first row. A night
// starts at row 1 and wherever hjd jumps forward by more than NightBreakGap.
void DeriveNightTime(NewObservations& rows);

// What a new table says of itself besides its rows. A load or an import gives every one of them,
// so that none of the last file's (its time standard, its star's ephemeris, its star's name)
// stays with the next; a field added to the loaded table's description goes here.
struct TableFacts {
  std::int16_t commentLineCount = 0;
  TimeStandard timeStandard = TimeStandard::HjdUtc;  // a data file's column I: HJD on UTC
  std::optional<Ephemeris> ephemeris;                // none unless the file or import gives one
  std::optional<FoundEphemeris> foundEphemeris;      // an import's, found from the light curve
  std::string targetName;
  MagnitudeColumn magnitudes;
  ObservationSource source = ObservationSource::DataFile;  // an import's: LightCurve
};

// The one way a new table becomes the loaded one: its rows put in place (ReplaceObservations),
// its facts into the state, the hand edits of the last table's events forgotten and
// haveSolution cleared.
void PutTableInPlace(NewObservations& rows, TableFacts facts, ProgramState& state,
                     WorkCrew* crew = nullptr);

// Puts the completely made rows in place of the loaded ones (the number columns are moved, the
// texts copied, with each doubled quote of a quoted cell made single). Cells past the new last
// row are emptied, as in a fresh table. With a crew, the text cells are copied on its threads,
// the rows shared out among them; the table is the same.
void ReplaceObservations(NewObservations& rows, ObservationTable& table, WorkCrew* crew = nullptr);

}  // namespace kelvara
