#include "core/found_eclipse_windows.h"

#include <algorithm>
#include <cmath>

#include "format/decimal_text.h"

namespace kelvara {
namespace {

// The window's width over the eclipse's found width. The width is measured where the fold lies
// a twentieth of the depth down, just inside the contacts: the window then holds both branches
// and the minimum, and little of the flat light outside, which a symmetric fit (Kwee's
// reflection, the Fourier series) gains nothing from and a five-harmonic series fits badly.
constexpr double kWindowPerWidth = 1.0;
constexpr double kWidestHalfWindow = 0.15;
// Phases to five decimals: a tenth of a minute at a period of a week.
constexpr int kPhaseDecimals = 5;

double Wrapped(double phase) {
  return phase - std::floor(phase);
}

std::string PhaseText(double phase) {
  // A phase that rounds to 1 is the cycle's start.
  const std::string text = FixedNumberText(Wrapped(phase), kPhaseDecimals);
  return text == FixedNumberText(1.0, kPhaseDecimals) ? FixedNumberText(0.0, kPhaseDecimals) : text;
}

}  // namespace

PhaseTexts EclipsePhaseTexts(double secondaryPhase, double primaryHalf, double secondaryHalf) {
  PhaseTexts texts = DefaultPhaseTexts();
  const double secondary = Wrapped(secondaryPhase);
  const bool havePrimary = std::isfinite(primaryHalf) && primaryHalf > 0.0;
  const bool haveSecondary = std::isfinite(secondaryHalf) && secondaryHalf > 0.0;
  if (havePrimary) {
    texts.start[1] = PhaseText(-primaryHalf);
    texts.end[1] = PhaseText(primaryHalf);
  }
  if (haveSecondary) {
    texts.start[2] = PhaseText(secondary - secondaryHalf);
    texts.end[2] = PhaseText(secondary + secondaryHalf);
  }
  // The maxima, detected only, between the two minima's windows.
  if (havePrimary && haveSecondary) {
    texts.start[3] = PhaseText(primaryHalf);
    texts.end[3] = PhaseText(secondary - secondaryHalf);
    texts.start[4] = PhaseText(secondary + secondaryHalf);
    texts.end[4] = PhaseText(-primaryHalf);
  }
  return texts;
}

PhaseTexts FoundEclipsePhaseTexts(const FoundEphemeris& found) {
  const double secondary = Wrapped(found.secondaryPhase);
  // The two windows may reach at most to the middle of the shorter stretch between the minima.
  const double room = 0.5 * std::min(secondary, 1.0 - secondary);
  const auto halfWindow = [&](double width) {
    return std::min({0.5 * kWindowPerWidth * width, kWidestHalfWindow, room});
  };
  return EclipsePhaseTexts(secondary, halfWindow(found.primaryWidth),
                           halfWindow(found.secondaryWidth));
}

PhaseTexts EphemerisWindowPhaseTexts(const FoundEclipses& found, double period) {
  const auto half = [&](int e) {
    const EclipseExtent& eclipse = found.eclipses[static_cast<std::size_t>(e)];
    return eclipse.found && period > 0.0 ? eclipse.windowHalfWidth / period : 0.0;
  };
  return EclipsePhaseTexts(found.eclipses[2].phase, half(1), half(2));
}

WindowChoice WithFoundEphemeris(WindowChoice choice, const FoundEphemeris& found,
                                bool secondaryPhaseGiven) {
  choice.ephemeris = found.ephemeris;
  if (!secondaryPhaseGiven) choice.secondaryPhase = found.secondaryPhase;
  return choice;
}

}  // namespace kelvara
