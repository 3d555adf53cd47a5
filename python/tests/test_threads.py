"""Kelvara works without the interpreter's lock: Python threads time files at the same time."""

import os
import shutil
import threading
import time
import warnings

import pytest

import kelvara
from conftest import SAMPLE

# Each thread times its file this often, one Kelvara thread a call: some 0.6 s of work a thread.
CALLS = 8


def timed_calls(curve, spans):
    for _ in range(CALLS):
        start = time.perf_counter()
        kelvara.time_minima(curve, threads=1)
        spans.append((start, time.perf_counter()))


def two_curves(tmp_path):
    source = SAMPLE.parent / "multi_season_observations.csv"
    copies = [tmp_path / "a.csv", tmp_path / "b.csv"]
    for copy in copies:
        shutil.copy(source, copy)
    return [kelvara.read_data_file(copy) for copy in copies]


def run_in_threads(curves):
    spans = [[] for _ in curves]
    threads = [threading.Thread(target=timed_calls, args=(curve, s))
               for curve, s in zip(curves, spans)]
    start = time.perf_counter()
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    return time.perf_counter() - start, spans


def overlap(a, b):
    return sum(max(0.0, min(e1, e2) - max(s1, s2)) for s1, e1 in a for s2, e2 in b)


def test_calls_of_two_threads_overlap(tmp_path):
    """Were the lock held while Kelvara works, one thread's calls could not begin while the
    other's ran: their spans would not overlap at all, on any number of processors."""
    warnings.simplefilter("ignore", kelvara.KelvaraWarning)
    _, (a, b) = run_in_threads(two_curves(tmp_path))
    busy = sum(end - start for start, end in a)
    assert overlap(a, b) > 0.5 * busy


@pytest.mark.serial
def test_two_threads_take_less_wall_time_than_one_after_the_other(tmp_path):
    if len(os.sched_getaffinity(0)) < 2:
        pytest.skip("one processor: threads cannot gain")
    warnings.simplefilter("ignore", kelvara.KelvaraWarning)
    curves = two_curves(tmp_path)
    ratios = []
    for _ in range(3):  # the best of three, against another process's burst of work
        start = time.perf_counter()
        for curve in curves:
            timed_calls(curve, [])
        one_after_the_other = time.perf_counter() - start
        together, _ = run_in_threads(curves)
        ratios.append(together / one_after_the_other)
        if ratios[-1] < 0.8:
            break
    assert min(ratios) < 0.8, f"two threads against one after the other: {ratios}"
