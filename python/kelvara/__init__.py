"""Kelvara from Python: times of minima of eclipsing binary stars.

The calls run the batch command's own code (``kelvara-batch``) on the same options, so their
results are bit for bit those of the command::

    import kelvara
    curve = kelvara.read_data_file("examples/sample_observations.csv")
    minima = kelvara.time_minima(curve)           # the event report's columns, numpy arrays
    minima["time"], minima["bootstrapError"]
    fit = kelvara.fit_ephemeris(minima, ephemeris=(2461295.4126, 0.3721))

Options are keyword arguments named as the batch command's options with underscores for hyphens
(see ``kelvara._options``). Failures raise :class:`Error` (:class:`FileError`,
:class:`FormatError`, :class:`FitError`, :class:`OptionError`) with Kelvara's message text; the
run's own messages (a fit's "Singular matrix 2", a run that found no minimum) are warnings of
the class :class:`KelvaraWarning` and are kept in the table's ``messages``. Kelvara works
without the interpreter's lock, so several threads time files at once.

``python3 -m kelvara.survey`` times many files on a Dask cluster.
"""

import os
import warnings
from collections import namedtuple
from collections.abc import Mapping

import numpy as np

from . import _kelvara
from ._kelvara import Error, FileError, FitError, FormatError, OptionError
from ._options import option_arguments
from ._table import Ephemeris, EphemerisFit, MinimaTable, ModelFit, ephemeris_of

__all__ = [
    "Error", "FileError", "FormatError", "FitError", "OptionError", "KelvaraWarning",
    "LightCurve", "MinimaTable", "Ephemeris", "EphemerisFit", "ModelFit", "BatchRun",
    "read_data_file",
    "import_light_curve", "time_minima", "fit_ephemeris", "run_output_dir", "METHODS",
    "DEFAULT_METHODS", "MODELS",
]

#: The timing methods, by the keys the report and ``methods=`` use, in the list's order.
METHODS = ("kwee", "fourier", "si", "model")

#: The methods a run uses unless told: the model method only when named.
DEFAULT_METHODS = ("kwee", "fourier", "si")


class KelvaraWarning(UserWarning):
    """A message of Kelvara's run: the batch command prints it on standard error."""


class LightCurve:
    """Observations loaded as the batch command loads its data file: ``time`` (JD - 2400000 on
    ``time_standard``), ``mag`` (the magnitude the methods time, larger is fainter), ``phase``
    and ``night`` (the night's text) per row, as read-only numpy arrays; ``star`` (the target's
    name, where known), ``ephemeris`` (an :class:`Ephemeris` or None), ``found_ephemeris`` (with
    ``find_ephemeris=True``: the search's period, epoch and their errors, secondary phase,
    depths, widths, method and flags by the names ``kelvara-batch --find-ephemeris`` prints,
    each error as ``NAME_error``; else None), ``path`` (the first file), ``paths`` (every file of
    a stitched import), ``notes`` (what the import decided or left out)."""

    def __init__(self, loaded):
        self._loaded = loaded

    time = property(lambda self: self._loaded.time)
    mag = property(lambda self: self._loaded.mag)
    phase = property(lambda self: self._loaded.phase)
    night = property(lambda self: np.array(self._loaded.night, dtype=str))
    time_standard = property(lambda self: self._loaded.time_standard)
    star = property(lambda self: self._loaded.star)
    path = property(lambda self: self._loaded.paths[0])
    paths = property(lambda self: list(self._loaded.paths))
    found_ephemeris = property(lambda self: self._loaded.found_ephemeris)
    notes = property(lambda self: list(self._loaded.notes))
    ephemeris = property(lambda self: ephemeris_of(self._loaded.ephemeris))

    def __len__(self):
        return self._loaded.rows

    def __repr__(self):
        star = f" {self.star!r}" if self.star else ""
        return f"<LightCurve{star} {self.path!r}: {len(self)} rows, {self.time_standard}>"


def _start_directory():
    # Relative names are taken from the working directory, as the command takes them.
    return os.getcwd()


def read_data_file(path, **options):
    """Loads a 16-column data file as ``kelvara-batch OPTIONS... PATH`` loads it (with
    ``ephemeris=(EPOCH, PERIOD)`` the report gets its cycle and O - C)."""
    arguments = option_arguments(options, caller="read_data_file()")
    return LightCurve(_kelvara.load_curve([os.fspath(path)], arguments, _start_directory()))


