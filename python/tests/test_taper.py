"""The module against taper-sim (the same core through its command line),
against closed forms of the initial layout, and its Python behaviour:
errors, threads, pickling and sweeps."""

import io
import math
import pickle
import sys
import threading

import numpy as np
import pandas as pd
import pytest

import taper

# Parameter sets spread over the table: defaults, a hot long draw, a heat
# zone growing with the extrusion, a thin fibre in a wide beam, the
# reference engine, and the lowest resolution.
CASES = [
    ({}, "fast"),
    ({"laserpower": 4.5, "x0": 15}, "fast"),
    ({"segments": 700, "steps": 300, "L1": 0.5, "L2": -1.25, "L3": 2}, "fast"),
    ({"r0": 20, "w0": 400, "laserpower": 8, "absorption": 0.05, "blackness": 0.5}, "fast"),
    ({"segments": 400, "steps": 250, "laserpower": 3.3, "x0": 7.5}, "reference"),
    ({"segments": 100, "steps": 100, "A": -6.5, "B": 25000, "T0": -250}, "fast"),
    ({"r0": 62.5, "laserpower": 0.5}, "fast"),
    ({"segments": 200, "steps": 200, "laserpower": 10}, "fast"),
]

# The initial layout's scale: the lengths of the n segments are
# (L0 + x0) / 2 * SCALE * rank^2 / n^3, rank = n - i.
INIT_SCALE = 3.6


@pytest.mark.parametrize("params,engine", CASES)
def test_figures_equal_taper_sim_json(taper_sim, params, engine):
    expected = taper_sim.json(engine=engine, **params)
    r = taper.simulate(engine=engine, **params)
    assert r.parameters == expected["parameters"]
    for field in taper.result_fields():
        name = field["name"]
        if name == "elapsed_s":
            assert r.elapsed_s > 0
            continue
        want = expected[name]
        if want is None:  # JSON writes a non-finite figure as null
            assert not math.isfinite(getattr(r, name)), name
        else:
            assert getattr(r, name) == want, name  # the same core: bit for bit
    assert r.warnings == expected["warnings"]


def test_profile_arrays_equal_taper_sim_profile_csv(taper_sim):
    params = {"x0": 12.5, "laserpower": 4, "segments": 300, "steps": 400}
    csv = pd.read_csv(io.StringIO(taper_sim.profile_csv(**params)), float_precision="round_trip")
    r = taper.simulate(**params)
    assert len(r.z_um) == params["segments"]
    for name in ("z_um", "radius_um", "length_um", "temperature_k"):
        array = getattr(r, name)
        assert array.dtype == np.float64 and array.ndim == 1
        np.testing.assert_array_equal(array, csv[name].to_numpy(), err_msg=name)


@pytest.mark.parametrize("params", [{}, {"x0": 25, "L0": 4, "segments": 2000, "steps": 500}])
def test_profile_keeps_volume_and_adds_the_extrusion(params):
    # Worked out from the layout alone: the straight fibre's half length is
    # (L0 + x0) / 2 * 3.6 * (n + 1)(2n + 1) / (6 n^2); every pass stretches
    # it by x0 / (2 steps); every segment keeps its volume, so the sum of
    # r^2 l stays r0^2 times the initial half length.
    v = dict(taper.defaults(), **params)
    n = v["segments"]
    initial_um = (v["L0"] + v["x0"]) * 1000 / 2 * INIT_SCALE * (n + 1) * (2 * n + 1) / (6 * n * n)
    r = taper.simulate(**params)
    extruded_um = r.passes * v["x0"] * 1000 / (2 * v["steps"])
    assert r.half_length_um == pytest.approx(initial_um + extruded_um, rel=1e-12)
    assert r.z_um[-1] + r.length_um[-1] == r.half_length_um  # the same running sum
    volume = np.sum(r.radius_um**2 * r.length_um)
    assert volume == pytest.approx(v["r0"] ** 2 * initial_um, rel=1e-9)
    assert r.min_radius_um == pytest.approx(r.radius_um[1:].min(), rel=0, abs=0)


