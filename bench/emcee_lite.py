#!/usr/bin/python3
"""emcee on the light-time list that bench/oc_sampler_compare.cpp wrote, with a numpy model.

    /usr/bin/python3 bench/emcee_lite.py DIRECTORY [--moves de]

The same model, priors and starting walkers as Kelvara's sampler (oc/models): parameters
t0, p (the linear ephemeris' corrections, p per cycleScale cycles), A, P3, u = e cos w,
v = e sin w, lambda (the mean longitude at the reference time); flat priors on A in
[0, max_amplitude], P3 in [min_period, max_period], e < max_eccentricity, lambda within pi of
lambda_centre, and the density 1/e (flat in e and w). The light time is Irwin's (1952) in the
eccentric anomaly, A (sin w cos E + sqrt(1 - e^2) cos w sin E), Kepler's equation solved by
Newton's method on all the minima at once. Prints the medians and 16th/84th percentiles, the
acceptance, emcee's autocorrelation times and the independent samples per second, and, where
kelvara_oc_sampler_compare wrote DIRECTORY/kelvara.txt, each median's difference from Kelvara's in
units of the posterior's width (half the 16-84 % range). Needs python3-emcee and python3-numpy
(scripts/install-dependencies --bench).
"""
import sys
import time

import emcee
import numpy as np


def read_setup(path):
    setup = {}
    with open(path) as f:
        for line in f:
            name, value = line.split()
            setup[name] = float(value)
    return setup


def eccentric_anomaly(mean_anomaly, e):
    m = np.remainder(mean_anomaly + np.pi, 2.0 * np.pi) - np.pi
    big = m + 0.85 * e * np.sign(np.sin(m))
    for _ in range(50):
        step = (big - e * np.sin(big) - m) / (1.0 - e * np.cos(big))
        big -= step
        if np.max(np.abs(step)) < 1e-12:
            break
    return big


def main():
    directory = sys.argv[1]
    setup = read_setup(directory + "/setup.txt")
    data = np.loadtxt(directory + "/minima.csv", delimiter=",", skiprows=1)
    start = np.loadtxt(directory + "/walkers.csv", delimiter=",")
    time_of_minimum, error, cycle = data[:, 0], data[:, 1], data[:, 3]
    x = cycle / setup["cycle_scale"]
    tau = time_of_minimum - setup["reference_time"]
    oc = time_of_minimum - (setup["reference_epoch"] + setup["reference_period"] * cycle)
    weight = 1.0 / error
    inverse_variance = 1.0 / setup["error_variance_factor"]

    def log_prob(theta):
        t0, p, amplitude, period, u, v, longitude = theta
        e = np.hypot(u, v)
        if not (0.0 <= amplitude <= setup["max_amplitude"] and
                setup["min_period"] <= period <= setup["max_period"] and
                e < setup["max_eccentricity"] and
                setup["lambda_centre"] - np.pi <= longitude < setup["lambda_centre"] + np.pi):
            return -np.inf
        omega = np.arctan2(v, u) if e > 0.0 else 0.0
        cos_w, sin_w = (u / e, v / e) if e > 0.0 else (1.0, 0.0)
        big = eccentric_anomaly(2.0 * np.pi * tau / period + longitude - omega, e)
        model = t0 + p * x + amplitude * (sin_w * np.cos(big) +
                                          np.sqrt(1.0 - e * e) * cos_w * np.sin(big))
        r = (oc - model) * weight
        return -0.5 * np.dot(r, r) * inverse_variance - np.log(max(e, 1e-300))

    walkers, dimension = start.shape
    burn_in, steps = int(setup["burn_in"]), int(setup["steps"])
    # emcee's default stretch move; --moves de: Kelvara's mixture, 80 % differential evolution.
    moves = None
    if "--moves" in sys.argv and sys.argv[sys.argv.index("--moves") + 1] == "de":
        moves = [(emcee.moves.DEMove(), 0.8), (emcee.moves.StretchMove(), 0.2)]
    sampler = emcee.EnsembleSampler(walkers, dimension, log_prob, moves=moves)
    begin = time.perf_counter()
    sampler.run_mcmc(start, burn_in + steps, progress=False)
    seconds = time.perf_counter() - begin
    chain = sampler.get_chain(discard=burn_in)  # steps x walkers x dimension
    taus = sampler.get_autocorr_time(discard=burn_in, quiet=True)
    flat = chain.reshape(-1, dimension)
    e = np.hypot(flat[:, 4], flat[:, 5])
    omega = np.degrees(np.arctan2(flat[:, 5], flat[:, 4])) % 360.0
    reported = {
        "lite_amplitude": flat[:, 2],
        "lite_period": flat[:, 3],
        "lite_e": e,
        "lite_omega": omega,
        "epoch": setup["reference_epoch"] + flat[:, 0],
        "period": setup["reference_period"] + flat[:, 1] / setup["cycle_scale"],
    }
    acceptance = np.mean(sampler.acceptance_fraction)
    print("emcee %s (%s): %d walkers x %d steps in %.3f s, acceptance %.3f, tau max %.1f steps" %
          (emcee.__version__, "stretch" if moves is None else "0.8 DE + 0.2 stretch", walkers,
           steps, seconds, acceptance, np.max(taus)))
    for name, values in reported.items():
        p16, p50, p84 = np.percentile(values, [15.8655, 50.0, 84.1345])
        print("  %-15s median %.10g  p16 %.10g  p84 %.10g" % (name, p50, p16, p84))
    independent = walkers * steps / np.max(taus)
    print("  independent samples %.0f, %.0f per second" % (independent, independent / seconds))
    try:
        with open(directory + "/kelvara.txt") as f:
            kelvara = {line.split()[0]: [float(v) for v in line.split()[1:]]
                       for line in f if not line.startswith("#")}
    except OSError:
        return
    print("medians, (emcee - kelvara) / sigma:")
    for name, values in reported.items():
        p16, p50, p84 = np.percentile(values, [15.8655, 50.0, 84.1345])
        sigma = 0.5 * (p84 - p16)
        print("  %-15s %+.3f" % (name, (p50 - kelvara[name][0]) / sigma))


if __name__ == "__main__":
    main()