def import_light_curve(path_or_paths, format=None, ephemeris=None, ra=None, dec=None,
                       time_column=None, time_standard=None, mag_column=None, flux_column=None,
                       output_time="hjd-utc", **options):
    """Imports an observer's light curve as ``kelvara-batch --import FORMAT ...`` does: AAVSO,
    AstroImageJ, plain columns or a TESS/Kepler FITS file (``format`` "aavso", "aij",
    "columns", "fits"; by default the one the first file looks like). Several files (a list:
    one target's sectors or quarters) are stitched into one light curve, as the batch command
    stitches the DATAFILEs of one import. ``ephemeris=(EPOCH, PERIOD)``, the epoch on the
    ``output_time`` standard, or ``find_ephemeris=True`` (optionally ``min_period``,
    ``max_period``): the ephemeris found from the light curve, in ``found_ephemeris``; further
    options as the batch command's (``time_offset``, ``filter``, ``observer``, ``target``,
    ``from_``, ``to``, ``quality``, ``exposure``, ``windows``, ``eclipse_width``,
    ``secondary_phase``, ``baseline``)."""
    paths = [path_or_paths] if isinstance(path_or_paths, (str, os.PathLike)) else list(
        path_or_paths)
    if not paths:
        raise OptionError("import_light_curve() needs at least one file")
    paths = [os.fspath(path) for path in paths]
    if format is None:
        format = _kelvara.detect_format(paths[0], _start_directory())
    arguments = option_arguments(
        dict(import_=format, ephemeris=ephemeris, ra=ra, dec=dec, time_column=time_column,
             time_standard=time_standard, mag_column=mag_column, flux_column=flux_column,
             output_time=output_time, **options),
        caller="import_light_curve()")
    return LightCurve(_kelvara.load_curve(paths, arguments, _start_directory()))


def time_minima(curve, events=(1, 2), methods=DEFAULT_METHODS, phase=None, report=True, threads=None,
                **options):
    """Times every minimum of `curve` as the batch command does: ``events`` (1 primary, 2
    secondary), ``methods`` (keys of :data:`METHODS`), ``phase`` (``{1: (START, END)}``, as
    ``--phase``), ``threads`` (None: as many as pay); with ``report`` the bootstrap errors, noise
    and flags that ``--report`` computes, else those columns are empty (NaN) and the call is
    faster. For a data file also ``ephemeris=(EPOCH, PERIOD)``. Returns a :class:`MinimaTable`
    with the report's columns."""
    events = (events,) if isinstance(events, int) else tuple(events)
    methods = (methods,) if isinstance(methods, str) else tuple(methods)
    arguments = option_arguments(
        dict(events=events, methods=methods, phase=phase, threads=threads,
             **options),
        caller="time_minima()")
    columns, messages, ephemeris, standard = _kelvara.time_minima(
        curve._loaded, arguments, bool(report))
    for message in messages:
        warnings.warn(message, KelvaraWarning, stacklevel=2)
    return MinimaTable._from_report_columns(columns, messages, ephemeris, standard)


def _column(minima, name, default):
    return np.asarray(minima[name]) if name in minima else default


#: The O - C models ``fit_ephemeris`` fits, by the names ``kelvara-batch --fit`` takes.
MODELS = ("linear", "quadratic", "lite", "lite+quadratic", "lite2", "apsidal")


