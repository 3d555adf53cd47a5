"""A whole space target from Python: several sectors stitched, the ephemeris found from the
light curve, every eclipse timed, as kelvara-batch does it from the same files."""

import subprocess

import pytest

import kelvara
from conftest import run_batch
from test_time_minima import assert_table_is_report


@pytest.fixture(scope="module")
def sectors(make_target, tmp_path_factory):
    """Two generated TESS sectors at 2 min of one eclipsing binary (SPOC-like FITS files)."""
    folder = tmp_path_factory.mktemp("target")
    subprocess.run([make_target, folder, "--sectors", "1,2", "--seed", "7", "--name", "star"],
                   check=True, capture_output=True)
    files = sorted(folder.glob("*.fits"))
    assert len(files) == 2
    return files


def found_lines(text):
    return {name: value.split(" ±")[0] for name, value in
            (line.split("=", 1) for line in text.splitlines() if "=" in line)}


def test_stitched_sectors_with_a_found_ephemeris_give_the_batch_report(batch, sectors, tmp_path):
    report = tmp_path / "report.csv"
    done = run_batch(batch, "--import", "fits", "--output-time", "bjd-tdb", "--find-ephemeris",
                     "-o", tmp_path / "results.csv", "--report", report, *sectors)
    printed = found_lines(done.stdout)
    curve = kelvara.import_light_curve(sectors, output_time="bjd-tdb", find_ephemeris=True)
    assert curve.paths == [str(path) for path in sectors] and curve.path == str(sectors[0])
    found = curve.found_ephemeris
    # The printed texts are the shortest that read back as the same doubles.
    assert found["period"] == float(printed["period"])
    assert found["epoch"] == float(printed["epoch"])
    assert found["secondary_phase"] == float(printed["secondary_phase"])
    assert ";".join(found["flags"]) == printed.get("flags", "")
    assert found["time_standard"] == "bjd-tdb"
    assert_table_is_report(kelvara.time_minima(curve), report)


def test_a_given_ephemeris_leaves_found_ephemeris_empty(sectors):
    curve = kelvara.import_light_curve(sectors[0], ephemeris=(2458325.0, 2.0),
                                       output_time="bjd-tdb")
    assert curve.found_ephemeris is None and curve.paths == [str(sectors[0])]


def test_an_empty_list_of_files_is_refused():
    with pytest.raises(kelvara.OptionError):
        kelvara.import_light_curve([])
