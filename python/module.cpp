// The compiled part of the Python package kelvara (kelvara._kelvara): the calls of
// python/python_calls.h with numpy arrays and Python exceptions. The package's Python files
// (python/kelvara/) turn keyword arguments into the batch command's options and give the tables
// their dict, pandas and astropy faces. The interpreter's lock is released while Kelvara works.
#include <dlfcn.h>
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>
#include <pybind11/stl/filesystem.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <variant>

#include "core/found_ephemeris.h"
#include "core/timed_events.h"
#include "io/event_report.h"
#include "oc/models/fit_lines.h"
#include "oc/models/fit_options.h"
#include "oc/models/model_catalog.h"
#include "oc/models/model_fit.h"
#include "oc/oc_analysis.h"
#include "oc/oc_points.h"
#include "platform/machine_threads.h"
#include "python/python_calls.h"

namespace py = pybind11;
using namespace pybind11::literals;

namespace kelvara::python {
namespace {

// A column of the state's table as a read-only numpy array that keeps `owner` (which keeps the
// state) alive: rows 1 to rowCount, without a copy.
py::array_t<double> ColumnView(const OneBased<double, MaxObservationRows>& column, int rowCount,
                               py::handle owner) {
  // A column an import leaves unwritten (it reads 0) has no rows to view: a copy of its values.
  if (column.span().size() < static_cast<std::size_t>(rowCount) + 1) {
    // Rows are counted from 1, so a view of 5 rows needs a span of 6 elements. A shorter span is
    // read through the column's own indexing instead of its memory, and the new array owns its
    // values, so it needs no owner.
    py::array_t<double> copy(static_cast<py::ssize_t>(rowCount));
    for (int r = 1; r <= rowCount; ++r) copy.mutable_at(r - 1) = column[r];
    // Read-only like the view below, so Python code meets the same behaviour whichever branch made
    // the array.
    copy.attr("flags").attr("writeable") = false;
    return copy;
  }
  // Element 0 of a one-based column is not a row, so the view begins at element 1.
  const double* first = column.span().data() + 1;
  // Passing the owner as the array's base is what makes this a view: pybind11 copies the data when
  // there is no base. With no rows the pointer is null, and numpy then allocates an empty array of
  // its own instead of pointing past the column's end.
  py::array_t<double> view({static_cast<py::ssize_t>(rowCount)}, {sizeof(double)},
                           rowCount > 0 ? first : nullptr, owner);
  // pybind11 makes a view on a base that is not itself an array writable, so without this an
  // assignment from Python would change the loaded state.
  view.attr("flags").attr("writeable") = false;
  return view;
}

// Builds a new list of Python strings, copies that stay valid without the state. The length is
// passed along because a string_view need not end in a null character. The text must be UTF-8,
// since py::str decodes it and raises an error otherwise.
py::list TextList(const TextColumn& column, int rowCount) {
  py::list texts;
  for (int r = 1; r <= rowCount; ++r) {
    const std::string_view text = column[r];
    texts.append(py::str(text.data(), text.size()));
  }
  return texts;
}

// The report's columns of the last run (io/event_report.h), each a numpy array of doubles (NaN
// for an empty cell), of whole numbers, or a list of texts: name -> (kind, values).
py::dict ReportColumns(const ProgramState& state) {
  // These pointers lead into the sequence EventReportColumns() gives, so that sequence has to
  // outlive the loops below. Columns the state has no use for are dropped here, and their names
  // are then missing from the dict.
  std::vector<const EventReportColumn*> columns;
  for (const EventReportColumn& column : EventReportColumns()) {
    if (ReportHasColumn(state, column)) columns.push_back(&column);
  }
  // The report is walked once, line by line, and its cells are gathered by column. Each line adds
  // one cell to each column, so all columns end up equally long and index i means the same report
  // line in all of them.
  std::vector<std::vector<ReportValue>> values(columns.size());
  ForEachReportLine(state, [&](const ReportLineSource& line) {
    for (std::size_t c = 0; c < columns.size(); ++c) values[c].push_back(columns[c]->value(line));
  });
  py::dict table;
  for (std::size_t c = 0; c < columns.size(); ++c) {
    const std::vector<ReportValue>& cells = values[c];
    const auto count = static_cast<py::ssize_t>(cells.size());
    switch (columns[c]->kind) {
      case ReportColumnKind::Text: {
        py::list texts;
        for (const ReportValue& cell : cells) {
          // A cell that holds no string becomes an empty text, which keeps the list in step with
          // the other columns.
          texts.append(py::str(std::holds_alternative<std::string>(cell)
                                   ? std::get<std::string>(cell)
                                   : std::string()));
        }
        table[columns[c]->name] = py::make_tuple("text", texts);
        break;
      }
      case ReportColumnKind::Time:
      case ReportColumnKind::Number: {
        py::array_t<double> numbers(count);
        // The unchecked accessor tests the number of dimensions once and then skips the bounds
        // check on element access, so the loop must stay below the count the array was made with.
        auto out = numbers.mutable_unchecked<1>();
        for (py::ssize_t i = 0; i < count; ++i) {
          const ReportValue& cell = cells[static_cast<std::size_t>(i)];
          // NaN stands for a cell without a double, so the column keeps its length and its
          // floating-point type.
          out(i) = std::holds_alternative<double>(cell) ? std::get<double>(cell)
                                                        : std::numeric_limits<double>::quiet_NaN();
        }
        table[columns[c]->name] = py::make_tuple("number", numbers);
        break;
      }
      case ReportColumnKind::Count: {
        py::array_t<std::int64_t> counts(count);
        auto out = counts.mutable_unchecked<1>();
        for (py::ssize_t i = 0; i < count; ++i) {
          const ReportValue& cell = cells[static_cast<std::size_t>(i)];
          // A 64-bit integer has no NaN, so a cell that holds no long reads 0 here, and Python
          // cannot tell it from a counted 0.
          out(i) = std::holds_alternative<long>(cell) ? std::get<long>(cell) : 0;
        }
        table[columns[c]->name] = py::make_tuple("count", counts);
        break;
      }
    }
  }
  return table;
}

// The order epoch, period, standard is part of the interface: both the ephemeris property of
// LoadedCurve and the result of time_minima hand this tuple to Python. An absent ephemeris becomes
// None.
py::object EphemerisTuple(const std::optional<Ephemeris>& ephemeris) {
  if (!ephemeris) return py::none();
  return py::make_tuple(ephemeris->epoch, ephemeris->period,
                        std::string(TimeStandardName(ephemeris->standard)));
}

// An ephemeris found from the light curve, by the names of the lines kelvara-batch
// --find-ephemeris prints (each error beside its value as NAME_error), or None.
py::object FoundEphemerisDict(const std::optional<FoundEphemeris>& found) {
  if (!found) return py::none();
  py::dict values;
  values["period"] = found->ephemeris.period;
  values["period_error"] = found->periodError;
  values["epoch"] = found->ephemeris.epoch;
  values["epoch_error"] = found->epochError;
  values["time_standard"] = std::string(TimeStandardName(found->ephemeris.standard));
  values["secondary_phase"] = found->secondaryPhase;
  values["primary_depth"] = found->primaryDepth;
  values["secondary_depth"] = found->secondaryDepth;
  // One unit covers both the primary and the secondary depth.
  values["depth_unit"] = found->depthsInMagnitudes ? "mag" : "flux";
  values["primary_width"] = found->primaryWidth;
  values["secondary_width"] = found->secondaryWidth;
  values["primary_eclipses"] = found->primaryEclipses;
  values["secondary_eclipses"] = found->secondaryEclipses;
  values["method"] = found->method;
  values["flags"] = found->flags;
  return values;
}

// This module's own directory, from which the plot plug-in is found.
std::filesystem::path ModuleDirectory() {
  // dladdr finds the shared library that contains a given address, and the address of this very
  // function lies in the module itself. If the lookup fails the path is empty, and a plug-in path
  // joined to it is then left as it stands.
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&ModuleDirectory), &info) == 0 || info.dli_fname == nullptr) {
    return {};
  }
  return std::filesystem::path(info.dli_fname).parent_path();
}

