"""Modes, adiabaticity, calibration fits and designs from Python: anchors
and closed forms for the modes, the criterion's table against the modes
solved directly, a fit recovering the parameters that made its target, and
a design that draws the waist it was asked for."""

import json
import math
import pickle

import numpy as np
import pytest

import taper

WAVELENGTH_UM = 1.55


def test_modes_anchor_cutoff_and_beat_length():
    # Standard fiber in air (the defaults) with r0 = 62.5 um: the untapered
    # fiber's LP01 is 1.447314 (anchored in the optics library's tests), the
    # vector HE11 lies within the weak-guidance error of it, about
    # (n_core - n_cladding)^2 ~ 3e-5.
    scalar = taper.modes([62.5, 20.0, 0.5], r0=62.5, model="scalar")
    vector = taper.modes([62.5, 20.0, 0.5], r0=62.5)
    assert list(scalar.columns) == ["radius_um", "n_eff_1", "n_eff_2", "beat_length_um"]
    assert scalar.n_eff_1[0] == pytest.approx(1.447314, abs=5e-7)
    assert vector.n_eff_1[0] == pytest.approx(1.447314, abs=1e-4)
    for modes in (scalar, vector):
        # Guided modes lie between the outside and the core index.
        assert np.all((modes.n_eff_1 > 1.0) & (modes.n_eff_1 < 1.4504))
        guided = modes.n_eff_2.notna()
        np.testing.assert_allclose(modes.beat_length_um[guided],
                                   WAVELENGTH_UM / (modes.n_eff_1 - modes.n_eff_2)[guided],
                                   rtol=1e-12)
        # A 0.5 um rod in air (its core 0.03 um, negligible): V = k r
        # sqrt(1.4447^2 - 1) = 2.11, below the cutoff of LP02 and HE12 near
        # V = 3.83 (the first zero of J1); at 20 um V = 84.5.
        assert math.isnan(modes.n_eff_2[2]) and math.isnan(modes.beat_length_um[2])
        assert not math.isnan(modes.n_eff_2[1])


@pytest.mark.parametrize(
    "call,words",
    [
        (lambda: taper.modes([10], model="hybrid"), "model: 'hybrid' is not a mode model"),
        (lambda: taper.modes([10, -1]), r"radii\[1\]: -1 is not a positive radius"),
        (lambda: taper.modes([10], n_core=1.44), "core index 1.44 must exceed"),
        (lambda: taper.modes([10], wavelength=0), "wavelength: 0 is out of range"),
        (lambda: taper.modes([10], r0=3.5), "core radius"),
    ],
)
def test_modes_refuse_bad_input(call, words):
    with pytest.raises(ValueError, match=words):
        call()


