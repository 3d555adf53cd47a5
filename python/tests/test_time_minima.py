"""The package's results against the batch command's on the same input and options, bit for bit."""

import csv
import math
import struct
import warnings

import numpy as np
import pytest

import kelvara
from conftest import SAMPLE, run_batch

# The sample's ephemeris: its first primary minimum and the generator's period.
SAMPLE_EPHEMERIS = (2461295.4126, 0.3721)


def report_rows(path):
    with open(path, newline="") as report:
        return list(csv.reader(report))


def same_double(a, b):
    return struct.pack("<d", a) == struct.pack("<d", b) or (math.isnan(a) and math.isnan(b))


def assert_table_is_report(table, report_path):
    """Every column of `table` is the report's column, value by value: texts equal, numbers the
    doubles the report's shortest round-trip texts read back as (empty cells NaN), times those
    the report writes with 8 decimals."""
    header, *rows = report_rows(report_path)
    assert table.columns == header
    assert len(table) == len(rows) > 0
    for c, name in enumerate(header):
        column = table[name]
        for r, row in enumerate(rows):
            text, value = row[c], column[r]
            where = f"{name}, row {r + 1}: {text!r} against {value!r}"
            if name == "time":
                assert f"{value:.8f}" == text, where
            elif column.dtype.kind == "f":
                assert same_double(float(text) if text else math.nan, float(value)), where
            elif column.dtype.kind == "i":
                assert int(text) == value, where
            else:
                assert text == value, where


def test_the_sample_file_gives_the_batch_report(batch, tmp_path):
    report = tmp_path / "report.csv"
    run_batch(batch, "-o", tmp_path / "results.csv", "--report", report, SAMPLE)
    curve = kelvara.read_data_file(SAMPLE)
    assert_table_is_report(kelvara.time_minima(curve), report)


@pytest.mark.parametrize("options, arguments", [
    (dict(events=(1,), methods=("kwee", "si")), ["--events", "1", "--methods", "kwee,si"]),
    (dict(phase={1: (0.92, 0.08), 2: (0.42, 0.58)}, ephemeris=SAMPLE_EPHEMERIS),
     ["--phase", "1=0.92,0.08", "--phase", "2=0.42,0.58", "--ephemeris", "2461295.4126,0.3721"]),
    (dict(methods="fourier", threads=3), ["--methods", "fourier", "--threads", "3"]),
    # The model method, its fits linked into the module and loaded by the command as a plug-in:
    # the same bits.
    (dict(methods=kelvara.METHODS), ["--methods", "kwee,fourier,si,model"]),
    (dict(methods=("kwee", "model"), shape="shared"),
     ["--methods", "kwee,model", "--shape", "shared"]),
])
def test_options_reach_the_run_as_the_batch_options(batch, tmp_path, options, arguments):
    report = tmp_path / "report.csv"
    run_batch(batch, *arguments, "-o", tmp_path / "results.csv", "--report", report, SAMPLE)
    table = kelvara.time_minima(kelvara.read_data_file(SAMPLE), **options)
    assert_table_is_report(table, report)


def test_without_the_report_the_bootstrap_columns_are_empty():
    table = kelvara.time_minima(kelvara.read_data_file(SAMPLE), report=False)
    full = kelvara.time_minima(kelvara.read_data_file(SAMPLE))
    assert np.isnan(table["bootstrapError"]).all() and np.isnan(table["noise"]).all()
    assert (table["time"] == full["time"]).all() and (table["error"] == full["error"]).all()


def test_the_light_curve_holds_the_loaded_table():
    curve = kelvara.read_data_file(SAMPLE)
    rows = [line for line in csv.reader(open(SAMPLE, newline=""))][2:]
    assert len(curve) == len(rows) == len(curve.time) == len(curve.mag)
    assert curve.time[0] == float(rows[0][8]) and curve.mag[-1] == float(rows[-1][11])
    assert curve.time_standard == "hjd-utc" and curve.star.startswith("V1234 Cyg")
    assert not curve.time.flags.writeable
    del curve  # the arrays keep the table alive
    time = kelvara.read_data_file(SAMPLE).time
    assert time[-1] == float(rows[-1][8])


