"""The transmission from Python against taper-sim's --transmission,
--transmission-trace and --sweep ... --transmission - (the same core calls,
so the numbers agree to the last bit), the spectrum against taper-sim at
each wavelength, and the refusals."""

import io
import json
import pickle
import warnings

import numpy as np
import pandas as pd
import pytest

import taper

QUICK = {"segments": 400, "steps": 400}
# A hot zone that grows and shrinks with the extrusion (um): a comparison
# draw that fell back to the polynomial would draw another taper.
PROGRAM = pd.DataFrame({"x_um": [0.0, 4000.0, 9000.0], "hot_zone_um": [8000.0, 15000.0, 11000.0]})

# (form keywords, optics keywords, modes, heat program, taper-sim warns):
# the defaults; a short hot zone whose draw is too coarse for its figure
# (resolution error about 0.5 %); a heat program with three modes in water.
CASES = [
    ({}, {}, 5, None, False),
    ({"x0": 20, "laserpower": 4, "L0": 5}, {}, 5, None, True),
    ({}, {"n_outside": 1.33}, 3, PROGRAM, False),
]


def _sim_args(taper_sim, tmp_path, form, optics, modes, program):
    args = [*taper_sim.options({**QUICK, **form}), "--coupled-modes", str(modes)]
    args += taper_sim.options({name.replace("_", "-"): v for name, v in optics.items()})
    if program is not None:
        path = tmp_path / "hz.csv"
        program.to_csv(path, index=False)
        args += ["--hot-zone", str(path)]
    return args


def _csv(text):
    return pd.read_csv(io.StringIO(text), float_precision="round_trip")


@pytest.mark.parametrize("form,optics,modes,program,warns", CASES)
def test_powers_and_figure_equal_taper_sim(taper_sim, tmp_path, form, optics, modes, program, warns):
    table = tmp_path / "t.csv"
    done = taper_sim.run("--json", "--transmission", str(table),
                         *_sim_args(taper_sim, tmp_path, form, optics, modes, program))
    expected = json.loads(done.stdout)["transmission"]
    assert ("resolution error" in done.stderr) == warns

    r = taper.simulate(hot_zone=program, **QUICK, **form)
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        got = r.transmission(modes, **optics)
    pd.testing.assert_frame_equal(got, _csv(table.read_text()), check_exact=True)
    # The whole --json member, the comparison draw's figure included: it is
    # drawn with the Result's heat program.
    assert got.attrs == expected
    said = [str(w.message) for w in caught if issubclass(w.category, RuntimeWarning)]
    assert len(said) == warns
    if warns:
        assert "resolution error is 0.22 % (above 0.1 %, against 800 segments and 800 steps)" in said[0]

    # Independent of taper-sim: no mode is cut off at these waists, and the
    # integrator keeps power exactly, so the modes' powers sum to 1 at every
    # node to rounding; the figure is LP01's power at the far end.
    powers = got.filter(like="power_")
    assert list(powers.columns) == [f"power_{m}" for m in range(1, modes + 1)]
    np.testing.assert_allclose(powers.sum(axis=1), 1, rtol=0, atol=1e-12)
    assert got.attrs["powers"] == powers.iloc[-1].tolist()
    assert got.attrs["loss_db"] == pytest.approx(-10 * np.log10(got.attrs["fundamental"]), rel=1e-12)

    # Without the error: the same table and figure, no comparison.
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        quick = r.transmission(modes, resolution_error=False, **optics)
    pd.testing.assert_frame_equal(quick, got, check_exact=True)
    assert quick.attrs == {k: v for k, v in expected.items()
                           if k not in ("resolution_error", "resolution_estimate", "resolution_compared")}


