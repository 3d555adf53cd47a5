#include "plots/batch_plots.h"

#include "plots/offscreen_plots.h"

// The drawing itself, its application object, its one drawing thread and what becomes of Qt's
// messages and fatal errors are plots/offscreen_plots.h's; the plug-in only gives it entries that
// the command can look up by name.

extern "C" bool kelvara_write_event_plots(const kelvara::ProgramState& state,
                                          const std::filesystem::path& directory,
                                          const kelvara::MessageSink& report) {
  return kelvara::WritePlotsOffscreen(state, directory, report);
}

extern "C" bool kelvara_write_oc_plot(const kelvara::OcDiagram& diagram,
                                      const std::filesystem::path& file,
                                      const kelvara::MessageSink& report) {
  return kelvara::WriteOcPlotOffscreen(diagram, file, report);
}