// Turns an unknown name into an Options failure, which the module's translator raises as
// OptionError. MakeFitRequest uses it both for the ephemeris and for the minima, so a single
// misspelt row refuses the whole call.
TimeStandard StandardNamed(const std::string& name) {
  const std::optional<TimeStandard> standard = TimeStandardFromName(name);
  if (!standard) {
    throw CallFailure(FailureKind::Options,
                      "a time standard is hjd-utc, bjd-tdb or jd-utc, not '" + name + "'");
  }
  return *standard;
}

// The minima of a table for the fit: a time, an error (none where it is not a positive finite
// number), a type ("I" or "II"), a standard and a method (empty for a list's own minima) each.
FitRequest MakeFitRequest(const std::vector<double>& times, const std::vector<double>& errors,
                          const std::vector<std::string>& types,
                          const std::vector<std::string>& standards,
                          const std::vector<std::string>& methods, double epoch, double period,
                          const std::string& standard, const std::optional<std::string>& method) {
  // The loop below indexes all five columns with one counter and without bounds checks, so their
  // lengths must agree first. Empty columns pass this test and give a request without minima.
  const std::size_t count = times.size();
  if (errors.size() != count || types.size() != count || standards.size() != count ||
      methods.size() != count) {
    throw CallFailure(FailureKind::Options, "the minima's columns differ in length");
  }
  FitRequest request;
  // Dates with or without their leading "24", as everywhere Kelvara takes them.
  request.ephemeris = {FullJulianDate(epoch), period, StandardNamed(standard)};
  // The name is passed on unchecked. FitMethodOf in python_calls.cpp refuses an unknown key, and
  // when no method is given it chooses among those named by the minima.
  request.method = method;
  for (std::size_t i = 0; i < count; ++i) {
    TimedMinimum minimum;
    // Minima are held as reduced dates, while the ephemeris above keeps its epoch as a full Julian
    // date. Code that compares the two has to convert one of them.
    minimum.time = ReducedJulianDate(times[i]);
    // An error of 0.0002 is kept, while 0, -1, NaN and infinity leave the field unset, so the
    // minimum still takes part but counts as having no error.
    if (std::isfinite(errors[i]) && errors[i] > 0.0) minimum.error = errors[i];
    const std::optional<MinimumType> type = MinimumTypeFromName(types[i]);
    if (!type) {
      throw CallFailure(FailureKind::Options,
                        "a minimum's type is I or II, not '" + types[i] + "'");
    }
    minimum.type = *type;
    minimum.standard = StandardNamed(standards[i]);
    minimum.method = methods[i];
    // A named method marks a minimum as timed by a run. FitModels reports a method in its answer
    // if at least one minimum carries this mark, so a pure list of published times comes back
    // without one.
    minimum.fromRun = !methods[i].empty();
    request.minima.push_back(std::move(minimum));
  }
  return request;
}

