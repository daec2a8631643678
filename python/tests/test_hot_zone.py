"""A draw with a tabulated heat program (simulate's hot_zone): against the
polynomial it replaces, against taper-sim --hot-zone, its refusals, and a
Result that keeps it through pickling."""

import json
import math
import pickle

import numpy as np
import pandas as pd
import pytest

import taper

QUICK = {"segments": 400, "steps": 300}

# A hot zone that grows and shrinks again with the extrusion (um), so that a
# draw that ignored the table, or read it at the wrong extrusion, differs.
PROGRAM = pd.DataFrame({"x_um": [0.0, 4000.0, 9000.0], "hot_zone_um": [8000.0, 15000.0, 11000.0]})


def _as_frame(rows):
    return pd.DataFrame(rows, columns=["x_um", "hot_zone_um"])


# A one-row program holds its hot zone over the whole draw: the polynomial
# with L0 alone (mm) at the same length, segment by segment.
@pytest.mark.parametrize("L0_mm,params,engine", [
    (10, {}, "fast"),
    (4.5, {"x0": 15, "laserpower": 4}, "fast"),
    (25, {"x0": 5, "segments": 700, "steps": 200}, "reference"),
])
@pytest.mark.parametrize("form", [_as_frame, np.array, lambda rows: rows])
def test_constant_program_draws_as_the_polynomial_with_L0_only(L0_mm, params, engine, form):
    params = {**QUICK, **params}
    polynomial = taper.simulate(engine=engine, L0=L0_mm, **params)
    table = taper.simulate(engine=engine, hot_zone=form([[0.0, 1000.0 * L0_mm]]), **params)
    assert table.passes == polynomial.passes
    for name in ("radius_um", "length_um", "temperature_k"):
        np.testing.assert_array_equal(getattr(table, name), getattr(polynomial, name), err_msg=name)
    assert polynomial.hot_zone is None


def test_program_draws_as_taper_sim_hot_zone(taper_sim, tmp_path):
    path = tmp_path / "hz.csv"
    PROGRAM.to_csv(path, index=False)
    expected = json.loads(taper_sim.run("--json", "--hot-zone", str(path),
                                        *taper_sim.options(QUICK)).stdout)
    r = taper.simulate(hot_zone=PROGRAM, **QUICK)
    for field in taper.result_fields():
        name = field["name"]
        if name != "elapsed_s":
            assert getattr(r, name) == expected[name], name  # the same core: bit for bit
    # The program changes the draw: the default L0 alone draws another taper.
    assert r.waist_diameter_um != taper.simulate(**QUICK).waist_diameter_um
    pd.testing.assert_frame_equal(r.hot_zone, PROGRAM)


# Each message names what is wrong; nothing is drawn.
@pytest.mark.parametrize("hot_zone,params,words", [
    ([[0, 9000], [0, 12000]], {}, "hot_zone: row 2: the extrusion does not increase"),
    ([[0, 9000], [2000, 12000], [1000, 8000]], {}, "row 3: the extrusion does not increase"),
    ([[-5, 9000]], {}, "row 1: negative extrusion"),
    ([[0, 9000], [100, 0]], {}, "row 2: the hot zone is not positive"),
    ([[0, 9000], [100, -3]], {}, "row 2: the hot zone is not positive"),
    ([[0, math.nan]], {}, "row 1: a value is not finite"),
    ([[0, 9000], [math.inf, 9000]], {}, "row 2: a value is not finite"),
    (np.zeros((0, 2)), {}, "hot_zone: no rows"),
    ([0, 9000], {}, "two columns x_um, hot_zone_um"),
    ([[0, 9000, 1]], {}, "two columns x_um, hot_zone_um"),
    ([["a", "b"]], {}, "hot_zone: expected numbers"),
    (pd.DataFrame({"x_um": [0.0], "length": [9000.0]}), {}, "no column hot_zone_um"),
    ([[0, 9000]], {"L0": 12}, "replaces the polynomial L0 to L5; leave out L0"),
    ([[0, 9000]], {"L3": 0.1}, "leave out L3"),
])
def test_bad_programs_are_refused_naming_the_fault(hot_zone, params, words):
    with pytest.raises(ValueError, match=words.replace("(", r"\(").replace(")", r"\)")):
        taper.simulate(hot_zone=hot_zone, **params)


# Where the draw's L0 .. L5 are chosen, a heat program is refused (a sweep
# takes one, and refuses it beside swept L0 .. L5: test_transmission.py).
@pytest.mark.parametrize("call,words", [
    (lambda: taper.fit(["L0"], [0, 1000, 2000], [40, 50, 60], hot_zone=PROGRAM),
     "a fit chooses L0 to L5"),
    (lambda: taper.design("waist=20,length=5,angle=5", hot_zone=PROGRAM),
     "a design chooses L0 to L5"),
])
def test_calls_that_choose_the_polynomial_refuse_a_program(call, words):
    with pytest.raises(ValueError, match="hot_zone: " + words):
        call()


def test_pickled_result_keeps_its_program():
    r = taper.simulate(hot_zone=PROGRAM, **QUICK)
    back = pickle.loads(pickle.dumps(r))
    pd.testing.assert_frame_equal(back.hot_zone, PROGRAM)
    assert back.figures() == r.figures()
    np.testing.assert_array_equal(back.radius_um, r.radius_um)
    # A draw with the polynomial comes back without one.
    assert pickle.loads(pickle.dumps(taper.simulate(**QUICK))).hot_zone is None


def test_pickled_program_is_checked_on_the_way_back():
    r = taper.simulate(hot_zone=PROGRAM, **QUICK)
    values, result, _ = r.__getstate__()
    with pytest.raises(Exception, match="heat program: row 2: the extrusion does not increase"):
        r.__class__.__new__(r.__class__).__setstate__((values, result, ([0.0, 0.0], [1.0, 2.0])))
