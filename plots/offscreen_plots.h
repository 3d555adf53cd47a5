// The batch command's --plots and --oc-plot: the light-curve plots and the O-C diagram drawn
// without a display, in a program that is not the desktop program, so that a failure to draw is
// a message and never a hang or an end of the program.
#pragma once

#include <filesystem>

#include "core/program_state.h"
#include "methods/message_sink.h"
#include "oc/oc_points.h"

namespace kelvara {

// How the drawing thread of the plots came up (see PrepareDrawingThread).
enum class DrawingThread {
  Ready,       // one drawing thread runs and waits for work
  NotStarted,  // no thread could be started; the thread pool was not touched
  Lost,        // the pool's thread did not start: the pool waits for it for ever
};

// Qt's raster engine hands a large fill (a shaded band, a big rectangle) to the threads of Qt's
// global thread pool and waits for them; a pool thread that cannot start (a per-user process
// limit, a memory limit) is waited for for ever. So before anything is drawn, the pool is made to
// hold exactly one thread, started and seen running, which it keeps for the life of the process
// (no expiry) and never adds to: every fill runs on it, one after the other, or on the thread that
// draws. Whether a thread can start at all is tried first with a thread of the program's own, so
// that without one the pool is never asked for a thread it cannot start.
DrawingThread PrepareDrawingThread();

// Draws one PNG per event of the last run into `directory` (plots/event_plots.h WriteEventPlots) on
// the "offscreen" platform unless QT_QPA_PLATFORM names another, with an application object that
// lives only while the plots are drawn. Qt's own notes and warnings do not reach standard error.
// When no drawing thread can be had, or the drawing library's thread ends for want of memory,
// "Error!!Out of memory." is the message and no further plot is drawn; false then, as for any
// failure WriteEventPlots reports.
bool WritePlotsOffscreen(const ProgramState& state, const std::filesystem::path& directory,
                         const MessageSink& report);

// The batch command's --oc-plot, drawn the same way: the O-C diagram as a PNG file
// (plots/oc_plot.h WriteOcDiagramFile).
bool WriteOcPlotOffscreen(const OcDiagram& diagram, const std::filesystem::path& file,
                          const MessageSink& report);

}  // namespace kelvara