@pytest.mark.parametrize("model", ["scalar", "vector"])
def test_transmission_of_a_given_taper_equals_taper_sim(taper_sim, tmp_path, model):
    # A half profile from the centre (a nanofiber waist): Python's arrays and
    # taper-sim's file give the same table and figure to the last bit, in
    # either model; the whole taper made of it by hand gives the same figure.
    z = np.linspace(0, 8000, 41)
    r = 0.5 + (63 - 0.5) * (z / z[-1]) ** 2
    path = tmp_path / "half.csv"
    path.write_text("z_um,radius_um\n" + "".join(f"{a!r},{b!r}\n" for a, b in zip(z, r)))
    table = tmp_path / "t.csv"
    done = taper_sim.run("--transmission-of", str(path), "--transmission", str(table), "--json",
                         "--coupled-modes", "3", "--coupled-model", model)
    expected = json.loads(done.stdout)["transmission"]
    assert expected["model"] == model
    got = taper.transmission_of(z, r, r0=63, modes=3, model=model)
    pd.testing.assert_frame_equal(got, _csv(table.read_text()).astype(float), check_exact=True)
    assert got.attrs == {k: v for k, v in expected.items() if k != "profile"}
    whole = taper.transmission_of(np.concatenate([-z[:0:-1], z]), np.concatenate([r[:0:-1], r]),
                                  r0=63, modes=3, model=model)
    assert whole.attrs["fundamental"] == got.attrs["fundamental"]
    assert list(got["z_um"]) == list(whole["z_um"])


@pytest.mark.parametrize("z,r,words", [
    ([0, 1, 1, 2], [63, 30, 31, 63], r"transmission_of: point 2: z 1 um does not increase \(point 1"),
    ([0, 1, 2], [63, 0, 63], "point 1: radius 0 um is not positive"),
    ([0, 1, 2], [63, 30, 40], "point 2: the profile ends at radius 40 um, 23 um"),
    ([0, 1], [63, 30, 63], "transmission_of: 2 z and 3 radii"),
    ([0], [63], "only 1 points"),
])
def test_transmission_of_refuses_naming_the_point(z, r, words):
    with pytest.raises(ValueError, match=words):
        taper.transmission_of(z, r, r0=63)


def test_pickled_result_gives_the_same_transmission():
    r = taper.simulate(hot_zone=PROGRAM, **QUICK)
    back = pickle.loads(pickle.dumps(r))
    got, expected = back.transmission(3), r.transmission(3)
    pd.testing.assert_frame_equal(got, expected, check_exact=True)
    assert got.attrs == expected.attrs


@pytest.mark.parametrize("form,optics,modes,program,warns", CASES)
def test_trace_equals_taper_sim(taper_sim, tmp_path, form, optics, modes, program, warns):
    out = taper_sim.run("--transmission-trace", "-", "--trace-points", "7",
                        *_sim_args(taper_sim, tmp_path, form, optics, modes, program)).stdout
    got = taper.transmission_trace(points=7, modes=modes, hot_zone=program, **QUICK, **form, **optics)
    expected = _csv(out)
    assert got["pass"].dtype == np.int64
    assert list(got.columns) == list(expected.columns)
    # Every row to the bit: a row's figure depends on its own profile alone
    # (whole extrusions are read back as integers).
    pd.testing.assert_frame_equal(got, expected, check_dtype=False, check_exact=True)
    # The last row is the final taper's figure.
    final = taper.simulate(hot_zone=program, **QUICK, **form).transmission(
        modes, resolution_error=False, **optics).attrs
    assert got.transmission.iloc[-1] == final["fundamental"]


def test_spectrum_equals_taper_sim_at_each_wavelength(taper_sim, tmp_path):
    form, optics = {"x0": 20, "laserpower": 4, "L0": 5}, {"n_outside": 1.33}
    wavelengths = [1.31, 1.55, 1.625]
    r = taper.simulate(**QUICK, **form)
    got = r.spectrum(np.array(wavelengths), modes=4, **optics)
    assert list(got.columns) == ["wavelength_um", "transmission", "loss_db"]
    assert got.wavelength_um.tolist() == wavelengths
    for row in got.itertuples():
        # Dispersion none: the indices as given, at another wavelength.
        args = _sim_args(taper_sim, tmp_path, form, {**optics, "wavelength": row.wavelength_um}, 4, None)
        expected = json.loads(taper_sim.run("--json", "--transmission", "/dev/null", *args).stdout)
        assert row.transmission == expected["transmission"]["fundamental"]
        assert row.loss_db == expected["transmission"]["loss_db"]
    # From the draw's keywords it draws the same taper first.
    pd.testing.assert_frame_equal(
        taper.spectrum({**QUICK, **form}, wavelengths, modes=4, **optics), got, check_exact=True)
    # Fused silica's dispersion changes the indices, so the figures move.
    silica = taper.spectrum(r, wavelengths, dispersion="silica", modes=4, **optics)
    assert silica.wavelength_um.tolist() == wavelengths
    assert np.all((silica.transmission > 0) & (silica.transmission <= 1))
    assert not np.array_equal(silica.transmission, got.transmission)