// The match is exact and case-sensitive: "Linear" is refused.
EphemerisModel EphemerisModelNamed(const std::string& model) {
  if (model == "linear") return EphemerisModel::Linear;
  if (model == "quadratic") return EphemerisModel::Quadratic;
  throw CallFailure(FailureKind::Options, "model is linear or quadratic, not '" + model + "'");
}

// The fit choices of kelvara-batch's --errors, --seed, --binary-mass, --inclination and
// --fit-inclination, checked as the command checks them.
oc::OcFitOptions ModelFitOptions(const std::string& errors, std::uint64_t seed, double binaryMass,
                                 double inclination, bool fitInclination, bool keepChain) {
  // The checks run in the order error method, mass, inclination, and the first that fails is the
  // one reported.
  oc::OcFitOptions options;
  const std::optional<oc::ErrorMethod> method = oc::ErrorMethodFromName(errors);
  if (!method) {
    throw CallFailure(FailureKind::Options, "errors is covariance or mcmc, not '" + errors + "'");
  }
  options.errors = *method;
  options.sampler.seed = seed;
  // The number of threads comes from the machine, not from the caller.
  options.sampler.threads = MachineThreads();
  if (!(std::isfinite(binaryMass) && binaryMass >= 0.0)) {
    throw CallFailure(FailureKind::Options, "binary_mass is a mass of more than 0 solar masses");
  }
  options.binaryMass = binaryMass;
  // The accepted range is tested and then negated, so NaN, for which each comparison is false, is
  // refused too. An inclination of 45 passes when it is held fixed and fails when it is fitted; 90
  // passes both ways.
  if (!(inclination > 0.0 && inclination <= 90.0) || (fitInclination && inclination < 60.0)) {
    throw CallFailure(FailureKind::Options,
                      "inclination is above 0 and up to 90 degrees (60 to 90 when fitted)");
  }
  options.inclinationDegrees = inclination;
  options.fitInclination = fitInclination;
  options.keepChain = keepChain;
  return options;
}