def import_case(realdata, tmp_path):
    """A real light curve's import options (CM Dra, TESS; docs/importing.md's example), else a plain
    columns file made from the sample's HJD and V - C."""
    if realdata is not None and (realdata / "CMDra7024.lc").is_file():
        keywords = dict(format="columns", time_standard="bjd-tdb", time_offset=2400000,
                        flux_column=2, ra="16:34:20.4", dec="+57:09:44",
                        ephemeris=(2458739.92832, 1.2683899), events=(1,),
                        phase={1: (0.99, 0.01)})
        arguments = ["--import", "columns", "--time-standard", "bjd-tdb", "--time-offset",
                     "2400000", "--flux-column", "2", "--ra", "16:34:20.4", "--dec",
                     "+57:09:44", "--ephemeris", "2458739.92832,1.2683899", "--events", "1",
                     "--phase", "1=0.99,0.01"]
        return realdata / "CMDra7024.lc", keywords, arguments
    path = tmp_path / "sample.txt"
    with open(path, "w") as out:
        out.write("# hjd mag\n")
        for row in list(csv.reader(open(SAMPLE, newline="")))[2:]:
            out.write(f"{float(row[8]) + 2400000:.6f} {row[11]}\n")
    keywords = dict(format="columns", time_standard="hjd-utc", ephemeris=SAMPLE_EPHEMERIS)
    arguments = ["--import", "columns", "--time-standard", "hjd-utc", "--ephemeris",
                 "2461295.4126,0.3721"]
    return path, keywords, arguments


def test_an_import_gives_the_batch_report(batch, tmp_path, realdata):
    path, keywords, arguments = import_case(realdata, tmp_path)
    report = tmp_path / "report.csv"
    run_batch(batch, *arguments, "-o", tmp_path / "results.csv", "--report", report, path)
    run_options = {k: keywords.pop(k) for k in ("events", "phase") if k in keywords}
    curve = kelvara.import_light_curve(path, **keywords)
    assert_table_is_report(kelvara.time_minima(curve, **run_options), report)
    assert curve.ephemeris is not None and len(curve) > 0


def test_the_format_is_detected_as_the_import_dialog_detects_it(realdata):
    if realdata is None:
        pytest.skip("no real data")
    curve = kelvara.import_light_curve(realdata / "V500_Peg_2461261_2026-08-08_G.aavso.txt",
                                       ephemeris=(2461261.4264, 1), output_time="jd-utc")
    assert len(curve) == 120 and curve.time_standard == "jd-utc"


def fit_lines(text):
    return {name: value.split(" ±")[0] for name, value in
            (line.split("=", 1) for line in text.splitlines())}


@pytest.mark.parametrize("model", ["linear", "quadratic"])
def test_the_fit_is_the_batch_fit(batch, model):
    done = run_batch(batch, "--ephemeris", "2460212.4180,0.3720995", "--fit", model,
                     "-o", "/dev/null", SAMPLE.parent / "multi_season_observations.csv")
    printed = fit_lines(done.stdout)
    table = kelvara.time_minima(kelvara.read_data_file(
        SAMPLE.parent / "multi_season_observations.csv", ephemeris=(2460212.4180, 0.3720995)))
    fit = kelvara.fit_ephemeris(table, model=model)
    values = fit.as_dict()
    assert printed.pop("model") == fit.model == model
    assert printed.pop("method") == fit.method == "fourier"
    assert int(printed.pop("points")) == fit.points
    for name, text in printed.items():
        assert same_double(float(text), values[name]), f"{name}: {text} against {values[name]!r}"
    errors = {line.split("=")[0]: line.split(" ±")[1] for line in done.stdout.splitlines()
              if " ±" in line}
    for name, text in errors.items():
        key = name + "_error"
        assert same_double(float(text), values[key]), f"{key}: {text} against {values[key]!r}"


def test_a_fit_of_a_list_of_minima_of_no_method():
    minima = {"time": np.array([61295.41265, 61296.52894, 61297.64528, 61298.38956]),
              "type": np.array(["I", "I", "I", "I"]),
              "error": np.array([6e-5, 7e-5, 6e-5, 7e-5])}
    fit = kelvara.fit_ephemeris(minima, ephemeris=(2461295.4126, 0.3721))
    assert fit.points == 4 and fit.weighted and abs(fit.period - 0.3721) < 1e-4
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        unweighted = kelvara.fit_ephemeris({"time": minima["time"], "type": minima["type"]},
                                           ephemeris=(2461295.4126, 0.3721))
    assert not unweighted.weighted and "no minimum has an error" in str(caught[0].message)


def test_tables_become_pandas_and_astropy_tables():
    table = kelvara.time_minima(kelvara.read_data_file(SAMPLE, ephemeris=SAMPLE_EPHEMERIS))
    for convert in ("to_pandas", "to_astropy"):
        module = "pandas" if convert == "to_pandas" else "astropy"
        pytest.importorskip(module)
        converted = getattr(table, convert)()
        assert list(converted.columns if module == "pandas" else converted.colnames) == \
            table.columns
        assert len(converted) == len(table)
        assert (np.asarray(converted["oc"]) == table["oc"]).all()
