"""Keyword arguments as the options of the batch command kelvara-batch.

Every call of the package takes the batch command's options as keyword arguments, named as the
options with underscores for hyphens (``time_column=2`` is ``--time-column 2``; a trailing
underscore is dropped, so ``from_=2459000.5`` is ``--from 2459000.5``). The batch command's own
option table reads and checks them, so a new batch option is a new keyword argument without code
here. Values:

* ``None`` or ``False``: the option is not given; ``True``: an option without a value (``-v``);
* a text, a path: as it is; a whole number: in decimal digits;
* a float: its shortest text that reads back as the same double (``repr``);
* a tuple or list: its items' texts joined by commas (``ephemeris=(2459000.5, 0.3721)``,
  ``events=(1, 2)``, ``methods=("kwee", "fourier")``);
* a mapping: the option once for each item, as ``KEY=VALUE`` (``phase={1: (0.92, 0.08)}`` is
  ``--phase 1=0.92,0.08``).
"""

import numbers
import os
from collections.abc import Mapping

# The options that name the command's own outputs or steer the command itself: the calls return
# their results instead (run_output_dir takes the output directories).
OUTPUT_OPTIONS = frozenset(
    {"o", "output", "report", "plots", "minima", "fit", "oc_list", "oc_plot", "save_data",
     "output_dir", "verbose", "timings", "help", "version"})


def value_text(value):
    """The text of one option value."""
    if isinstance(value, (str, os.PathLike)):
        return os.fspath(value)
    if isinstance(value, bool):
        raise TypeError("a value of True or False is for an option without a value")
    if isinstance(value, numbers.Integral):
        return str(int(value))
    if isinstance(value, numbers.Real):
        return repr(float(value))
    if isinstance(value, (tuple, list)):
        return ",".join(value_text(item) for item in value)
    raise TypeError(f"cannot give {value!r} as an option value")


def option_name(keyword):
    """--time-column for time_column, --from for from_."""
    name = keyword[:-1] if keyword.endswith("_") else keyword
    return "--" + name.replace("_", "-")


def option_arguments(options, refused=OUTPUT_OPTIONS, caller="this call"):
    """The batch command's arguments for the keyword arguments `options`."""
    arguments = []
    for keyword, value in options.items():
        if keyword.rstrip("_") in refused:
            raise TypeError(f"{caller} takes no keyword argument '{keyword}'")
        if value is None or value is False:
            continue
        name = option_name(keyword)
        if value is True:
            arguments.append(name)
        elif isinstance(value, Mapping):
            for key, item in value.items():
                arguments += [name, f"{value_text(key)}={value_text(item)}"]
        else:
            arguments += [name, value_text(value)]
    return arguments