// A model's fit as the package's ModelFit takes it: each reported parameter's value, and its
// error, 16th/84th and 2.5th/97.5th percentiles (the covariance's as value -+ error), then the
// goodness of fit and the chain's summary, and with the chain kept its samples.
py::dict ModelFitDict(const oc::OcModelFit& fit, std::optional<TimingMethod> method) {
  py::dict values("model"_a = std::string(oc::OcModelName(fit.model)));
  // The key is left out, not set to None, when no method applies, so a reader must test for its
  // presence.
  if (method) values["method"] = std::string(TimingMethodKey(*method));
  // Times as full Julian dates, as the command prints them.
  const auto offsetOf = [](const std::string& name) {
    // Parameters that are not times get an offset of 0, so the loop below can add it without a
    // second test.
    return oc::IsTimeParameter(name) ? ReducedJulianDateOffset : 0.0;
  };
  py::list names;
  for (const oc::FittedParameter& p : fit.parameters) {
    const double offset = offsetOf(p.name);
    names.append(p.name);
    values[p.name.c_str()] = p.value + offset;
    // An error is a difference, so it takes no offset, unlike the value and the four limits. With
    // an offset of 2400000, a time of 59000.5 with error 0.002 becomes 2459000.5, still with error
    // 0.002.
    values[(p.name + "_error").c_str()] = p.error;
    values[(p.name + "_lower").c_str()] = p.lower + offset;
    values[(p.name + "_upper").c_str()] = p.upper + offset;
    values[(p.name + "_lower95").c_str()] = p.lower95 + offset;
    values[(p.name + "_upper95").c_str()] = p.upper95 + offset;
  }
  // This list keeps the fit's order of parameters, which is also the column order of the chain
  // array below.
  values["parameters"] = names;
  values["chi2"] = fit.chi2;
  values["chi2dof"] = fit.chi2PerDof;
  values["dof"] = fit.dof;
  values["error_scale"] = fit.errorScale;
  values["bic"] = fit.bic;
  values["points"] = fit.points;
  values["weighted"] = fit.weighted;
  values["without_error"] = fit.withoutError;
  values["errors"] = std::string(oc::ErrorMethodName(fit.errors));
  // The mcmc_ keys exist only if the fit has a chain summary, and the chain itself only if its
  // samples were kept.
  if (fit.chain) {
    const oc::ChainSummary& chain = *fit.chain;
    values["mcmc_acceptance"] = chain.acceptanceFraction;
    values["mcmc_autocorrelation_time"] = chain.maxAutocorrelationTime;
    values["mcmc_walkers"] = chain.walkers;
    values["mcmc_steps"] = chain.steps;
    values["mcmc_converged"] = chain.converged;
    if (!chain.samples.empty()) {
      const py::ssize_t columns = static_cast<py::ssize_t>(fit.parameters.size());
      // The samples are one flat run of numbers, a row of parameter values after another. Their
      // number must be a multiple of the parameter count, because the loop below writes them all
      // into rows times columns places. With 3 parameters, 12000 numbers make 4000 rows.
      const py::ssize_t rows = static_cast<py::ssize_t>(chain.samples.size()) / columns;
      py::array_t<double> samples({rows, columns});
      double* into = samples.mutable_data();
      for (std::size_t i = 0; i < chain.samples.size(); ++i) {
        // The remainder gives the column, and so the parameter whose offset applies: with 3
        // parameters, number 7 is row 2, column 1. The chain's times are thereby full Julian dates
        // like the values above.
        into[i] = chain.samples[i] + offsetOf(fit.parameters[i % fit.parameters.size()].name);
      }
      values["chain"] = samples;
      // Given a pointer and no base, pybind11 copies the numbers, so the array outlives the fit.
      values["log_posterior"] = py::array_t<double>(
          static_cast<py::ssize_t>(chain.logPosterior.size()), chain.logPosterior.data());
    }
  }
  return values;
}

