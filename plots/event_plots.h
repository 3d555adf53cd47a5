// The timed events of the last run as the light-curve view shows them: which events there are
// (one per results-file line), their plot data, the marks that ask the user to look again,
// exact number texts, and the plots written to image files (the window's "Export ..." and
// "Export All ...", and the batch command's --plots).
//
// Writing images needs a QGuiApplication (on the offscreen platform when there is no display).
#pragma once

#include <QImage>
#include <QSize>
#include <QString>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/event_flags.h"
#include "core/program_state.h"
#include "io/file_error.h"
#include "methods/message_sink.h"
#include "plots/light_curve_plot.h"

namespace kelvara {

// One event window: EventType e (1 or 2) and window number n.
struct EventRef {
  int eventType = 1;
  int number = 1;
  friend bool operator==(const EventRef&, const EventRef&) = default;
};

// The events of the last run in results-file order: every window of EventType 1, then of
// EventType 2, of each EventType the last run timed (the windows that get a results line: at
// most MaxIdentifiedWindows each of a data file, every window of an imported light curve). Empty while no solution is held: before the first run and
// after a further load, whose observations the windows no longer describe.
std::vector<EventRef> TimedEvents(const ProgramState& state);

// The methods the last run ran, in results-file order.
std::vector<TimingMethod> MethodsRun(const ProgramState& state);

// The whole day from which the event's times are counted (hjd scale; core/timed_rows.h): for a
// data file the whole number nearest to hjd - nightTime of the window's first row.
double EventBaseDay(const ProgramState& state, EventRef event);

// The flags of the event's times (core/event_flags.h, the report's `flags`), method by method:
// "Kwee: walk-limit, partial; Fourier: poor-fit" (empty when none).
QString EventCheckText(const ProgramState& state, EventRef event);

// One line per flag of the check, with what it means, and for "no-bootstrap" why no bootstrap
// error could be formed.
QString EventCheckToolTip(const ProgramState& state, EventRef event);

// What a flag means, in a few words.
QString EventFlagMeaning(EventFlag flag);

// The title of an event's plot: the star's name (where the data name it), night, observer,
// month-day and EventType, and "re-timed by hand" for an edited event.
QString EventTitle(const ProgramState& state, EventRef event);

// The plot of an event: the rows it is timed on, those of its window left out by hand, and up to
// ContextRows of the night's rows either side of its window; each method's band is its
// bootstrap error, where the state holds one for the last run.
inline constexpr int ContextRows = 12;
EventPlotData MakeEventPlotData(const ProgramState& state, EventRef event);

// The bootstrap error of method m for the event, when the state holds one for the last run.
std::optional<double> EventBootstrapError(const ProgramState& state, EventRef event,
                                          TimingMethod method);

// A double in the fewest fixed-point digits that read back as the same value (no exponent).
std::string FullPrecisionText(double value);
// An error in days with its length in seconds, both to two significant digits:
// "0.000062 d (5.3 s)"; the seconds are left off from one day up.
QString ErrorInDaysText(double days);
// The window title of the light-curve view: "Light Curves", with " - " and the star's name
// where the data name it.
QString LightCurvesTitle(const ProgramState& state);
// An hjd-scale time as a full heliocentric Julian date, the leading "24" restored (the digits
// of the time kept exactly; 2400000 added to its whole part).
std::string FullHjdText(double hjdTime);

// How the table's times are named on the axes and in tooltips: "HJD" (a data file, hjd-utc),
// "BJD_TDB" or "JD_UTC" (an imported light curve), so that a plot never calls BJD heliocentric.
QString TimeScaleLabel(TimeStandard standard);

// How the magnitude axis names the table's column L: "V - C (mag)" for a data file, the band or
// the column for an import's magnitudes ("V (mag)", "Source_AMag_T1 (mag)"), and
// "-2.5 log10(SAP_FLUX / median) (mag)" for magnitudes made from fluxes (with the proper minus
// sign and subscript).
QString MagnitudeAxisLabel(const MagnitudeColumn& magnitudes);

// The file name of event number `position` (1-based, results-file order) of the last run, for
// example "event-0003-II-night12.png": the position padded to four digits so names sort by
// event (up to 2 x 1000 events), the EventType, and the night text with every character other
// than letters, digits, '.', '_' and '-' replaced by '_' (the text comes from the data file and
// must never reach outside the chosen directory).
QString EventPlotFileName(const ProgramState& state, EventRef event, int position);

// The size of the images written by --plots.
inline constexpr int PlotImageWidth = 960;
inline constexpr int PlotImageHeight = 640;
// The size "Export ..." and "Export All ..." propose (the user may choose another).
inline constexpr int ExportImageWidth = 1600;
inline constexpr int ExportImageHeight = 1000;

QImage RenderEventPlot(const EventPlotData& data, QSize size);

// Writes the plot to `path`: a PDF page when the name ends in ".pdf" (any case), an SVG drawing
// when it ends in ".svg", a PNG image otherwise; the PDF and SVG documents carry the plot's
// title. The file is made in memory and written whole as the results file is, through a
// temporary file renamed over `path` (io/save_file.h), so a failure never leaves an empty
// or partial plot under its name. Returns the failure: OutOfMemory when the plot could not be
// drawn or encoded, otherwise that of the file layer (DiskFull for a full disk, ...).
FileError WriteEventPlotFile(const EventPlotData& data, QSize size, const QString& path);
// The same; false when the file could not be written.
bool SaveEventPlot(const EventPlotData& data, QSize size, const QString& path);

// Writes one PNG of `size` (WriteEventPlots: PlotImageWidth x PlotImageHeight) per event of the
// last run into `directory` (created when missing), named by EventPlotFileName. A failure is
// reported once to `report` as "Error!!" and the file-error text ("Path not found." for a
// directory that cannot be made, the failure of WriteEventPlotFile for a plot, "File already
// exists." for a plot name that is the data file or the results file, which are never replaced)
// and ends the writing; returns false then. With no events it writes nothing and returns true.
bool WriteEventPlots(const ProgramState& state, const std::filesystem::path& directory,
                     const MessageSink& report);
bool WriteEventPlotsOfSize(const ProgramState& state, const std::filesystem::path& directory,
                           const MessageSink& report, QSize size);

}  // namespace kelvara