def _sweep_args(taper_sim, tmp_path, program):
    args = ["--sweep", "x0=10:15:5", "--sweep", "laserpower=3:3.5:0.5", "--transmission", "-",
            "--coupled-modes", "3", "--n-outside", "1.33", "--jobs", "2", *taper_sim.options(QUICK)]
    if program is not None:
        path = tmp_path / "hz.csv"
        program.to_csv(path, index=False)
        args += ["--hot-zone", str(path)]
    return args


@pytest.mark.parametrize("program", [None, PROGRAM])
def test_sweep_column_equals_taper_sim(taper_sim, tmp_path, program):
    out = taper_sim.run(*_sweep_args(taper_sim, tmp_path, program)).stdout
    grid = {"x0": [10, 15], "laserpower": [3, 3.5]}
    got = taper.sweep(grid, progress=False, hot_zone=program, transmission=True, modes=3,
                      n_outside=1.33, **QUICK)
    assert list(got.columns) == out.splitlines()[0].split(",")
    pd.testing.assert_frame_equal(got, _csv(out), check_dtype=False, check_exact=True)
    # Without the column, the same rows as before.
    plain = taper.sweep(grid, progress=False, hot_zone=program, **QUICK)
    pd.testing.assert_frame_equal(plain, got.drop(columns="transmission"), check_exact=True)


# NumPy's integers are whole numbers as Python's are.
def test_numpy_integers_are_counts():
    got = _result().transmission(np.int64(2), resolution_error=False)
    assert got.attrs["modes"] == 2
    assert len(taper.transmission_trace(points=np.int32(3), segments=200, steps=200)) == 3


# A nanofiber waist of 0.1 um: one guided mode there, the transmission is
# found (it once refined its mode table without end). The scalar LP01 is
# still guided there; the vector HE11's index comes within rounding of the
# air's (1 + 8e-15 at 0.1 um), so that model loses it at this waist.
def test_nanofiber_waist_transmission():
    r = taper.simulate(x0=140, segments=1000, steps=1000)
    assert 0.09 < r.min_radius_um < 0.11
    got = r.transmission(resolution_error=False, model="scalar")
    assert 0 < got.attrs["fundamental"] <= 1
    assert 0 <= r.transmission(resolution_error=False).attrs["fundamental"] < 1e-3


R = None


def _result():
    global R
    if R is None:
        R = taper.simulate(segments=200, steps=200)
    return R


