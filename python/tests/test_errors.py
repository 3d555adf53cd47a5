"""Bad input raises the package's exceptions with Kelvara's message text."""

import pytest

import kelvara
from conftest import SAMPLE, run_batch


def batch_message(batch, *arguments):
    done = run_batch(batch, *arguments, check=False)
    assert done.returncode != 0
    return done.stderr.strip().removeprefix("kelvara-batch: ")


@pytest.mark.parametrize("contents, error", [
    (None, kelvara.FileError),
    ("Title\nheader\n1,3,0911,21:00,61295.3,1,1,1,61295.33,0,0.9,abc,0,0,0,0\n",
     kelvara.FormatError),
    ("", kelvara.FormatError),
])
def test_a_file_that_cannot_be_loaded(batch, tmp_path, contents, error):
    path = tmp_path / "night.csv"
    if contents is not None:
        path.write_text(contents)
    with pytest.raises(error) as raised:
        kelvara.read_data_file(path)
    assert isinstance(raised.value, kelvara.Error)
    assert str(raised.value) == batch_message(batch, "-o", tmp_path / "r.csv", path)


def test_a_missing_file_is_also_an_os_error(tmp_path):
    with pytest.raises(OSError, match="File not found"):
        kelvara.read_data_file(tmp_path / "night.csv")


def test_an_import_that_cannot_be_made(batch, tmp_path):
    path = tmp_path / "lc.txt"
    path.write_text("2459000.5 12.1\n2459000.6 x\n")
    with pytest.raises(kelvara.FormatError) as raised:
        kelvara.import_light_curve(path, format="columns", ephemeris=(2459000.5, 1.0))
    assert str(raised.value) == batch_message(
        batch, "--import", "columns", "--ephemeris", "2459000.5,1", "-o", tmp_path / "r.csv",
        path)


@pytest.mark.parametrize("call, message", [
    (lambda: kelvara.time_minima(kelvara.read_data_file(SAMPLE), events=(3,)), "--events"),
    (lambda: kelvara.time_minima(kelvara.read_data_file(SAMPLE), methods=("bogus",)),
     "--methods takes a comma list of kwee, fourier, si"),
    (lambda: kelvara.time_minima(kelvara.read_data_file(SAMPLE), phase={1: ("abc", 0.1)}),
     "--phase 1: The start phase"),
    (lambda: kelvara.read_data_file(SAMPLE, ephemeris=(2461295.4, -1)), "--ephemeris takes"),
    (lambda: kelvara.import_light_curve(SAMPLE, format="columns"), "--import needs --ephemeris"),
    (lambda: kelvara.time_minima(kelvara.read_data_file(SAMPLE), time_column=2),
     "--time-column belongs to the import"),
    (lambda: kelvara.time_minima(kelvara.read_data_file(SAMPLE), import_="aavso"),
     "--import belongs to the loading"),
    (lambda: kelvara.fit_ephemeris({"time": [61295.4], "type": ["III"]}, ephemeris=(1, 1)),
     "type is I or II"),
])
def test_bad_options_are_option_errors(call, message):
    with pytest.raises(kelvara.OptionError, match=message) as raised:
        call()
    assert isinstance(raised.value, ValueError)


def test_an_imported_curve_keeps_its_ephemeris(tmp_path):
    path = tmp_path / "lc.txt"
    path.write_text("".join(f"{2459000.5 + i * 0.01:.2f} {12 + (i % 7) * 0.01}\n"
                            for i in range(50)))
    curve = kelvara.import_light_curve(path, format="columns", ephemeris=(2459000.5, 1.0),
                                       time_standard="hjd-utc")
    with pytest.raises(kelvara.OptionError, match="belongs to its import"):
        kelvara.time_minima(curve, ephemeris=(2459000.6, 1.0))


@pytest.mark.parametrize("keyword", ["report", "o", "output_dir", "plots", "fit", "bogus"])
def test_outputs_and_unknown_keywords_are_type_errors(keyword):
    with pytest.raises((TypeError, kelvara.OptionError)):
        kelvara.read_data_file(SAMPLE, **{keyword: "x"})


def test_a_fit_that_cannot_be_made_is_a_fit_error():
    with pytest.raises(kelvara.FitError,
                       match="A linear ephemeris needs at least 2 minima; there is 1."):
        kelvara.fit_ephemeris({"time": [61295.4126], "type": ["I"], "error": [1e-4]},
                              ephemeris=(2461295.4126, 0.3721))


def test_a_run_that_finds_nothing_warns():
    with pytest.warns(kelvara.KelvaraWarning, match="No minimum was timed"):
        table = kelvara.time_minima(kelvara.read_data_file(SAMPLE), events=())
    assert len(table) == 0 and table.messages
