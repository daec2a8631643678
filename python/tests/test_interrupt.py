"""Ctrl-C stops a long call within about a second with KeyboardInterrupt,
and the module works normally afterwards."""

import signal
import threading
import time

import numpy as np
# Imported before anything is interrupted: a Ctrl-C inside a first import
# of pandas (the trace imports it) would leave it half-imported.
import pandas  # noqa: F401
import pytest

import taper

Z = np.linspace(0, 9000, 30)

# Each takes from half a minute to many minutes when it runs to its end.
LONG_CALLS = {
    "reference draw": lambda: taper.simulate(engine="reference", segments=65000, steps=10000),
    "modes": lambda: taper.modes(np.linspace(1, 62, 200000)),
    "fit": lambda: taper.fit(["L0", "L1", "x0"], Z, np.full(30, 40.0), segments=20000,
                             max_evaluations=10000),
    "design": lambda: taper.design("waist=20,length=5,angle=10", segments=20000, steps=5000,
                                   max_evaluations=10000),
    "transmission trace": lambda: taper.transmission_trace(points=3, engine="reference",
                                                           segments=65000, steps=10000),
}


@pytest.mark.parametrize("name", LONG_CALLS)
def test_ctrl_c_stops_a_long_call(name):
    sent = []

    def press_ctrl_c():
        time.sleep(0.5)
        sent.append(time.monotonic())
        signal.raise_signal(signal.SIGINT)

    presser = threading.Thread(target=press_ctrl_c)
    presser.start()
    with pytest.raises(KeyboardInterrupt):
        LONG_CALLS[name]()
    stopped = time.monotonic()
    presser.join()
    assert stopped - sent[0] < 2.0
    # Nothing is left running or half-set: the next call gives its usual result.
    assert taper.simulate(segments=200).passes == taper.simulate(segments=200).passes > 0