# Each refusal names the argument; a wrong type is a TypeError.
@pytest.mark.parametrize("call,error,words", [
    (lambda: _result().transmission(0), ValueError, "modes: 0 is not a whole number from 1 to 20"),
    (lambda: _result().transmission(21), ValueError, "modes: 21 is not a whole number from 1 to 20"),
    (lambda: _result().transmission(2.5), TypeError, "modes: expected a whole number, not float"),
    (lambda: _result().transmission(n_core=1.44), ValueError, "core index 1.44 must exceed"),
    (lambda: _result().transmission(wavelength=0), ValueError, "wavelength: 0 is out of range"),
    (lambda: _result().transmission(x0=3), TypeError, "'x0' is not a parameter"),
    (lambda: _result().transmission(engine="slow"), ValueError, "engine: 'slow' is not an engine"),
    (lambda: taper.transmission_trace(points=1), ValueError,
     "points: 1 is not a whole number from 2 to 1000000"),
    (lambda: taper.transmission_trace(points=0), ValueError, "points: 0 is not a whole number from 2 to"),
    (lambda: taper.transmission_trace(points=np.bool_(True)), TypeError, "points: expected a whole number"),
    (lambda: taper.transmission_trace(points="9"), TypeError, "points: expected a whole number"),
    (lambda: taper.transmission_trace(points=2**40), ValueError, "points: 1099511627776 is not a whole number"),
    (lambda: taper.transmission_trace(modes=30), ValueError, "modes: 30 is not a whole number"),
    (lambda: taper.transmission_trace(laserpower=2000), ValueError, "laserpower: 2000 is out of range"),
    (lambda: taper.transmission_trace(hot_zone=PROGRAM, L1=0.1), ValueError, "leave out L1"),
    (lambda: _result().spectrum([1.55], dispersion="glass"), ValueError,
     "dispersion: 'glass' is not a dispersion; allowed: none, silica"),
    (lambda: _result().spectrum([1.55, float("nan")]), ValueError,
     r"wavelengths\[1\]: nan is not a number"),
    (lambda: _result().spectrum([1.55, -1]), ValueError, r"wavelengths\[1\]: -1 is out of range"),
    (lambda: _result().spectrum([]), ValueError, "wavelengths: expected at least one wavelength"),
    (lambda: _result().spectrum(np.full(10001, 1.55)), ValueError,
     "wavelengths: 10001 wavelengths; at most 10000"),
    (lambda: _result().spectrum([[1.3, 1.55]]), ValueError, "wavelengths: expected a 1-D sequence"),
    (lambda: _result().spectrum([1.55, 5.0], dispersion="silica", n_outside=1.33), ValueError,
     "spectrum at 5 um: silica's Sellmeier law holds"),
    (lambda: taper.spectrum([1], [1.55]), TypeError, "source: expected a Result or a dict"),
    (lambda: taper.sweep({"L0": [5, 6]}, hot_zone=PROGRAM), ValueError,
     "hot_zone replaces the polynomial L0 to L5; leave out L0"),
    (lambda: taper.sweep({"x0": [5, 6]}, hot_zone=PROGRAM, L2=1), ValueError, "leave out L2"),
    (lambda: taper.sweep({"x0": [5, 6]}, n_outside=1.33), ValueError,
     "n_outside: the optics keywords go with transmission=True"),
    (lambda: taper.sweep({"x0": [5, 6]}, transmission=True, modes=0), ValueError, "modes: 0"),
    (lambda: taper.sweep({"x0": [5, 6]}, modes=3), ValueError, "modes: .* give transmission=True"),
    (lambda: taper.sweep({"x0": [5, 6]}, transmission="yes"), TypeError,
     "transmission: expected True or False, not str"),
    (lambda: taper.sweep({"x0": [5, 6]}, transmission=float("nan")), TypeError,
     "transmission: expected True or False, not float"),
    (lambda: _result().transmission(resolution_error="no"), TypeError,
     "resolution_error: expected True or False, not str"),
    (lambda: taper.sweep({"r0": [20, 62.5]}, transmission=True, core_radius=30), ValueError,
     "core radius"),
])
def test_bad_values_are_refused_naming_them(call, error, words):
    with pytest.raises(error, match=words):
        call()


def test_vector_model_equals_taper_sim_and_bad_model_is_refused(taper_sim, tmp_path):
    table = tmp_path / "v.csv"
    done = taper_sim.run("--json", "--transmission", str(table), "--coupled-model", "vector",
                         *taper_sim.options(QUICK))
    expected = json.loads(done.stdout)["transmission"]
    assert expected["model"] == "vector"
    r = taper.simulate(**QUICK)
    got = r.transmission(model="vector")
    pd.testing.assert_frame_equal(got, _csv(table.read_text()), check_exact=True)
    assert got.attrs == expected
    assert r.transmission().attrs["model"] == "vector"
    assert r.transmission(model="scalar").attrs["model"] == "scalar"
    with pytest.raises(ValueError, match="model: 'exact' is not a mode model; allowed: vector, scalar"):
        r.transmission(model="exact")