def test_adiabaticity_table_against_the_profile_and_the_modes():
    result = taper.simulate(segments=400, steps=300, x0=20, L1=0.2)
    table = result.adiabaticity(factor=0.5)
    n = len(result.radius_um)
    assert len(table) == n - 1 and list(table.segment) == list(range(1, n))
    # The raw slope by hand from the profile arrays.
    r, length = result.radius_um, result.length_um
    np.testing.assert_allclose(table.slope_mrad, 1000 * (r[:-1] - r[1:]) / length[1:],
                               rtol=1e-12, atol=1e-12)
    # The limit 1000 r (n1 - n2) / lambda, with the modes solved directly
    # at a few segments (the criterion interpolates a table to 1e-9).
    rows = table.iloc[:: max(1, n // 7)]
    modes = taper.modes(rows.radius_um.to_numpy(), r0=result.parameters["r0"])
    limit = 1000 * modes.radius_um * (modes.n_eff_1 - modes.n_eff_2) / WAVELENGTH_UM
    np.testing.assert_allclose(rows.limit_mrad, limit, rtol=1e-6)
    np.testing.assert_allclose(table.ratio, table.angle_mrad.abs() / table.limit_mrad, rtol=1e-12)
    summary = table.attrs
    worst = table.ratio.idxmax()
    assert summary["worst_ratio"] == table.ratio[worst]
    assert summary["radius_um"] == table.radius_um[worst]
    assert summary["max_local_angle_mrad"] == table.angle_mrad.abs().max()
    assert summary["factor"] == 0.5
    assert summary["adiabatic"] == (summary["worst_ratio"] < 0.5)
    with pytest.raises(ValueError, match="factor"):
        result.adiabaticity(factor=-1)


def _target_from(result, step=3):
    # Segment midpoints measured from the taper centre, as a target names them.
    half = result.z_um[-1] + result.length_um[-1]
    z = half - (result.z_um + result.length_um / 2)
    keep = z <= 12000
    # Outside the heat zone the stretch's rounding leaves radii a few ulp
    # above r0, which a target (like a target file) may not hold.
    radius = np.minimum(result.radius_um, result.parameters["r0"])
    return z[keep][::step], radius[keep][::step]


def test_fit_recovers_the_heat_zone_and_extrusion_that_made_a_profile():
    truth = {"L0": 8.0, "L1": 0.3, "x0": 12.0}
    z, radius = _target_from(taper.simulate(**truth))
    # Mirrored points count as the same half profile.
    z[::2] = -z[::2]
    fit = taper.fit(["L0", "L1", "x0"], z, radius)
    assert fit.converged, fit.message
    assert fit.undetermined == [] and fit.fitted == ["L0", "L1", "x0"]
    assert fit.points_above_r0 == 0
    for name, value in truth.items():
        assert fit.values[name] == pytest.approx(value, rel=0.01), name
        assert fit.rounded[name] == round(fit.values[name], 2)
    assert fit.rms_um < 0.05 <= fit.largest_um + 0.05
    assert fit.simulations > 20
    assert fit.best.waist_diameter_um == pytest.approx(
        taper.simulate(**fit.values).waist_diameter_um, rel=1e-12)
    with pytest.raises(ValueError, match="only 2 points"):
        taper.fit(["L0"], [0, 1], [5, 6])
    with pytest.raises(ValueError, match=r"target_radius_um\[1\]: radius 70 um is more than 2 % above"):
        taper.fit(["L0"], [0, 1, 2], [5, 70, 6])
    with pytest.raises(ValueError, match=r"target_z_um\[2\]: z 1e\+308 um is farther"):
        taper.fit(["L0"], [0, 1, 1e308], [5, 6, 7])
    with pytest.raises(ValueError, match="segments"):
        taper.fit(["segments"], z, radius)
    with pytest.raises(TypeError, match=r"bounds: 'L0': expected \(lower, upper\)"):
        taper.fit(["L0"], z, radius, bounds={"L0": "wide"})
    with pytest.raises(ValueError, match="bounds: 'L1' is not among the fitted parameters"):
        taper.fit(["L0"], z, radius, bounds={"L1": (0, 1)})


def test_fit_keeps_radii_a_little_above_r0_and_counts_them():
    # A gauge's noise on the untapered fiber: 63.05 um at r0 = 63.
    fit = taper.fit(["L0"], [0, 5000, 9000, 12000], [40, 55, 63.05, 63.02], segments=100,
                    steps=100, starts=1, jobs=1, max_evaluations=5)
    assert fit.points_above_r0 == 2
    with pytest.raises(ValueError, match="64.3 um is more than 2 % above the fiber radius r0 = 63"):
        taper.fit(["L0"], [0, 5000, 9000], [40, 55, 64.3])


def test_design_draws_the_waist_it_was_asked_for():
    design = taper.design("waist=20,length=5,angle=10", starts=2)
    assert design.target_waist_um == 20
    assert design.fitted_waist_um == pytest.approx(20, rel=0.03)
    assert design.target_z_um[0] == 0 and design.target_radius_um[0] == pytest.approx(10)
    drawn = taper.simulate(**design.fit.values)
    assert drawn.waist_diameter_um == pytest.approx(design.fitted_waist_um, rel=1e-9)
    with pytest.raises(ValueError, match="design: the waist diameter must be positive"):
        taper.design("waist=0,length=5,angle=3")
    with pytest.raises(TypeError, match="'n_coer' is not a parameter"):
        taper.design("waist=20,length=5,adiabatic=0.5", n_coer=1.46)


# A gentle taper whose target F = 1 reaches once the figure is refined from
# 300 to 1200 segments and steps: the search, the figure and the table
# design as taper-sim makes them, in a second.
TRANSMISSION_DESIGN = "waist=100,length=2,transmission=0.9988,program=table"
COARSE = {"segments": 300, "steps": 300}


def test_design_for_a_transmission_target_matches_taper_sim(taper_sim):
    design = taper.design(TRANSMISSION_DESIGN, **COARSE)
    expected = json.loads(taper_sim.run("--json", "--design", TRANSMISSION_DESIGN,
                                        *taper_sim.options(COARSE)).stdout)
    t = expected["design"]["transmission"]
    assert design.transmission == {"adiabaticity_factor": expected["design"]["adiabaticity_factor"],
                                   "target": t["target"], "reached": t["reached"],
                                   "resolution_error": t["resolution_error"], "segments": t["segments"],
                                   "steps": t["steps"], "factors_tried": t["factors_tried"],
                                   "failed_factor": t["failed_factor"]}
    assert t["segments"] > 300 and t["reached"] - 0.9988 > 10 * t["resolution_error"]
    assert design.fit.values["segments"] == t["segments"]
    # The draw at that resolution with the solved table, as taper-sim's results.
    best = design.fit.best
    for field in ("waist_diameter_um", "taper_length_um", "peak_temp_k"):
        assert getattr(best, field) == expected[field], field
    assert design.fitted_length_um == expected["design"]["fitted_length_um"]
    again = pickle.loads(pickle.dumps(design))
    assert again.transmission == design.transmission
    assert again.fit.best.hot_zone.equals(best.hot_zone)
    redrawn = taper.simulate(hot_zone=best.hot_zone, **{k: v for k, v in design.fit.values.items()
                                                         if not k.startswith("L")})
    assert redrawn.waist_diameter_um == best.waist_diameter_um


def test_design_without_a_transmission_target_has_none():
    design = taper.design("waist=100,length=2,adiabatic=0.5,program=table", **COARSE)
    assert design.transmission is None
    assert design.fit.best.hot_zone is not None, "program=table solves a heat program"
    assert design.fit.fitted == ["x0"]
    with pytest.raises(ValueError, match="the transmission is a fraction below 1 \\(0.999 for 99.9 %\\)"):
        taper.design("waist=20,length=5,transmission=99.9")
    with pytest.raises(ValueError, match="modes: 0 is not"):
        taper.design(TRANSMISSION_DESIGN, modes=0, **COARSE)


# What taper-sim refuses in --peak-temp, --jobs and --max-evaluations, and
# what Python alone takes (starts, seed, bounds, a sweep's threads), is
# refused with ValueError naming the option, before anything runs.
@pytest.mark.parametrize("call, message", [
    (lambda f: f(peak_temp_c=-500), r"peak_temp_c: -500 is not a temperature in degrees C above"),
    (lambda f: f(peak_temp_c=math.nan), r"peak_temp_c: nan is not a temperature"),
    (lambda f: f(bounds={"L0": (math.nan, 20)}), r"bounds: 'L0': nan is not a bound"),
    (lambda f: f(bounds={"L0": (5, math.nan)}), r"bounds: 'L0': nan is not a bound"),
    (lambda f: f(jobs=0), r"jobs: 0 is not a whole number from 1 to 1024"),
    (lambda f: f(jobs=1025), r"jobs: 1025 is not a whole number from 1 to 1024"),
    (lambda f: f(max_evaluations=10001), r"max_evaluations: 10001 is not a whole number from 1"),
    (lambda f: f(starts=0), r"starts: 0 is not a whole number from 1"),
    (lambda f: f(seed=-1), r"seed: -1 is not a whole number from 0 to 18446744073709551615"),
    (lambda f: f(seed=2**64), r"seed: 18446744073709551616 is not a whole number"),
    (lambda f: taper.design("waist=20,length=5,angle=10", jobs=0), r"jobs: 0 is not"),
    (lambda f: taper.sweep({"x0": [5, 6]}, threads=0), r"threads: 0 is not a whole number"),
])
def test_run_options_are_refused_as_taper_sim_refuses_them(call, message):
    z = np.linspace(0, 9000, 10)
    with pytest.raises(ValueError, match=message):
        call(lambda **kw: taper.fit(["L0"], z, np.full(10, 40.0), segments=200, **kw))


def test_fit_defaults_are_the_cores():
    import inspect

    # The keywords both calls take; the library's other defaults (the budget
    # per fitted parameter) are not keywords.
    defaults = taper._taper.fit_defaults()
    keywords = {"starts", "jobs", "seed", "max_evaluations"}
    for function in (taper.fit, taper.design):
        signature = inspect.signature(function).parameters
        assert {name: signature[name].default for name in keywords} == {
            name: defaults[name] for name in keywords}


def _same_answer(a, b):
    """Every property of two bound results (Fit, Design, Result) equal, arrays by value."""
    names = [n for n in dir(type(a)) if isinstance(getattr(type(a), n), property)]
    assert names
    for name in names:
        x, y = getattr(a, name), getattr(b, name)
        if isinstance(x, (taper.Fit, taper.Result)):
            _same_answer(x, y)
        elif isinstance(x, np.ndarray):
            np.testing.assert_array_equal(x, y)
        else:
            assert x == y, name


def test_fit_and_design_pickle():
    import pickle

    fit = taper.fit(["L0", "L1"], [0, 5000, 9000, 12000], [40, 55, 63.05, 63.02], segments=100,
                    steps=100, starts=1, jobs=1, max_evaluations=5, bounds={"L1": (0, 1)})
    design = taper.design("waist=20,length=5,angle=10", segments=200, steps=200, starts=1,
                          max_evaluations=5)
    for answer in (fit, design):
        back = pickle.loads(pickle.dumps(answer))
        assert type(back) is type(answer)
        _same_answer(back, answer)
