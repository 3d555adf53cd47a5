#include "core/observation_rows.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <string>
#include <utility>

#include "format/text_fields.h"

namespace kelvara {

void DeriveNightTime(NewObservations& rows) {
  if (rows.rowCount < 1) return;
  double base = std::trunc(rows.hjd[1]);
  rows.nightTime[1] = rows.hjd[1] - base;
  for (int r = 2; r <= rows.rowCount; ++r) {
    if (rows.hjd[r] - rows.hjd[r - 1] > NightBreakGap) base = std::trunc(rows.hjd[r]);
    rows.nightTime[r] = rows.hjd[r] - base;
  }
}

namespace {

void CopyText(const TextCell& text, std::string& cell) {
  if (text.hasDoubledQuotes) {
    cell = UnquotedText(text.Text());
  } else {
    cell.assign(text.Text());
  }
}

}  // namespace

void NewObservations::ReserveRows(int rows) {
  for (auto* column : {&julianDate, &compMag, &checkMag, &varMag, &hjd, &phase, &vMinusC, &cMinusK,
                       &cMinusKStdDev, &milliphase, &centiphase, &nightTime, &exposure}) {
    column->Reserve(rows);
  }
  orbit.Reserve(rows);
  sector.Reserve(rows);
}

namespace {

// A data file's texts, copied out of the file's bytes into cells of their own.
void ReplaceTextCells(NewObservations& rows, ObservationTable& table, WorkCrew* crew) {
  TextColumn* const columns[] = {&table.night, &table.observer, &table.monthDay, &table.localTime};
  const int oldRows = std::max<int>(table.rowCount, 0);
  // A table of runs (an imported light curve's) gives way to fresh cells: every row is replaced.
  bool hadRuns = false;
  for (TextColumn* column : columns) hadRuns = hadRuns || column->HoldsRuns();
  TextColumn::Cells* const textColumns[] = {
      &columns[0]->CellsToReplace(), &columns[1]->CellsToReplace(), &columns[2]->CellsToReplace(),
      &columns[3]->CellsToReplace()};
  if (crew != nullptr) {
    // Each text of a row more than 15 characters long (the local times) is an allocation of its
    // own, and a fresh table's cells are fresh memory: shared out, the copies and the first
    // touches of the memory run side by side.
    const std::size_t parts = static_cast<std::size_t>(crew->Threads()) * 4;
    try {
      TextColumn::Cells::FillColumns(textColumns, rows.rowCount, *crew, parts,
                                     [&](std::size_t column, std::string& cell, int r) {
                                       CopyText(rows.RowTexts(r)[column], cell);
                                     });
    } catch (const std::bad_alloc&) {
      // A thread's first allocations take memory of its own (the C library's arena for the
      // thread), which a limit on the address space may not leave room for when the calling
      // thread's memory would still do: the calling thread copies the texts once more, and only
      // when that fails too is the memory gone.
      for (int r = 1; r <= rows.rowCount; ++r) {
        for (int column = 0; column < TextColumnCount; ++column) {
          CopyText(rows.RowTexts(r)[column], (*textColumns[column])[r]);
        }
      }
    }
  } else {
    for (auto* column : textColumns) column->Prepare(rows.rowCount);
    for (int r = 1; r <= rows.rowCount; ++r) {
      const TextCell* const texts = rows.RowTexts(r);
      for (int column = 0; column < TextColumnCount; ++column) {
        CopyText(texts[column], (*textColumns[column])[r]);
      }
    }
  }
  if (hadRuns) return;
  for (auto* column : textColumns) {
    const int last = std::min(oldRows, column->MadeCount());
    for (int r = rows.rowCount + 1; r <= last; ++r) (*column)[r].clear();
  }
}

}  // namespace

void ReplaceObservations(NewObservations& rows, ObservationTable& table, WorkCrew* crew) {
  if (rows.textRuns) {
    table.night.HoldRuns(std::move(rows.runs[0]));
    table.observer.HoldRuns(std::move(rows.runs[1]));
    table.monthDay.HoldRuns(std::move(rows.runs[2]));
    table.localTime.HoldRuns(std::move(rows.runs[3]));
  } else {
    ReplaceTextCells(rows, table, crew);
  }
  table.julianDate = std::move(rows.julianDate);
  table.compMag = std::move(rows.compMag);
  table.checkMag = std::move(rows.checkMag);
  table.varMag = std::move(rows.varMag);
  table.hjd = std::move(rows.hjd);
  table.orbit = std::move(rows.orbit);
  table.phase = std::move(rows.phase);
  table.vMinusC = std::move(rows.vMinusC);
  table.cMinusK = std::move(rows.cMinusK);
  table.cMinusKStdDev = std::move(rows.cMinusKStdDev);
  table.milliphase = std::move(rows.milliphase);
  table.centiphase = std::move(rows.centiphase);
  table.nightTime = std::move(rows.nightTime);
  table.sector = std::move(rows.sector);
  table.exposure = std::move(rows.exposure);
  table.rowCount = rows.rowCount;
}

void PutTableInPlace(NewObservations& rows, TableFacts facts, ProgramState& state, WorkCrew* crew) {
  ReplaceObservations(rows, state.observations, crew);
  state.commentLineCount = facts.commentLineCount;
  state.timeStandard = facts.timeStandard;
  state.ephemeris = std::move(facts.ephemeris);
  state.foundEphemeris = std::move(facts.foundEphemeris);
  state.targetName = std::move(facts.targetName);
  state.magnitudes = std::move(facts.magnitudes);
  state.source = facts.source;
  ClearEventEdits(state);  // they were windows of the last table's events
  state.haveSolution = false;
}

}  // namespace kelvara
