# %% [markdown]
# # Kelvara from Python: a quick start
#
# Times the minima of the sample file (five generated nights of an eclipsing binary, P = 0.3721
# d), looks at the table, fits an ephemeris and plots one minimum with the three methods' times.
# Run it as a script (`PYTHONPATH=build/python python3 examples/python_quickstart.py` in the
# source tree, plain `python3` once the package is installed) or cell by cell in a notebook
# (VS Code, Jupyter with jupytext). Without a display the plot is saved as
# python_quickstart.png in the working directory (or the path given as the first argument).

# %%
import pathlib
import sys

import kelvara

HERE = pathlib.Path(__file__).resolve().parent if "__file__" in globals() else pathlib.Path()
SAMPLE = HERE / "sample_observations.csv"
if not SAMPLE.exists():  # the installed package's copy
    SAMPLE = pathlib.Path("/usr/share/kelvara/examples/sample_observations.csv")

# %% [markdown]
# Load the data file as `kelvara-batch` does. The ephemeris (a primary minimum's HJD and the
# period) adds each minimum's cycle number and O - C.

# %%
curve = kelvara.read_data_file(SAMPLE, ephemeris=(2461295.4126, 0.3721))
print(curve)
print("first rows: time", curve.time[:3], "mag", curve.mag[:3])

# %% [markdown]
# Time every primary and secondary minimum by the three methods. The table has the event
# report's columns (`kelvara-batch --report`), bit for bit: the time (HJD - 2400000), each
# method's own error, the bootstrap error in days, the noise, the flags, cycle and O - C.

# %%
minima = kelvara.time_minima(curve)
print(minima)
try:
    print(minima.to_pandas()[["night", "type", "method", "time", "bootstrapError", "oc"]])
except ImportError:  # without pandas the columns are numpy arrays all the same
    for row in zip(minima["night"], minima["type"], minima["method"], minima["time"]):
        print(*row)

# %% [markdown]
# A new linear ephemeris from the Fourier times, weighted by their bootstrap errors, as
# `kelvara-batch --fit linear` gives it.

# %%
fit = kelvara.fit_ephemeris(minima, model="linear")
print(f"epoch {fit.epoch:.6f} ± {fit.epoch_error:.6f}, period {fit.period:.7f} "
      f"± {fit.period_error:.7f} d, chi2/dof {fit.chi2dof:.2f}, {fit.points} minima")

# %% [markdown]
# Plot the first primary minimum: the night's observations about it and each method's time
# with its bootstrap error.

# %%
try:
    import matplotlib
except ImportError:
    print("matplotlib is not installed: no plot")
    sys.exit(0)

import os

if not os.environ.get("DISPLAY") and not os.environ.get("WAYLAND_DISPLAY"):
    matplotlib.use("Agg")
import matplotlib.pyplot as plt
import numpy as np

first = (minima["type"] == "I") & (minima["night"] == minima["night"][0])
centre = minima["time"][first][0]
near = np.abs(curve.time - centre) < 0.06
figure, axes = plt.subplots(figsize=(8, 4.5))
axes.plot((curve.time[near] - centre) * 1440, curve.mag[near], ".", color="0.3", label="V - C")
for method, time, error, colour in zip(minima["method"][first], minima["time"][first],
                                       minima["bootstrapError"][first], ("C0", "C1", "C2")):
    minutes = (time - centre) * 1440
    axes.axvline(minutes, color=colour, label=f"{method} {time:.6f} ± {error * 86400:.1f} s")
    axes.axvspan(minutes - error * 1440, minutes + error * 1440, color=colour, alpha=0.2)
axes.invert_yaxis()
axes.set_xlabel(f"minutes from HJD 24{centre:.5f}")
axes.set_ylabel("V - C (mag)")
axes.set_title(f"{curve.star}: primary minimum, night {minima['night'][first][0]}")
axes.legend(fontsize="small")
figure.tight_layout()
if matplotlib.get_backend().lower() == "agg":
    output = sys.argv[1] if len(sys.argv) > 1 else "python_quickstart.png"
    figure.savefig(output, dpi=100)
    print("plot saved as", output)
else:
    plt.show()