@pytest.mark.parametrize(
    "x0,L0,L1",
    [(10, 10, 0), (5, 20, 0), (30, 10, 0), (10, 3, 0.3), (15, 10, 0.5)],
)
def test_waist_follows_the_volume_law_of_a_heat_zone(x0, L0, L1):
    # A heat zone of length L = L0 + L1 x after an elongation x, glass flowing
    # only inside it: r_waist = r0 (1 + L1 x / L0)^(-1 / (2 L1)), and
    # r0 exp(-x / (2 L0)) for L1 = 0. Discretisation keeps the simulated
    # waist within 1 % of it for these draws (w0 well below L0).
    if L1 == 0:
        expected = 63 * math.exp(-x0 / (2 * L0))
    else:
        expected = 63 * (1 + L1 * x0 / L0) ** (-1 / (2 * L1))
    r = taper.simulate(x0=x0, L0=L0, L1=L1)
    assert r.min_radius_um == pytest.approx(expected, rel=0.01)


def test_parameters_and_defaults_are_the_table():
    table = taper.parameters()
    assert list(table.index) == list(taper.defaults())
    assert table.loc["laserpower", "unit"] == "W"
    assert (table.loc["laserpower", "minimum"], table.loc["laserpower", "maximum"]) == (0.2, 1000)
    # Every default is a valid value and runs as simulate's default.
    assert taper.simulate(**taper.defaults()).figures() | {"elapsed_s": 0} == \
        taper.simulate().figures() | {"elapsed_s": 0}


@pytest.mark.parametrize(
    "params,error,words",
    [
        ({"laserpower": 2000}, ValueError, ["laserpower", "2000 is out of range", "0.2 to 1000 [W]"]),
        ({"segments": 99}, ValueError, ["segments", "out of range", "whole numbers 100 to 65000"]),
        ({"segments": 1000.5}, ValueError, ["segments", "1000.5 is not a whole number"]),
        ({"blackness": float("nan")}, ValueError, ["blackness", "not a number", "0.01 to 1.05"]),
        ({"x0": float("inf")}, ValueError, ["x0", "inf is out of range", "[mm]"]),
        ({"steps": 10**400}, ValueError, ["steps", "out of range"]),
        ({"x0": "3"}, TypeError, ["x0", "number", "str"]),
        ({"r0": True}, TypeError, ["r0", "number", "bool"]),
        ({"r0": 0.5}, ValueError, ["r0", "0.5 is out of range", "1 to 10000 [um]"]),
        ({"laser_power": 3}, TypeError, ["'laser_power' is not a parameter", "laserpower"]),
    ],
)
def test_bad_values_raise_naming_the_parameter(params, error, words):
    with pytest.raises(error) as raised:
        taper.simulate(**params)
    for w in words:
        assert w in str(raised.value)


@pytest.mark.parametrize("params", [{"laserpower": 2000}, {"segments": 99}, {"absorption": 0}])
def test_errors_read_like_taper_sim(taper_sim, params):
    # taper-sim: "--NAME: 'TEXT' <reason>; allowed: <range>"; the module:
    # "NAME: VALUE <reason>; allowed: <range>".
    out = taper_sim.run(*taper_sim.options(params), check=False)
    assert out.returncode == 2
    with pytest.raises(ValueError) as raised:
        taper.simulate(**params)
    assert out.stderr.strip().split("' ", 1)[1] == str(raised.value).split(" ", 2)[2]


def test_engine_must_be_known():
    with pytest.raises(ValueError, match="engine: 'turbo' is not an engine; allowed: fast, reference"):
        taper.simulate(engine="turbo")


# The long calls, each taking well over 10 ms, with what they need made
# beforehand and a check of what they made.
LONG_CALLS = [
    (None, lambda _: taper.simulate(segments=65000, steps=10000), lambda r: r.passes == 10001),
    (None, lambda _: taper.modes(np.linspace(1, 62, 100)), lambda m: len(m) == 100),
    (lambda: taper.simulate(segments=20000), lambda r: r.adiabaticity(),
     lambda t: len(t) == 19999),
    (None, lambda _: taper.fit(["L0"], [0, 1000, 2000], [40, 50, 60], starts=1, jobs=1),
     lambda f: f.simulations > 3),
    (None, lambda _: taper.design("waist=20,length=5,angle=10", starts=1, jobs=1),
     lambda d: d.fit.simulations > 3),
]