// Unlike ModelFitDict this adds no date offset: FitMinima gives the fit a full Julian epoch to
// start from, and the fitted epoch is passed on as it comes. The keys for a changing period appear
// only with the quadratic model, so a linear result has no dPdE.
py::dict FitDict(const FitAnswer& answer) {
  const EphemerisFit& fit = answer.fit;
  py::dict values("model"_a = EphemerisModelName(fit.model),
                  "method"_a = std::string(TimingMethodKey(answer.method)), "epoch"_a = fit.epoch,
                  "epoch_error"_a = fit.epochError, "period"_a = fit.period,
                  "period_error"_a = fit.periodError);
  if (fit.model == EphemerisModel::Quadratic) {
    values["dPdE"] = fit.dPdE;
    values["dPdE_error"] = fit.dPdEError;
    values["dPdt_s_per_yr"] = fit.dPdtSecondsPerYear;
    values["dPdt_s_per_yr_error"] = fit.dPdtError;
  }
  values["chi2"] = fit.chi2;
  values["chi2dof"] = fit.chi2PerDof;
  values["dof"] = fit.dof;
  values["error_scale"] = fit.errorScale;
  values["points"] = fit.points;
  values["weighted"] = fit.weighted;
  values["without_error"] = fit.withoutError;
  return values;
}

}  // namespace
}  // namespace kelvara::python

