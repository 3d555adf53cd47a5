"""The O - C models from Python against kelvara-batch --fit on the same list, bit for bit."""

import csv
import math
import warnings

import numpy as np
import pytest

import kelvara
from conftest import SOURCE, run_batch

LIST = SOURCE / "examples" / "sample_minima_lite.csv"


def read_list(path):
    with open(path, newline="") as f:
        rows = list(csv.DictReader(f))
    return {"time": np.array([float(r["time"]) for r in rows]),
            "error": np.array([float(r["error"]) for r in rows]),
            "type": np.array([r["type"] for r in rows]),
            "timeStandard": np.array([r["timeStandard"] for r in rows])}


def printed_blocks(text):
    """Each model's printed lines as {name: (value text, error text)}."""
    blocks = []
    for block in text.strip().split("\n\n"):
        values = {}
        for line in block.splitlines():
            if "=" not in line:
                continue
            name, rest = line.split("=", 1)
            value, _, error = rest.partition(" ±")
            values[name] = (value, error.split(" ")[0] if error else "")
        if "model" in values:
            blocks.append(values)
    return blocks


def same_double(a, b):
    return a == b or (math.isnan(a) and math.isnan(b))


@pytest.mark.parametrize("errors", ["covariance", "mcmc"])
def test_the_models_are_the_batch_commands(batch, errors):
    done = run_batch(batch, "--minima", LIST, "--fit", "linear,lite", "--errors", errors,
                     "--binary-mass", "2.0")
    printed = printed_blocks(done.stdout)
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        fits = kelvara.fit_ephemeris(read_list(LIST), model="linear,lite", errors=errors,
                                     binary_mass=2.0)
    assert "the cycles are counted from the list's first minimum" in str(caught[0].message)
    assert [f.model for f in fits] == ["linear", "lite"]
    assert fits[1].bic < fits[0].bic
    for fit, lines in zip(fits, printed):
        assert lines.pop("model")[0] == fit.model
        assert int(lines.pop("points")[0]) == fit.points
        assert lines.pop("errors")[0] == fit.errors
        for name, (value, error) in lines.items():
            if name.startswith("mcmc_"):
                continue
            assert same_double(float(value), getattr(fit, name)), name
            if error:
                assert same_double(float(error), getattr(fit, name + "_error")), name
    lite = fits[1]
    assert abs(lite.lite_period - 4200.0) < 3 * lite.lite_period_error
    assert lite.parameters[:3] == ["epoch", "period", "lite_amplitude"]


def test_one_model_its_chain_and_the_ephemeris_fit_as_before():
    minima = read_list(LIST)
    fit = kelvara.fit_ephemeris(minima, model="lite", seed=3, chain=True)
    assert isinstance(fit, kelvara.ModelFit) and fit.errors == "mcmc" and fit.mcmc_converged
    assert fit.chain.shape == (fit.mcmc_walkers * fit.mcmc_steps, len(fit.parameters))
    assert len(fit.log_posterior) == fit.chain.shape[0]
    column = fit.parameters.index("lite_amplitude")
    assert np.median(fit.chain[:, column]) == pytest.approx(fit.lite_amplitude, rel=1e-12)
    again = kelvara.fit_ephemeris(minima, model="lite", seed=3, chain=True)
    assert (again.chain == fit.chain).all()
    # linear alone with an ephemeris is the ephemeris fit; without one it needs the ephemeris.
    linear = kelvara.fit_ephemeris(minima, ephemeris=(2448292.3505, 0.8123457))
    assert isinstance(linear, kelvara.EphemerisFit)
    with pytest.raises(kelvara.OptionError, match="needs the ephemeris"):
        kelvara.fit_ephemeris(minima)
    with pytest.raises(kelvara.OptionError, match="errors is covariance or mcmc"):
        kelvara.fit_ephemeris(minima, model="lite", errors="bayes")
    with pytest.raises(kelvara.FitError, match="needs primary and secondary minima"):
        primaries = {k: v[minima["type"] == "I"] for k, v in minima.items()}
        kelvara.fit_ephemeris(primaries, model="apsidal", errors="covariance")
