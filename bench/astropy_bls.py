#!/usr/bin/python3
"""astropy's BoxLeastSquares on the period search's speed target, side by side with
kelvara_bench_period (bench/period_bench.cpp): the same rows and the same period range, 0.5 to 10
days, astropy's own period grid (autoperiod) for eclipse durations of 1 to 6 hours.

    kelvara_bench_period --write-target /tmp/target.txt
    /usr/bin/python3 bench/astropy_bls.py /tmp/target.txt

Needs Debian's python3-astropy (scripts/install-dependencies --bench)."""
import sys
import time

import numpy as np
from astropy.timeseries import BoxLeastSquares


def main():
    path = sys.argv[1]
    t, flux, error = np.loadtxt(path, unpack=True)
    durations = np.array([1.0, 2.0, 4.0, 6.0]) / 24.0
    model = BoxLeastSquares(t - t[0], flux, dy=error)
    periods = model.autoperiod(durations, minimum_period=0.5, maximum_period=10.0)
    start = time.perf_counter()
    result = model.power(periods, durations, objective="snr")
    seconds = time.perf_counter() - start
    best = periods[np.argmax(result.power)]
    print(f"rows {len(t)}  trial periods {len(periods)}  best period {best:.7f} d  "
          f"{seconds:.1f} s")


if __name__ == "__main__":
    main()
