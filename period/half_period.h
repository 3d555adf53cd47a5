// The choice between a period, twice it and half of it, from what the eclipses at that period
// show. The tests are statistics (a difference over its error), the errors from the eclipses' own
// scatter; a difference is real above 4, the dips alike below 2.5, a dip seen above 5, a faint
// one above 2.5 half a cycle on and above 4 elsewhere. Between alike and different the choice is
// made but marked ambiguous.
#pragma once

namespace kelvara::period {

// Measured on the curve folded at the trial period.
struct HalfPeriodEvidence {
  // The primary's depth in even cycles against odd ones: |difference| / error; known only when
  // both have eclipses.
  bool oddEvenKnown = false;
  double oddEvenDifference = 0.0;
  // The dip half a cycle from the primary: its depth over its error, and its difference from the
  // primary's depth over that difference's error.
  double halfPhaseSignificance = 0.0;
  double halfPhaseDifference = 0.0;
  // The deepest dip away from the primary: depth over error, and whether it lies half a cycle on.
  double secondarySignificance = 0.0;
  bool secondaryAtHalfPhase = false;
  // A third, fifth or seventh of the true period puts the primary in every m-th cycle only: the
  // m with a class of cycles (cycle number mod m) whose primary depth is nought within 2.5 errors
  // while another's is seen (0 when none), and that other's depth over its error.
  int emptyCycleClasses = 0;
  double fullClassSignificance = 0.0;
};

enum class PeriodStep {
  Multiply,     // some cycles hold no primary: the period is `factor` times as long
  Double,       // odd and even cycles differ: the period is twice as long
  Halve,        // the dip half a cycle on is the primary again: half as long
  Keep,         // a primary and a distinct secondary: this period
  DoubleAlike,  // every dip alike: two equal eclipses an orbit, twice this period (ambiguous)
};

struct HalfPeriodDecision {
  PeriodStep step = PeriodStep::Keep;
  bool ambiguous = false;
  int factor = 1;  // of Multiply
};

HalfPeriodDecision DecideHalfPeriod(const HalfPeriodEvidence& evidence);

}  // namespace kelvara::period
