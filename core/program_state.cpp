#include "core/program_state.h"

#include <utility>

namespace kelvara {
namespace {

struct ErrorEntry {
  int code;
  const char* text;
};

// The texts under which file failures are reported ("Error!!" goes in front of them).
constexpr ErrorEntry kErrorEntries[] = {
    {4, "Error: Out of data."},
    {6, "Error: Overflow."},
    {7, "Out of memory."},
    {9, "Subscript out of range."},
    {24, "Device timeout."},
    {25, "Device fault."},
    {27, "Error: Out of paper."},
    {52, "Error: Bad file name or number."},
    {53, "Error: File not found."},
    {54, "Error: Bad file mode."},
    {55, "Error: File already open."},
    {57, "Error: Device I/O error."},
    {58, "Error: File already exists."},
    {61, "Error: Disk full."},
    {62, "Error: Input past end of file."},
    {64, "Error: Bad file name."},
    {67, "Error: Too many files."},
    {68, "Error: Device unavailable."},
    {70, "Error: Permission denied."},
    {71, "Error: Disk not ready."},
    {72, "Error: Disk media error"},
    {74, "Error: Rename across disks"},
    {75, "Error: Path/file access error."},
    {76, "Error: Path not found."},
    {321, "Error: Invalid file format."},
    {708, "Error: File not found."},
    {712, "Error: Device I/O error."},
    {716, "Error: Disk full."},
    {719, "Error: Bad file name."},
    {725, "Error: Permission denied."},
    {730, "Error: Path access error."},
    {731, "Error: Path not found."},
};

const std::string kNoText;

}  // namespace

const std::string& ErrorMessageTable::Text(int code) const {
  if (code < 0 || code > MaxErrorCode) return kNoText;
  return texts_[static_cast<std::size_t>(code)];
}

void ErrorMessageTable::Set(int code, std::string text) {
  if (code < 0 || code > MaxErrorCode) return;
  texts_[static_cast<std::size_t>(code)] = std::move(text);
}

PhaseTexts DefaultPhaseTexts() {
  PhaseTexts texts;
  const char* starts[] = {"0.9", "0.4", "0.1", "0.6"};
  const char* ends[] = {"0.1", "0.6", "0.4", "0.9"};
  for (int e = 1; e <= EventTypeCount; ++e) {
    texts.start[e] = starts[e - 1];
    texts.end[e] = ends[e - 1];
  }
  return texts;
}

void FillStartTables(ProgramState& state) {
  state.eventLabels[1] = " I";
  state.eventLabels[2] = "II";
  state.eventLabels[3] = "M1";
  state.eventLabels[4] = "M2";
  for (const ErrorEntry& entry : kErrorEntries) state.errorMessages.Set(entry.code, entry.text);
}

std::string FileErrorMessage(const ProgramState& state, int code) {
  return "Error!!" + state.errorMessages.Text(code);
}

}  // namespace kelvara
