"""Shared fixtures: the taper-sim binary the module must agree with."""

import json
import os
import subprocess

import pytest


def _taper_sim_path():
    path = os.environ.get("TAPER_SIM")
    if not path or not os.access(path, os.X_OK):
        pytest.fail("TAPER_SIM must name the built taper-sim binary (CTest sets it)")
    return path


def _options(params):
    args = []
    for name, value in params.items():
        args += [f"--{name}", repr(value)]
    return args


class TaperSim:
    """taper-sim as users run it: a child process."""

    def __init__(self, path):
        self.path = path

    def run(self, *args, check=True):
        # Under the sanitizers the interpreter runs with the shared runtime
        # preloaded; an instrumented taper-sim carries its own, and the two
        # must not meet in one process.
        env = {k: v for k, v in os.environ.items() if k != "LD_PRELOAD"}
        return subprocess.run([self.path, *args], capture_output=True, text=True, check=check,
                              env=env)

    def json(self, engine="fast", **params):
        out = self.run("--json", "--engine", engine, *_options(params)).stdout
        return json.loads(out)

    def profile_csv(self, **params):
        return self.run("--profile", "-", *_options(params)).stdout

    def options(self, params):
        return _options(params)


@pytest.fixture(scope="session")
def taper_sim():
    return TaperSim(_taper_sim_path())
