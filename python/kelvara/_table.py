"""The tables the package returns: the timed minima, with exactly the event report's columns."""

from collections import namedtuple
from collections.abc import Mapping

import numpy as np

#: The star's linear ephemeris: the epoch a full Julian date of a primary minimum on
#: ``time_standard``, the period in days.
Ephemeris = namedtuple("Ephemeris", "epoch period time_standard")


def ephemeris_of(values):
    return None if values is None else Ephemeris(*values)


class MinimaTable(Mapping):
    """The timed minima: one row per event and method, the columns those of the event report
    (``kelvara-batch --report``), in its order, each a numpy array:

    ``night``, ``observer``, ``monthDay``, ``type`` (``"I"``, ``"II"``), ``method``, ``flags``,
    ``timeStandard``: texts; ``time`` (the time of minimum, JD - 2400000 on ``timeStandard``, every
    digit the method gave; the report writes it with 8 decimals), ``error`` (the method's own
    error, as in the results file), ``bootstrapError`` (days), ``noise`` (magnitudes),
    ``cycle`` and ``oc`` (days; only where the star's ephemeris is known): doubles, NaN where
    the report's cell is empty; ``points``: whole numbers.

    A mapping of column names to arrays (``table["time"]``, ``dict(table)``); ``len(table)`` is
    the number of rows. ``messages`` holds the run's messages, ``ephemeris`` the ephemeris the
    cycles and O - C were formed with (or None).
    """

    def __init__(self, columns, messages=(), ephemeris=None, time_standard=None):
        self._columns = dict(columns)
        self.messages = list(messages)
        self.ephemeris = ephemeris
        self.time_standard = time_standard

    @classmethod
    def _from_report_columns(cls, report_columns, messages, ephemeris, time_standard):
        columns = {}
        for name, (kind, values) in report_columns.items():
            columns[name] = np.array(values, dtype=str) if kind == "text" else values
        return cls(columns, messages, ephemeris_of(ephemeris), time_standard)

    def __getitem__(self, name):
        return self._columns[name]

    def __iter__(self):
        return iter(self._columns)

    def __len__(self):
        first = next(iter(self._columns.values()), None)
        return 0 if first is None else len(first)

    @property
    def columns(self):
        """The column names, in the report's order."""
        return list(self._columns)

    @property
    def rows(self):
        return len(self)

    def __repr__(self):
        return f"<MinimaTable: {len(self)} rows, columns {', '.join(self._columns)}>"

    def to_pandas(self):
        """The table as a pandas DataFrame (needs pandas)."""
        import pandas

        return pandas.DataFrame(self._columns, columns=self.columns)

    def to_astropy(self):
        """The table as an astropy Table, the ephemeris and standard in its meta (needs astropy)."""
        from astropy.table import Table

        table = Table([self._columns[name] for name in self.columns], names=self.columns)
        table.meta["time_standard"] = self.time_standard
        if self.ephemeris is not None:
            table.meta["ephemeris"] = tuple(self.ephemeris)
        return table


class _Fit:
    """A fit's values as attributes and as a dict (``as_dict()``), and its notes."""

    def __init__(self, values, notes=()):
        self._values = dict(values)
        self.notes = list(notes)
        for name, value in self._values.items():
            setattr(self, name, value)

    def as_dict(self):
        return dict(self._values)


class EphemerisFit(_Fit):
    """A fitted ephemeris: its values and errors as attributes, and as a dict (``as_dict()``),
    named as ``kelvara-batch --fit`` prints them: ``model``, ``method``, ``epoch`` (a full Julian
    date), ``period`` (days) and their ``*_error``, for the quadratic model also ``dPdE`` (days
    per cycle) and ``dPdt_s_per_yr`` and their errors, ``chi2``, ``chi2dof``, ``dof``,
    ``error_scale`` (the factor the errors were multiplied by), ``points``, ``weighted``,
    ``without_error``; ``notes`` says how the minima were weighted, where that needs saying."""

    def __repr__(self):
        return (f"<EphemerisFit {self.model}: epoch {self.epoch!r} ± {self.epoch_error!r}, "
                f"period {self.period!r} ± {self.period_error!r}, {self.points} minima>")


class ModelFit(_Fit):
    """A fitted O - C model (``kelvara-batch --fit lite`` and the other models of oc/models): each
    reported parameter's value as an attribute named as the command prints it (``epoch``,
    ``period``, ``lite_amplitude``, ``lite_period``, ``lite_e``, ``lite_omega``,
    ``lite_periastron``, ``lite_mass_function``, ``lite_min_mass``, ``apsidal_e``, ... in the
    order of ``parameters``), with ``NAME_error``, ``NAME_lower``/``NAME_upper`` (16th and 84th
    percentiles of the sampled posterior, or value -+ error) and ``NAME_lower95``/``NAME_upper95``;
    ``chi2``, ``chi2dof``, ``dof``, ``error_scale``, ``bic``, ``points``, ``weighted``,
    ``without_error``, ``errors`` ("mcmc" or "covariance"), for sampled errors ``mcmc_acceptance``,
    ``mcmc_autocorrelation_time`` (steps), ``mcmc_walkers``, ``mcmc_steps``, ``mcmc_converged``, and
    with ``chain=True`` the samples ``chain`` (one row a sample, the columns ``parameters``) and
    their ``log_posterior``; ``method`` where the minima hold a run's times; ``notes`` what the user
    should know (how the cycles were counted, how the minima were weighted)."""

    def __repr__(self):
        shown = ", ".join(f"{name} {self._values[name]!r} ± {self._values[name + '_error']!r}"
                          for name in self.parameters[:4])
        return f"<ModelFit {self.model}: {shown}, ... bic {self.bic:.2f}, {self.points} minima>"

