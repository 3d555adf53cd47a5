#include "core/observation_rows.h"

#include <cmath>
#include <string>
#include <utility>

#include "core/text_file.h"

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

void ReplaceObservations(NewObservations& rows, ObservationTable& table) {
  OneBased<std::string, MaxObservationRows>* const textColumns[] = {
      &table.night, &table.observer, &table.monthDay, &table.localTime};
  for (auto* column : textColumns) column->Prepare(rows.rowCount);
  for (int r = 1; r <= rows.rowCount; ++r) {
    const TextCell* const texts = rows.RowTexts(r);
    for (int column = 0; column < TextColumnCount; ++column) {
      std::string& cell = (*textColumns[column])[r];
      if (texts[column].hasDoubledQuotes) {
        cell = UnquotedText(texts[column].Text());
      } else {
        cell.assign(texts[column].Text());
      }
    }
  }
  for (int r = rows.rowCount + 1; r <= table.rowCount; ++r) {
    for (auto* column : textColumns) (*column)[r].clear();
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
  table.rowCount = static_cast<std::int16_t>(rows.rowCount);
}

}  // namespace kelvara
