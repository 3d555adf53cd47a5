#!/usr/bin/env python3
"""The yardstick of the per-window speed figure: a straightforward numpy Kwee and van Woerden.

    python3 bench/numpy_kwee.py DATAFILE [REPEATS]

Finds the event windows of DATAFILE as kelvara-batch does by default (a night ends at a gap of
more than 0.4 day; a primary window is a run of rows with phase >= 0.9 or < 0.1, a secondary one
of rows with 0.4 <= phase < 0.6, neither touching the night's first or last row), times every
window by the method as it is usually written with numpy (the window resampled on an even grid of
2n + 1 points, the symmetry sum at every trial point of the grid, a parabola through the three
smallest neighbouring sums), and prints the median wall time per window over REPEATS passes
(default 7). Needs python3-numpy (Debian).
"""

import statistics
import sys
import time

import numpy as np


def read_columns(path):
    """hjd (column I), phase (K) and V-C (L) of every data line."""
    hjd, phase, mag = [], [], []
    with open(path, encoding="latin-1") as lines:
        for line in lines:
            fields = line.rstrip("\r\n").split(",")
            if len(fields) != 16:
                continue
            try:
                values = float(fields[8]), float(fields[10]), float(fields[11])
            except ValueError:
                continue  # a comment line
            hjd.append(values[0])
            phase.append(values[1])
            mag.append(values[2])
    return np.array(hjd), np.array(phase), np.array(mag)


def event_windows(hjd, phase):
    """(first, last) rows of every complete primary and secondary window."""
    breaks = np.flatnonzero(np.diff(hjd) > 0.4) + 1
    nights = np.split(np.arange(len(hjd)), breaks)
    windows = []
    for rows in nights:
        p = phase[rows]
        for inside in ((p >= 0.9) | (p < 0.1), (p >= 0.4) & (p < 0.6)):
            edges = np.diff(np.concatenate(([0], inside.astype(int), [0])))
            for start, end in zip(np.flatnonzero(edges == 1), np.flatnonzero(edges == -1)):
                if start > 0 and end < len(rows):
                    windows.append((rows[start], rows[end - 1]))
    return windows


def kwee_van_woerden(t, m):
    """Time of minimum and its error by Kwee and van Woerden (1956)."""
    n = len(t)
    half = max(int(round(0.9 * n)), 2)
    grid = np.linspace(t[0], t[-1], 2 * half + 1)
    mg = np.interp(grid, t, m)
    sums = np.full(len(grid), np.inf)
    for k in range(1, len(grid) - 1):
        reach = min(k, len(grid) - 1 - k)
        left = mg[k - reach : k][::-1]
        right = mg[k + 1 : k + 1 + reach]
        sums[k] = np.sum((left - right) ** 2) / reach
    k = int(np.clip(np.argmin(sums), 1, len(grid) - 2))
    a, b, c = np.polyfit(grid[k - 1 : k + 2] - grid[k], sums[k - 1 : k + 2], 2)
    if a <= 0:
        return grid[k], 0.0
    t0 = -b / (2 * a)
    s0 = c - b * b / (4 * a)
    z = max(n / 4, 2)
    error = np.sqrt(max(s0, 0.0) / (a * (z - 1))) if s0 > 0 else 0.0
    return grid[k] + t0, error


def main():
    path = sys.argv[1]
    repeats = int(sys.argv[2]) if len(sys.argv) > 2 else 7
    hjd, phase, mag = read_columns(path)
    windows = event_windows(hjd, phase)
    if not windows:
        sys.exit("no event windows")
    points = [last - first + 1 for first, last in windows]
    per_window = []
    for _ in range(repeats):
        start = time.perf_counter()
        for first, last in windows:
            kwee_van_woerden(hjd[first : last + 1], mag[first : last + 1])
        per_window.append((time.perf_counter() - start) / len(windows))
    print(
        f"{len(windows)} windows of {statistics.mean(points):.0f} observations on average: "
        f"numpy Kwee and van Woerden {statistics.median(per_window) * 1e3:.3f} ms per window "
        f"(median of {repeats} passes, numpy {np.__version__})"
    )


if __name__ == "__main__":
    main()
