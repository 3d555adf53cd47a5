// The plots of the batch command (kelvara-batch --plots), in a plug-in: a small shared library
// built from this folder that the command loads only when a plot is to be drawn, so that a run
// without plots never loads the windowing toolkit and starts as fast as a program without one.
// The command finds the plug-in beside its executable (the build tree) or in the install tree
// (app/plot_plugin.h) and looks up each entry below by its name.
#pragma once

#include <filesystem>

#include "core/program_state.h"
#include "methods/message_sink.h"
#include "oc/oc_points.h"

// Draws the plots of the last run's events into `directory` as WriteEventPlots does
// (plots/event_plots.h), offscreen unless a platform is set, with an application object that
// lives only while the plots are drawn. False after reporting a failure to `report`.
extern "C" bool kelvara_write_event_plots(const kelvara::ProgramState& state,
                                          const std::filesystem::path& directory,
                                          const kelvara::MessageSink& report);

// Draws the O-C diagram into the PNG file `file` as WriteOcDiagramFile does (plots/oc_plot.h), in
// the same way. False after reporting a failure to `report`.
extern "C" bool kelvara_write_oc_plot(const kelvara::OcDiagram& diagram,
                                      const std::filesystem::path& file,
                                      const kelvara::MessageSink& report);

namespace kelvara {

inline constexpr char WriteEventPlotsEntry[] = "kelvara_write_event_plots";
using WriteEventPlotsFunction = decltype(&kelvara_write_event_plots);
inline constexpr char WriteOcPlotEntry[] = "kelvara_write_oc_plot";
using WriteOcPlotFunction = decltype(&kelvara_write_oc_plot);

}  // namespace kelvara