def fit_ephemeris(minima, model="linear", ephemeris=None, method=None, errors=None, seed=None,
                  binary_mass=None, inclination=None, fit_inclination=False, chain=False):
    """Fits O - C models to `minima`, as ``kelvara-batch --fit MODEL`` does: the times of one
    method (``method``; by default the Fourier fit's, else the first of :data:`METHODS` present)
    with every minimum of no method, weighted by their errors.

    `minima` is a :class:`MinimaTable` or any mapping of columns: ``time`` (JD, with or without
    its leading 24), ``type`` ("I" or "II"), and where present ``bootstrapError`` (else
    ``error``) in days, ``method`` and ``timeStandard``. ``ephemeris`` is ``(EPOCH, PERIOD)`` or
    ``(EPOCH, PERIOD, STANDARD)``, by default the table's; the O - C are formed with it.

    ``model`` "linear" or "quadratic" (with none of the choices below) is the ephemeris fit: an
    :class:`EphemerisFit`, and the ephemeris is needed. Any model of :data:`MODELS` ("lite", the
    light-time orbit of a third body; "lite+quadratic"; "lite2"; "apsidal", apsidal motion from
    minima I and II) gives a :class:`ModelFit`, several (a sequence, or "linear,lite") a list of
    them to compare by their ``bic``; without an ephemeris the minima then count their own cycles
    (a note says how). The choices are the batch command's: ``errors`` "mcmc" (the default:
    the sampled posterior's median and percentiles) or "covariance", ``seed`` (the sampler's, 1 by
    default), ``binary_mass`` (solar masses: the least third mass), ``inclination`` (degrees, for
    apsidal motion; 90 by default) and ``fit_inclination``, ``chain`` (keep the samples). Raises
    :class:`FitError` when a model cannot be fitted."""
    names = model.split(",") if isinstance(model, str) else list(model)
    classic = (len(names) == 1 and names[0].strip() in ("linear", "quadratic") and errors is None
               and seed is None and binary_mass is None and inclination is None
               and not fit_inclination and not chain)
    if ephemeris is None:
        ephemeris = getattr(minima, "ephemeris", None)
    if ephemeris is None and classic:
        raise OptionError("fit_ephemeris() needs the ephemeris the O - C are formed with: "
                          "ephemeris=(EPOCH, PERIOD)")
    times = np.asarray(minima["time"], dtype=float)
    count = len(times)
    ephemeris = tuple(ephemeris) if ephemeris is not None else (np.nan, np.nan)
    if len(ephemeris) == 2:
        standard = getattr(minima, "time_standard", None)
        if standard is None and "timeStandard" in minima and count:
            standard = str(minima["timeStandard"][0])
        ephemeris = (*ephemeris, standard or "hjd-utc")
    epoch, period, standard = ephemeris
    errors_column = _column(minima, "bootstrapError",
                            _column(minima, "error", np.full(count, np.nan)))
    methods = _column(minima, "method", np.full(count, ""))
    standards = _column(minima, "timeStandard", np.full(count, standard))
    columns = (times.tolist(), np.asarray(errors_column, dtype=float).tolist(),
               [str(t) for t in _column(minima, "type", [])], [str(s) for s in standards],
               [str(m) for m in methods], float(epoch), float(period), str(standard))
    if classic:
        values, notes = _kelvara.fit_ephemeris(*columns, names[0].strip(), method)
        for note in notes:
            warnings.warn(note, KelvaraWarning, stacklevel=2)
        return EphemerisFit(values, notes)
    fits, notes = _kelvara.fit_models(
        *columns, ",".join(name.strip() for name in names), method,
        "mcmc" if errors is None else str(errors), 1 if seed is None else int(seed),
        0.0 if binary_mass is None else float(binary_mass),
        90.0 if inclination is None else float(inclination), bool(fit_inclination), bool(chain))
    for note in notes:
        warnings.warn(note, KelvaraWarning, stacklevel=2)
    fitted = [ModelFit(values, notes) for values in fits]
    return fitted[0] if len(names) == 1 else fitted


#: What the batch command did: its exit status (0 success, 1 a file failed, 2 a bad command
#: line) and its message lines, each naming its data file.
BatchRun = namedtuple("BatchRun", "status messages")


def run_output_dir(files, output_dir, **options):
    """Times each file as ``kelvara-batch --output-dir OUTPUT_DIR OPTIONS... FILE...`` does and
    writes the same files: OUTPUT_DIR/NAME.results.csv, with ``report=DIR`` DIR/NAME.report.csv,
    with ``plots=DIR`` DIR/NAME-plots/. A file that fails is a message; the others go on.
    ``threads`` is the number of files timed at once. Returns a :class:`BatchRun`."""
    files = [os.fspath(f) for f in ([files] if isinstance(files, (str, os.PathLike)) else files)]
    arguments = option_arguments(
        dict(output_dir=output_dir, **options),
        refused={"o", "output", "help", "version", "timings", "fit", "minima", "oc_list",
                 "oc_plot", "save_data"},
        caller="run_output_dir()")
    status, _, err = _kelvara.batch_command(arguments + ["--", *files], _start_directory())
    return BatchRun(status, err.splitlines())
