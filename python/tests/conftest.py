"""What the package's tests share: the built batch command, the source tree, the real data."""

import os
import pathlib
import shutil
import subprocess

import pytest

SOURCE = pathlib.Path(os.environ.get("KELVARA_SOURCE_DIR",
                                     pathlib.Path(__file__).resolve().parents[2]))
SAMPLE = SOURCE / "examples" / "sample_observations.csv"


def pytest_configure(config):
    config.addinivalue_line("markers", "serial: measures wall time; run alone (ctest RUN_SERIAL)")


@pytest.fixture(scope="session")
def batch():
    """The built kelvara-batch."""
    program = os.environ.get("KELVARA_BATCH") or shutil.which("kelvara-batch")
    if not program:
        pytest.skip("no kelvara-batch to compare with (KELVARA_BATCH)")
    return program


def built_tool(variable, name):
    """A generator program of the build, named by the environment variable ctest sets."""
    program = os.environ.get(variable)
    if not program:
        pytest.skip(f"no {name} ({variable})")
    return program


@pytest.fixture(scope="session")
def make_sample():
    return built_tool("KELVARA_MAKE_SAMPLE", "kelvara_make_sample")


@pytest.fixture(scope="session")
def make_target():
    return built_tool("KELVARA_MAKE_TARGET", "kelvara_make_target")


@pytest.fixture(scope="session")
def realdata():
    """The real light curves: $KELVARA_REALDATA, else shared/realdata beside the source tree."""
    folder = pathlib.Path(os.environ.get("KELVARA_REALDATA", SOURCE.parent / "shared" / "realdata"))
    return folder if folder.is_dir() else None


def run_batch(batch, *arguments, cwd=None, check=True):
    """kelvara-batch ARGUMENTS...: the completed process, its output as text."""
    done = subprocess.run([batch, *map(str, arguments)], cwd=cwd, capture_output=True, text=True)
    if check and done.returncode != 0:
        raise AssertionError(f"kelvara-batch failed ({done.returncode}): {done.stderr}")
    return done
