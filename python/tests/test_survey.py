"""python3 -m kelvara.survey against one kelvara-batch --output-dir call over the same files."""

import csv
import filecmp
import os
import subprocess
import sys
import time

import pytest

from conftest import SAMPLE, run_batch

pytest.importorskip("distributed")

FILES = 200


@pytest.fixture(scope="module")
def survey_files(make_sample, tmp_path_factory):
    """200 generated one-night files; one cut off in its middle, one missing."""
    folder = tmp_path_factory.mktemp("survey")
    subprocess.run([make_sample, "--one-night-files", folder / "in", str(FILES)], check=True)
    files = sorted((folder / "in").glob("*.csv"))
    cut = files[57].read_bytes()
    files[57].write_bytes(cut[: len(cut) // 2] + b"1,3,09")
    return folder, [*files, folder / "in" / "night-missing.csv"]


def run_survey(*arguments, cwd):
    environment = dict(os.environ)
    environment.setdefault("PYTHONPATH", "")
    return subprocess.run([sys.executable, "-m", "kelvara.survey", *map(str, arguments)],
                          cwd=cwd, capture_output=True, text=True, env=environment, timeout=240)


def same_trees(a, b):
    names = sorted(os.listdir(a))
    assert names == sorted(os.listdir(b))
    match, mismatch, errors = filecmp.cmpfiles(a, b, names, shallow=False)
    assert not mismatch and not errors
    return len(match)


def test_the_survey_writes_what_the_batch_command_writes(batch, survey_files):
    folder, files = survey_files
    relative = [os.path.relpath(f, folder) for f in files]
    start = time.perf_counter()
    expected = run_batch(batch, "--threads", "2", "--output-dir", "batch", "--report",
                         "batch-reports", *relative, cwd=folder, check=False)
    batch_seconds = time.perf_counter() - start
    start = time.perf_counter()
    done = run_survey("--workers", "2", "--output-dir", "survey", "--report", "survey-reports",
                      *relative, cwd=folder)
    survey_seconds = time.perf_counter() - start
    print(f"{FILES} files: kelvara-batch {batch_seconds:.2f} s, survey {survey_seconds:.2f} s "
          "(with its cluster's start)")
    assert expected.returncode == done.returncode == 1
    assert done.stderr == expected.stderr  # the two failed files, named as typed, in order
    assert "night-missing.csv: Error!!Error: File not found." in done.stderr
    assert same_trees(folder / "batch", folder / "survey") == FILES - 1
    assert same_trees(folder / "batch-reports", folder / "survey-reports") == FILES - 1


@pytest.mark.parametrize("arguments, problem", [
    (["--output-dir", "out", "a/x.csv", "b/x.csv"], "'a/x.csv' and 'b/x.csv' would both write"),
    (["--output-dir", "out", "--fit", "linear", "x.csv"], "are for one DATAFILE, not --output-dir"),
    (["--output-dir", "out", "--events", "3", "x.csv"], "--events takes"),
    (["x.csv"], "--output-dir DIR is needed"),
    (["--output-dir", "out", "--targets", "t.txt"], "--targets needs --output-dir DIR and --import FORMAT"),
    (["--output-dir", "out", "--workers", "0", "x.csv"], "--workers takes"),
])
def test_a_bad_command_line_is_refused_before_anything_is_timed(batch, tmp_path, arguments,
                                                                problem):
    done = run_survey(*arguments, cwd=tmp_path)
    assert done.returncode == 2
    assert problem in done.stderr and "usage: python3 -m kelvara.survey" in done.stderr
    assert not (tmp_path / "out").exists()
    if "--workers" not in arguments and "x.csv" != arguments[0]:
        expected = run_batch(batch, *arguments, cwd=tmp_path, check=False)
        assert expected.returncode == 2 and problem in expected.stderr


def test_a_scheduler_s_workers_time_the_files(batch, tmp_path):
    distributed = pytest.importorskip("distributed")
    import logging

    from kelvara import _kelvara, survey

    (tmp_path / "in").mkdir()
    for name in ("one", "two"):
        (tmp_path / "in" / f"{name}.csv").write_bytes(SAMPLE.read_bytes())
    cluster = distributed.LocalCluster(n_workers=1, threads_per_worker=2, processes=False,
                                       dashboard_address=None, silence_logs=logging.ERROR)
    try:
        with distributed.Client(cluster.scheduler_address) as client:
            arguments = ["--output-dir", "out", "in/one.csv", "in/two.csv"]
            plan = _kelvara.plan_many_files(arguments, str(tmp_path))
            assert plan["problem"] == "" and not plan["targets"]
            assert survey.run_on(client, plan, arguments, str(tmp_path)) == 0
    finally:
        cluster.close()
    run_batch(batch, "-o", tmp_path / "expected.csv", SAMPLE)
    for name in ("one", "two"):
        assert (tmp_path / "out" / f"{name}.results.csv").read_bytes() == \
            (tmp_path / "expected.csv").read_bytes()


def test_the_targets_of_a_targets_file_are_shared_out_as_the_command_times_them(batch, tmp_path):
    """Three targets of one targets file (one of two files stitched), a row that cannot be a
    target, and a target whose file is missing: the same files, messages and status."""
    rows = list(csv.reader(open(SAMPLE, newline="")))[2:]
    halves = {"whole": rows, "first": rows[: len(rows) // 2], "second": rows[len(rows) // 2:]}
    (tmp_path / "in").mkdir()
    for name, part in halves.items():
        with open(tmp_path / "in" / f"{name}.txt", "w") as out:
            out.write("# hjd mag\n")
            for row in part:
                out.write(f"{float(row[8]) + 2400000:.6f} {row[11]}\n")
    (tmp_path / "in" / "targets.csv").write_text(
        "file,epoch,period,star\n"
        "whole.txt,2461295.4126,0.3721,V1 Cyg\n"
        "[fs]*.txt,2461295.4126,0.3721,V2 Cyg\n"
        "whole.txt,not-a-number,0.3721,V3 Cyg\n"
        "gone.txt,2461295.4126,0.3721,V4 Cyg\n"
        "whole.txt,2461295.4126,0.3721,V5 Cyg\n")
    common = ["--import", "columns", "--time-standard", "hjd-utc", "--targets", "in/targets.csv"]
    expected = run_batch(batch, *common, "--output-dir", "batch", "--report", "batch-reports",
                         cwd=tmp_path, check=False)
    done = run_survey("--workers", "2", *common, "--output-dir", "survey", "--report",
                      "survey-reports", cwd=tmp_path)
    assert expected.returncode == done.returncode == 1
    assert done.stderr == expected.stderr
    assert "targets.csv:4" in done.stderr and "gone.txt" in done.stderr
    assert same_trees(tmp_path / "batch", tmp_path / "survey") == 3
    assert same_trees(tmp_path / "batch-reports", tmp_path / "survey-reports") == 3
