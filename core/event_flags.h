// The marks that ask the user to look again at one method's time of one event: the event
// report's `flags` field and the light-curve view's check. Each flag is decided here, in one
// place, from the result tables and the event details of the last run.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/program_state.h"

namespace kelvara {

// In the order the report writes them.
enum class EventFlag : std::uint8_t {
  Fallback,     // the method returned its degenerate outcome
  NoError,      // the method's own error is 0 (or no number): none could be formed
  Disagree,     // its time and another method's differ by more than 3 combined bootstrap errors
  NoBootstrap,  // no bootstrap error could be formed (EventDetails::noBootstrapReason says why)
  WalkLimit,    // Kwee: the walk ended at its move limit without a bracket
  PoorFit,      // the Fourier curve does not describe the window: residuals well above the noise
  Partial,      // the observations do not cover both branches of the minimum about the time
  Outside,      // the time lies before the window's first or after its last observation
  // The window's out-of-eclipse flanks held too few rows for the local baseline asked for, which
  // was not (or only in part) taken out (core/local_baseline.h).
  ShortFlanks,
  Edited,  // the event was re-timed on a window set by hand (core/event_edit.h)
};
inline constexpr EventFlag AllEventFlags[] = {
    EventFlag::Fallback,    EventFlag::NoError, EventFlag::Disagree, EventFlag::NoBootstrap,
    EventFlag::WalkLimit,   EventFlag::PoorFit, EventFlag::Partial,  EventFlag::Outside,
    EventFlag::ShortFlanks, EventFlag::Edited};

// A curve's residual scatter above this many times the noise estimate is a poor fit.
inline constexpr double PoorFitScatterRatio = 3.0;
// A branch of the minimum is the stretch from the time found out to this many half-widths at
// half depth of the eclipse (about where a detached eclipse's contact lies), on each side; each
// needs at least MinBranchObservations observations, and the window must reach at least
// MinEndDistance half-widths beyond the time on both sides.
inline constexpr double BranchHalfWidths = 1.5;
inline constexpr int MinBranchObservations = 2;
inline constexpr double MinEndDistance = 1.0;

class EventFlags {
 public:
  void Add(EventFlag flag) { bits_ |= Bit(flag); }
  bool Has(EventFlag flag) const { return (bits_ & Bit(flag)) != 0; }
  bool Empty() const { return bits_ == 0; }

 private:
  static std::uint32_t Bit(EventFlag flag) { return std::uint32_t{1} << static_cast<int>(flag); }
  std::uint32_t bits_ = 0;
};

// "fallback", "no-error", "disagree", "no-bootstrap", "walk-limit", "poor-fit", "partial",
// "outside", "short-flanks", "edited".
std::string_view EventFlagName(EventFlag flag);

// What one event's flags are decided from: its window's observation times, each method's time
// and own error on the same scale, the methods the run ran, whether the bootstrap has been
// computed for this run, and the event's details.
struct EventEvidence {
  std::span<const double> windowTime;
  std::array<double, TimingMethodCount + 1> time{};   // [m], element 0 unused
  std::array<double, TimingMethodCount + 1> error{};  // [m]
  Selection methodsRun;
  bool haveBootstrap = false;
  const EventDetails* details = nullptr;
  bool edited = false;  // the window was set by hand (windowTime holds the rows it kept)
  // A window about a predicted minimum whose rows leave part of the eclipse bare
  // (core/ephemeris_windows.h): every method's time is "partial".
  bool windowPartial = false;
};

// The flags of method m's time. "disagree" compares the bootstrap errors; "no-bootstrap",
// "poor-fit" and "partial" rest on the bootstrap's evidence: all four need haveBootstrap (but a
// window whose rows leave part of its eclipse bare is "partial" in any case, and one whose
// baseline its flanks did not hold "short-flanks").
// "outside" compares the time with the window's first and last observation time (a time equal to
// either is inside).
EventFlags DecideEventFlags(const EventEvidence& evidence, TimingMethod method);

// The flags of method m's time of event (e, n) of the last run.
EventFlags EventFlagsOf(const ProgramState& state, int eventType, int n, TimingMethod method);

// The observations about a time found: how many lie on each branch of the minimum, and how far
// the window reaches beyond it, in half-widths at half depth.
struct BranchCoverage {
  int before = 0;
  int after = 0;
  double reachBefore = 0.0;
  double reachAfter = 0.0;
};
BranchCoverage CoverageAbout(std::span<const double> windowTime, double time, double halfWidth);
// Fewer than MinBranchObservations on a branch, or a reach below MinEndDistance on a side; false
// without a half-width (the model curve does not rise within the window: nothing to measure the
// branches by).
bool PartiallyCovered(const BranchCoverage& coverage, double halfWidth);

// The flags' names in report order, joined by ";" (empty for none).
std::string EventFlagsText(EventFlags flags);

// Why a time has no bootstrap error, for the light-curve view's tooltip.
std::string_view NoBootstrapReasonText(NoBootstrapReason reason);

}  // namespace kelvara
