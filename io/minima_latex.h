// A minima list as a LaTeX table for a paper (the export beside the fixed-column table of
// io/minima_list.h): one row per minimum, sorted by time, with its time as a full Julian date,
// its error in days, its type, and where an ephemeris is given the cycle E and O - C in days,
// then the method and source. Times and O - C carry the decimals their errors need (the
// error's first two digits, at least four decimals; five where there is no error).
//
//   \begin{table}
//   \centering
//   \caption{Times of minimum of V1234 Cyg.}
//   \label{tab:minima}
//   \begin{tabular}{rrcrrl}
//   \hline
//   HJD & Error (d) & Type & $E$ & $O-C$ (d) & Source \\ (each row ends in \\)
//   \hline
//   2456933.07086 & 0.00047 & I & $-$120 & 0.00012 & BAV Mitt. \\ .
//   ...
//   \hline
//   \end{tabular}
//   \end{table}
//
// The texts are escaped for LaTeX (# $ % & _ { } ~ ^ \); the time standard of the first minimum
// heads the time column (a list of several standards says so in the caption).
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "core/ephemeris.h"
#include "methods/message_sink.h"
#include "oc/timed_minimum.h"

namespace kelvara {

std::string ComposeMinimaLatexTable(std::span<const TimedMinimum> minima,
                                    const std::optional<Ephemeris>& ephemeris,
                                    const std::string& starName);

// `text` with LaTeX's special characters written as LaTeX reads them literally.
std::string LatexText(std::string_view text);

// Writes ComposeMinimaLatexTable to `path` through a temporary file renamed over it; on failure
// reports "Error!!" and the file-error text (naming `path`) and returns false.
bool WriteMinimaLatexTable(std::span<const TimedMinimum> minima,
                           const std::optional<Ephemeris>& ephemeris, const std::string& starName,
                           const std::filesystem::path& path, const MessageSink& report);

}  // namespace kelvara
