"""examples/python_quickstart.py runs as a script (its plot skipped without matplotlib)."""

import os
import subprocess
import sys

from conftest import SOURCE


def test_the_quickstart_example_runs(tmp_path):
    environment = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    done = subprocess.run([sys.executable, SOURCE / "examples" / "python_quickstart.py",
                           tmp_path / "minimum.png"], cwd=tmp_path, capture_output=True,
                          text=True, env=environment, timeout=120)
    assert done.returncode == 0, done.stderr
    assert "<MinimaTable: 24 rows" in done.stdout and "epoch 2461295.41" in done.stdout
    try:
        import matplotlib  # noqa: F401
    except ImportError:
        assert "matplotlib is not installed: no plot" in done.stdout
    else:
        assert (tmp_path / "minimum.png").read_bytes().startswith(b"\x89PNG")
