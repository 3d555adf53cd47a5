"""The Python package's figures, against the batch command in the same build tree:

    PYTHONPATH=BUILD/python python3 bench/python_figures.py BUILD [--files 200] [--workers 4]

1. Calling overhead: time_minima on a one-night file (the sample's first night, with the report's
   bootstrap errors) against the same work inside kelvara-batch, the stages windows + run +
   bootstrap + write of its --timings line (-o and --report to files), medians of many calls.
2. Survey throughput: python3 -m kelvara.survey --workers N over FILES generated one-night files
   against kelvara-batch --output-dir --threads N, with and without --report; the survey both as
   the whole command (its LocalCluster started and stopped) and as the time its files take on a
   cluster already running (kelvara.survey.run_on), medians of the repetitions.

A Release tree gives figures worth quoting; take them on a quiet machine: they are wall times.
"""

import argparse
import logging
import os
import pathlib
import statistics
import subprocess
import sys
import tempfile
import time
import warnings


def median_seconds(call, repeats):
    times = []
    for _ in range(repeats):
        start = time.perf_counter()
        call()
        times.append(time.perf_counter() - start)
    return statistics.median(times)


def batch_stage_ms(batch, arguments):
    """windows + run + bootstrap + write of one kelvara-batch --timings run, in ms."""
    done = subprocess.run([batch, "--timings", *arguments], capture_output=True, text=True,
                          check=True)
    line = [l for l in done.stderr.splitlines() if l.startswith("timings:")][-1]
    stages = dict(item.split("=") for item in line.split()[1:-1])
    return sum(float(stages[name]) for name in ("windows", "run", "bootstrap", "write"))


def calling_overhead(build, scratch, repeats):
    import kelvara

    sample = pathlib.Path(__file__).resolve().parents[1] / "examples" / "sample_observations.csv"
    lines = sample.read_text().splitlines(keepends=True)
    night = scratch / "one-night.csv"
    night.write_text("".join(lines[:2] + [l for l in lines[2:] if l.split(",")[0] == "1"]))
    batch = str(build / "app" / "kelvara-batch")
    arguments = ["-o", str(scratch / "r.csv"), "--report", str(scratch / "rep.csv"), str(night)]
    inside = statistics.median(batch_stage_ms(batch, arguments) for _ in range(repeats)) / 1000
    curve = kelvara.read_data_file(night)
    warnings.simplefilter("ignore", kelvara.KelvaraWarning)
    python = median_seconds(lambda: kelvara.time_minima(curve), repeats)
    rows = len(kelvara.time_minima(curve))
    print(f"calling overhead, one night ({len(curve)} rows, {rows} report lines), medians of "
          f"{repeats}: time_minima {python * 1000:.2f} ms, the same stages inside kelvara-batch "
          f"{inside * 1000:.2f} ms: {python / inside:.2f}x")


def survey_throughput(build, scratch, files, workers, repeats):
    from distributed import Client, LocalCluster

    from kelvara import _kelvara, survey

    subprocess.run([str(build / "testsupport" / "kelvara_make_sample"), "--one-night-files",
                    str(scratch / "in"), str(files)], check=True)
    names = sorted(str(p) for p in (scratch / "in").glob("*.csv"))
    batch = str(build / "app" / "kelvara-batch")
    for report in ([], ["--report", str(scratch / "reports")]):
        options = ["--output-dir", str(scratch / "out"), *report]
        batch_s = median_seconds(lambda: subprocess.run(
            [batch, "--threads", str(workers), *options, *names], check=True), repeats)
        whole_s = median_seconds(lambda: subprocess.run(
            [sys.executable, "-m", "kelvara.survey", "--workers", str(workers), *options,
             *names], check=True), max(3, repeats // 3))
        cluster = LocalCluster(n_workers=workers, threads_per_worker=1, processes=True,
                               dashboard_address=None, silence_logs=logging.ERROR)
        with Client(cluster) as client:
            client.run(lambda: __import__("kelvara"))
            arguments = options + names
            plan = _kelvara.plan_many_files(arguments, os.getcwd())
            survey.run_on(client, plan, arguments, os.getcwd())  # the workers warmed
            running_s = median_seconds(
                lambda: survey.run_on(client, plan, arguments, os.getcwd()), repeats)
        cluster.close()
        what = "with --report" if report else "without --report"
        print(f"{files} one-night files {what}, {workers} workers/threads: kelvara-batch "
              f"{batch_s:.3f} s; survey on a running cluster {running_s:.3f} s "
              f"({batch_s / running_s:.2f}x the batch command's throughput); the whole survey "
              f"command with its cluster's start {whole_s:.3f} s ({batch_s / whole_s:.2f}x)")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build", type=pathlib.Path)
    parser.add_argument("--files", type=int, default=200)
    parser.add_argument("--workers", type=int, default=4)
    parser.add_argument("--repeats", type=int, default=15)
    options = parser.parse_args()
    print(f"machine: {os.cpu_count()} processors, this process may use "
          f"{len(os.sched_getaffinity(0))}; load average {os.getloadavg()[0]:.1f}")
    with tempfile.TemporaryDirectory() as folder:
        scratch = pathlib.Path(folder)
        calling_overhead(options.build, scratch, options.repeats * 10)
        survey_throughput(options.build, scratch, options.files, options.workers,
                          options.repeats)


if __name__ == "__main__":
    main()