@pytest.mark.parametrize("prepare,call,made", LONG_CALLS)
def test_another_thread_runs_while_a_long_call_is_under_way(prepare, call, made):
    # No forced switches: a thread runs Python only when the one holding the
    # GIL lets it go. If the call held the GIL, the counter could not move
    # between the two reads around it.
    counter = 0
    stop = False

    def count():
        nonlocal counter
        while not stop:
            counter += 1
            threading.Event().wait(0.001)  # blocks, so the GIL goes back and forth

    given = prepare() if prepare else None
    interval = sys.getswitchinterval()
    sys.setswitchinterval(1000)
    thread = threading.Thread(target=count)
    try:
        thread.start()
        before = counter
        r = call(given)
        after = counter
    finally:
        stop = True
        sys.setswitchinterval(interval)
        thread.join()
    assert made(r)
    assert after - before >= 10


def test_threads_draw_the_same_as_one():
    params = [{"laserpower": p, "segments": 3000, "steps": 300} for p in (2.5, 3, 3.5, 4)]
    serial = [taper.simulate(**p).figures() for p in params]
    results = [None] * len(params)

    def draw(i):
        results[i] = taper.simulate(**params[i]).figures()

    threads = [threading.Thread(target=draw, args=(i,)) for i in range(len(params))]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    for a, b in zip(serial, results):
        assert {k: v for k, v in a.items() if k != "elapsed_s"} == \
            {k: v for k, v in b.items() if k != "elapsed_s"}


def test_result_pickles():
    r = taper.simulate(x0=12, segments=500, steps=200)
    back = pickle.loads(pickle.dumps(r))
    assert isinstance(back, taper.Result)
    assert back.figures() == r.figures()
    assert back.parameters == r.parameters
    for name in ("z_um", "radius_um", "length_um", "temperature_k"):
        np.testing.assert_array_equal(getattr(back, name), getattr(r, name))


GRID = {"laserpower": [2, 2.5, 3], "L1": [0, 0.1]}
FIXED = {"segments": 200, "steps": 200, "x0": 8}


def test_sweep_equals_taper_sim_sweep_csv(taper_sim):
    out = taper_sim.run("--sweep", "laserpower=2:3:0.5", "--sweep", "L1=0:0.1:0.1",
                        "--jobs", "2", *taper_sim.options(FIXED)).stdout
    expected = pd.read_csv(io.StringIO(out), float_precision="round_trip")
    for threads in (1, 3):
        got = taper.sweep(GRID, threads=threads, progress=False, **FIXED)
        assert list(got.columns) == out.splitlines()[0].split(",")
        pd.testing.assert_frame_equal(got, expected, check_dtype=False, check_exact=True)


@pytest.mark.parametrize(
    "grid,fixed,words",
    [
        ({"power": [1]}, {}, ["'power' is not a parameter"]),
        ({"laserpower": []}, {}, ["'laserpower' has no values"]),
        ({"laserpower": [1, 2000]}, {}, ["laserpower: 2000 is out of range"]),
        ({"laserpower": [1]}, {"laserpower": 2}, ["'laserpower' is both swept and fixed"]),
        ({"laserpower": [1]}, {"segments": 50}, ["segments: 50 is out of range"]),
        ({}, {}, ["grid"]),
    ],
)
def test_sweep_refuses_bad_grids_before_running(grid, fixed, words):
    with pytest.raises(ValueError) as raised:
        taper.sweep(grid, progress=False, **fixed)
    for w in words:
        assert w in str(raised.value)


@pytest.mark.parametrize("name", ["passes", "waist_diameter_um", "radius_um", "parameters",
                                  "warnings"])
def test_result_is_read_only(name):
    r = taper.simulate(segments=200, steps=100)
    with pytest.raises(AttributeError):
        setattr(r, name, 0)