// Runs when Python imports the module. The functions below share one pattern: pybind11 converts
// the arguments to C++ values, the work runs with the interpreter's lock released, and Python
// objects are built once the lock is held again. A CallFailure thrown meanwhile unwinds through
// the release guard, which takes the lock back before the translator sets the Python exception.
PYBIND11_MODULE(_kelvara, m) {
  using namespace kelvara;
  using namespace kelvara::python;
  m.doc() = "Kelvara's batch job, import, report and ephemeris fit (see the package kelvara)";

  // kelvara.Error and its kinds; an option error is also a ValueError, a file error an OSError.
  static py::exception<CallFailure> error(m, "Error");
  // The exception objects are static because the translator, a lambda without captures, uses them
  // long after this function has returned. The base class must be created first, since the others
  // are derived from it.
  static py::exception<CallFailure> optionError(
      m, "OptionError", py::make_tuple(error, py::handle(PyExc_ValueError)));
  static py::exception<CallFailure> fileError(m, "FileError",
                                              py::make_tuple(error, py::handle(PyExc_OSError)));
  // Not an OSError: LoadCurve reports this kind when the file could be opened but not loaded, so
  // code that catches OSError for missing files will not swallow it.
  static py::exception<CallFailure> formatError(m, "FormatError", error);
  static py::exception<CallFailure> fitError(m, "FitError", error);
  // An exception of another type is not caught here. It leaves the lambda again, and pybind11
  // offers it to its other translators, which turn std::bad_alloc into MemoryError, for instance.
  py::register_exception_translator([](std::exception_ptr thrown) {
    try {
      if (thrown) std::rethrow_exception(thrown);
    } catch (const CallFailure& failure) {
      switch (failure.kind) {
        case FailureKind::Options:
          PyErr_SetString(optionError.ptr(), failure.what());
          return;
        case FailureKind::File:
          PyErr_SetString(fileError.ptr(), failure.what());
          return;
        case FailureKind::Format:
          PyErr_SetString(formatError.ptr(), failure.what());
          return;
        case FailureKind::Fit:
          PyErr_SetString(fitError.ptr(), failure.what());
          return;
      }
      // Reached only by a kind that none of the cases above handles; it still surfaces as the base
      // Error.
      PyErr_SetString(error.ptr(), failure.what());
    }
  });

  // The holder type has to match the shared_ptr that load_curve returns. The properties are
  // read-only, and TimeMinima works on a copy of the state, so a curve can be timed repeatedly
  // with different options while arrays taken from it keep their values.
  py::class_<LoadedCurve, std::shared_ptr<LoadedCurve>>(m, "LoadedCurve")
      .def_property_readonly("paths", [](const LoadedCurve& curve) { return curve.paths; })
      .def_property_readonly("imported", [](const LoadedCurve& curve) { return curve.imported; })
      .def_property_readonly("notes", [](const LoadedCurve& curve) { return curve.notes; })
      .def_property_readonly("rows",
                             [](const LoadedCurve& curve) {
                               return static_cast<int>(curve.state->observations.rowCount);
                             })
      .def_property_readonly("time",
                             [](py::object self) {
                               // The getter takes the Python object, not the C++ reference,
                               // because the array must hold a reference to that object to keep
                               // the viewed memory alive.
                               const auto& curve = self.cast<const LoadedCurve&>();
                               return ColumnView(curve.state->observations.hjd,
                                                 curve.state->observations.rowCount, self);
                             })
      .def_property_readonly("mag",
                             [](py::object self) {
                               // What Python sees as mag is the vMinusC column of the
                               // observations.
                               const auto& curve = self.cast<const LoadedCurve&>();
                               return ColumnView(curve.state->observations.vMinusC,
                                                 curve.state->observations.rowCount, self);
                             })
      .def_property_readonly("phase",
                             [](py::object self) {
                               const auto& curve = self.cast<const LoadedCurve&>();
                               return ColumnView(curve.state->observations.phase,
                                                 curve.state->observations.rowCount, self);
                             })
      .def_property_readonly("night",
                             [](const LoadedCurve& curve) {
                               // A new list is built at each access, so a loop over the rows
                               // should fetch the property once beforehand.
                               return TextList(curve.state->observations.night,
                                               curve.state->observations.rowCount);
                             })
      .def_property_readonly("time_standard",
                             [](const LoadedCurve& curve) {
                               return std::string(TimeStandardName(curve.state->timeStandard));
                             })
      .def_property_readonly("star",
                             [](const LoadedCurve& curve) { return curve.state->targetName; })
      .def_property_readonly(
          "ephemeris",
          [](const LoadedCurve& curve) { return EphemerisTuple(StateEphemeris(*curve.state)); })
      .def_property_readonly("found_ephemeris", [](const LoadedCurve& curve) {
        return FoundEphemerisDict(curve.state->foundEphemeris);
      });

  m.def(
      "load_curve",
      [](const std::vector<std::string>& paths, const std::vector<std::string>& options,
         const std::filesystem::path& startDirectory) {
        // The lock can stay released for the whole body, because nothing in it touches a Python
        // object. The guard ends with the body, before pybind11 wraps the returned pointer.
        py::gil_scoped_release unlocked;
        return std::make_shared<LoadedCurve>(LoadCurve(paths, options, startDirectory));
      },
      "paths"_a, "options"_a, "start_directory"_a,
      "Loads a data file or light curve as kelvara-batch OPTIONS... PATH... loads it.");

  m.def(
      "time_minima",
      [](const LoadedCurve& curve, const std::vector<std::string>& options, bool bootstrapErrors) {
        // Declared outside the inner block so that the result survives it: the tuple below creates
        // Python objects and must wait until the block's end has taken the lock back.
        TimedMinima timed;
        {
          py::gil_scoped_release unlocked;
          timed = TimeMinima(curve, options, bootstrapErrors);
        }
        // The report columns are copies, unlike the views of LoadedCurve, so the timed state may
        // be freed when this returns. Python unpacks the tuple by position.
        return py::make_tuple(ReportColumns(*timed.state), timed.messages,
                              EphemerisTuple(StateEphemeris(*timed.state)),
                              std::string(TimeStandardName(timed.state->timeStandard)));
      },
      "curve"_a, "options"_a, "bootstrap_errors"_a,
      "Times a loaded curve as kelvara-batch does: (columns, messages, ephemeris, standard).");

  m.def(
      "fit_ephemeris",
      [](const std::vector<double>& times, const std::vector<double>& errors,
         const std::vector<std::string>& types, const std::vector<std::string>& standards,
         const std::vector<std::string>& methods, double epoch, double period,
         const std::string& standard, const std::string& model,
         const std::optional<std::string>& method) {
        FitAnswer answer;
        {
          py::gil_scoped_release unlocked;
          FitRequest request = MakeFitRequest(times, errors, types, standards, methods, epoch,
                                              period, standard, method);
          // Set here and not in MakeFitRequest, which also serves fit_models, where the models
          // travel as a separate list.
          request.model = EphemerisModelNamed(model);
          answer = FitMinima(request);
        }
        return py::make_tuple(FitDict(answer), answer.notes);
      },
      "times"_a, "errors"_a, "types"_a, "standards"_a, "methods"_a, "epoch"_a, "period"_a,
      "standard"_a, "model"_a, "method"_a,
      "Fits an ephemeris to minima as kelvara-batch --fit does: (values, notes).");

  m.def(
      "fit_models",
      [](const std::vector<double>& times, const std::vector<double>& errors,
         const std::vector<std::string>& types, const std::vector<std::string>& standards,
         const std::vector<std::string>& methods, double epoch, double period,
         const std::string& standard, const std::string& models,
         const std::optional<std::string>& method, const std::string& errorMethod,
         std::uint64_t seed, double binaryMass, double inclination, bool fitInclination,
         bool keepChain) {
        ModelFitAnswer answer;
        {
          py::gil_scoped_release unlocked;
          // The list of models is read before the minima, so a bad model name is reported ahead of
          // any fault in the columns.
          const std::optional<std::vector<oc::OcModel>> chosen = oc::OcModelsFromList(models);
          if (!chosen) {
            throw CallFailure(FailureKind::Options,
                              "model is a comma list of the O-C models, not '" + models + "'");
          }
          // The epoch and period need not be usable here: given a period of 0, FitModels derives
          // an ephemeris from the spacing of the minima and adds a note, where fit_ephemeris would
          // refuse the call.
          answer = FitModels(MakeFitRequest(times, errors, types, standards, methods, epoch, period,
                                            standard, method),
                             *chosen,
                             ModelFitOptions(errorMethod, seed, binaryMass, inclination,
                                             fitInclination, keepChain));
        }
        py::list fits;
        for (const oc::OcFitOutcome& outcome : answer.outcomes) {
          // Dereferencing needs no test, because FitModels throws if any outcome lacks a fit. The
          // dicts follow the order in which the models were listed.
          fits.append(ModelFitDict(*outcome.fit, answer.method));
        }
        return py::make_tuple(fits, answer.notes);
      },
      "times"_a, "errors"_a, "types"_a, "standards"_a, "methods"_a, "epoch"_a, "period"_a,
      "standard"_a, "models"_a, "method"_a, "errors_method"_a, "seed"_a, "binary_mass"_a,
      "inclination"_a, "fit_inclination"_a, "keep_chain"_a,
      "Fits O - C models to minima as kelvara-batch --fit MODEL,... does: (fits, notes).");

  m.def(
      "detect_format",
      [](const std::filesystem::path& path, const std::filesystem::path& startDirectory) {
        // A relative path is taken from the start directory, while an absolute one replaces it, as
        // std::filesystem joins paths.
        py::gil_scoped_release unlocked;
        return DetectedFormat(path, startDirectory);
      },
      "path"_a, "start_directory"_a, "The import format a light-curve file looks like.");

  m.def(
      "batch_command",
      [](const std::vector<std::string>& arguments, const std::filesystem::path& startDirectory) {
        py::gil_scoped_release unlocked;
        // A command that fails is not raised as an exception: its exit status and message text
        // come back in the tuple, and the caller has to look at the status. The output is
        // collected in memory and arrives when the command has ended.
        const CommandRun run = RunBatchCommand(arguments, startDirectory, ModuleDirectory());
        return std::make_tuple(run.status, run.out, run.err);
      },
      "arguments"_a, "start_directory"_a,
      "Runs kelvara-batch ARGUMENTS...: (exit status, standard output, standard error).");

  m.def(
      "plan_many_files",
      [](const std::vector<std::string>& arguments, const std::filesystem::path& startDirectory) {
        ManyFilePlan plan;
        {
          py::gil_scoped_release unlocked;
          plan = PlanManyFiles(arguments, startDirectory);
        }
        py::dict planned;
        // Whether the plan is usable is decided by this text alone. If it is not empty, options
        // and data_files are left empty.
        planned["problem"] = plan.problem;
        planned["problem_status"] = plan.problemStatus;
        planned["options"] = plan.options;
        planned["data_files"] = plan.dataFiles;
        // Filled in whenever a targets file was planned, even without a problem, so it is no sign
        // of failure by itself.
        planned["problem_line"] = plan.problemLine;
        planned["targets"] = plan.targets;
        planned["targets_file"] = plan.targetsFile;
        planned["target_count"] = plan.targetCount;
        planned["row_problem_lines"] = plan.rowProblemLines;
        return planned;
      },
      "arguments"_a, "start_directory"_a,
      "A --output-dir command line as a dict: problem (what kelvara-batch would refuse, with "
      "problem_status its exit status and problem_line as the command prints it, or ''), "
      "options, data_files, and with --targets: targets=True, targets_file, target_count, "
      "row_problem_lines.");

  m.def(
      "run_target_share",
      [](const std::vector<std::string>& arguments, const std::filesystem::path& startDirectory,
         std::size_t first, std::size_t count) {
        // Standard output is left out of the result because RunTargetShareOf collects none.
        py::gil_scoped_release unlocked;
        const CommandRun run =
            RunTargetShareOf(arguments, startDirectory, ModuleDirectory(), first, count);
        return std::make_tuple(run.status, run.err);
      },
      "arguments"_a, "start_directory"_a, "first"_a, "count"_a,
      "Times the targets first to first + count - 1 of a --output-dir --targets command line as "
      "kelvara-batch does: (exit status, standard error).");
}
