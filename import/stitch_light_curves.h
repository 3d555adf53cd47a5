// One target's light curve from the curves of several files of one star in one format: the
// sectors of a TESS target, the quarters of a Kepler star, the nights of a ground campaign.
//   - Each file's brightness is counted from its own median, since the files' zero points differ
//     (a sector's aperture and its crowding, a night's comparison star and airmass): fluxes are
//     divided by it, magnitudes less it. The median is of the file's rows as read (with a
//     positive flux, for fluxes).
//   - The times of every file must be on one standard: the user's, else each file's own, which
//     must then be stated and be the same; a file counting from another reference day (BKJD and
//     BTJD) has its times put on the first file's.
//   - The points are sorted by time, equal times in the order of the files given; a point less
//     than DuplicateTimeTolerance after the one kept before it is the same exposure twice (the
//     same file given twice, overlapping exports) and is left out, counted in a note.
//   - Each point keeps its file's line or row, its exposure and its sector, which is the file's
//     number (1, 2, ... in the order given) where the file states no sector of its own; the
//     curve lists the files and each point's file (LightCurve::files and fileIndex).
//   - The star, observer, coordinates and column names are the first file's that has them; each
//     file's notes come first, named "FILE: ...", then the stitching's.
// Memory: the curves given, one column of the result at a time on top of them (each column of
// the curves is freed once it is copied), and a list of the points' order.
#pragma once

#include <filesystem>
#include <optional>
#include <vector>

#include "import/light_curve.h"
#include "methods/message_sink.h"

namespace kelvara {

// Days: less than a millisecond, far below any cadence (20 s is 2.3e-4 d), far above the
// rounding of a time written to microseconds.
inline constexpr double DuplicateTimeTolerance = 1e-8;

// The most files one target may have (LightCurve::fileIndex holds 16 bits).
inline constexpr std::size_t MaxStitchedFiles = 65535;

// Stitches `curves` (read from `paths`, in the order given; at least two) into one; nothing after
// reporting why not (the message names the file concerned). `userStandard`: the time standard
// the user gives for every file, if any.
std::optional<LightCurve> StitchLightCurves(std::vector<LightCurve> curves,
                                            const std::vector<std::filesystem::path>& paths,
                                            const std::optional<ColumnTimeStandard>& userStandard,
                                            const MessageSink& report);

}  // namespace kelvara
