// The marks that ask the user to look again at one method's time of one event: the event
// report's `flags` field and the light-curve view's check. Each flag is decided here, in one
// place, from the result tables and the event details of the last run.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/program_state.h"

namespace kelvara {

// In the order the report writes them.
enum class EventFlag : std::uint8_t {
  Fallback,  // the method returned its degenerate outcome
  NoError,   // the method's own error is 0: none could be formed
  Disagree,  // its time and another method's differ by more than 3 combined bootstrap errors
  Outside,   // its time lies outside the window, before its first or after its last observation
};
inline constexpr EventFlag AllEventFlags[] = {EventFlag::Fallback, EventFlag::NoError,
                                              EventFlag::Disagree, EventFlag::Outside};

class EventFlags {
 public:
  void Add(EventFlag flag) { bits_ |= Bit(flag); }
  bool Has(EventFlag flag) const { return (bits_ & Bit(flag)) != 0; }
  bool Empty() const { return bits_ == 0; }

 private:
  static std::uint32_t Bit(EventFlag flag) { return std::uint32_t{1} << static_cast<int>(flag); }
  std::uint32_t bits_ = 0;
};

// "fallback", "no-error", "disagree", "outside".
std::string_view EventFlagName(EventFlag flag);

// The flags of method m's time of event (e, n) of the last run. "disagree" compares the bootstrap
// errors, so it needs them (state.haveBootstrapErrors); every method the last run ran takes part.
// "outside" compares the time with those of the window's first and last observation, on the
// scale the run stores its times on (a time equal to either is inside).
EventFlags EventFlagsOf(const ProgramState& state, int eventType, int n, TimingMethod method);

// The flags' names in report order, joined by ";" (empty for none).
std::string EventFlagsText(EventFlags flags);

}  // namespace kelvara
