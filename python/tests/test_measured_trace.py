"""A lab's trace from Python: read_trace reads what taper-sim reads (same
rows, the power normalised), beats lists the ridge, and bad files raise
ValueError naming the line."""
import json

import numpy as np
import pytest

import taper


def _write(path, text):
    path.write_text(text)
    return path


def test_time_axis_in_volts_reads_as_transmission(tmp_path):
    e = np.arange(400) * 25.0  # um
    t = 0.9 + 0.05 * np.cos(2 * np.pi * (e / 1000) * (2 + 0.1 * e / 1000))
    t[:10] = 1.0  # the first 0.2 mm: the level before the beats
    rows = "".join(f"{x / 50!r},{3.1 * y!r}\n" for x, y in zip(e, t))
    trace = taper.read_trace(_write(tmp_path / "lab.csv", "time_s,power\n" + rows), pull_speed=50)
    assert list(trace.columns) == ["elongation_um", "transmission"]
    np.testing.assert_allclose(trace.elongation_um, e, rtol=1e-12, atol=1e-9)
    np.testing.assert_allclose(trace.transmission, t, rtol=1e-12)

    ridge = taper.beats(trace)
    assert list(ridge.columns) == ["elongation_um", "frequency_per_mm", "amplitude_db"]
    expected = 2 + 0.2 * ridge.elongation_um / 1000  # the chirp's frequency at each centre
    bin_per_mm = 1000 / (spectrogram_window(len(e)) * 25.0)
    assert np.all(np.abs(ridge.frequency_per_mm - expected)[ridge.elongation_um > 1500] < 0.1 * bin_per_mm)


def spectrogram_window(n):
    window = 8
    while window < 256 and 2 * window <= n // 4:
        window *= 2
    return window


@pytest.mark.parametrize("text, where", [
    ("elongation_um,power\n" + "".join(f"{i},1\n" for i in range(40)) + "39,1\n", ":42: elongation_um"),
    ("time_s,power\n1,1\n", ":1: time_s: a time axis needs the pull speed"),
    ("elongation_um,volts\n", ":1: no column power, transmission or loss_db"),
])
def test_bad_files_name_the_line(tmp_path, text, where):
    with pytest.raises(ValueError, match=where):
        taper.read_trace(_write(tmp_path / "bad.csv", text))


def test_fit_trace_refuses_a_trace_without_beats(tmp_path):
    flat = "elongation_um,transmission\n" + "".join(f"{10 * i},1\n" for i in range(100))
    with pytest.raises(ValueError, match="no beats"):
        taper.fit_trace(["L0"], _write(tmp_path / "flat.csv", flat), segments=100, steps=100)


_SMALL_PULL = {"x0": 9.0, "L0": 3.0, "segments": 100, "steps": 200}
# Rows of the trace: each draw of the three fits below computes them all.
_POINTS = 100


@pytest.fixture(scope="module")
def lab_trace(tmp_path_factory, taper_sim):
    """The small pull's trace as a lab records it: time at 40 um/s, 1.7 V
    before the pull."""
    folder = tmp_path_factory.mktemp("lab")
    simulated = folder / "sim.csv"
    taper_sim.run("--transmission-trace", str(simulated), "--trace-points", str(_POINTS),
                  "--coupled-modes", "2", *taper_sim.options(_SMALL_PULL))
    rows = [line.split(",") for line in simulated.read_text().splitlines()[1:] if line]
    lab = "# volts\ntime_s,power\n" + "".join(f"{float(r[2]) / 40!r},{1.7 * float(r[4])!r}\n" for r in rows)
    return _write(folder / "lab.csv", lab)


def test_fit_trace_is_taper_sims_fit(lab_trace, taper_sim):
    start = dict(_SMALL_PULL, x0=8.7)
    cli = json.loads(taper_sim.run("--fit", "x0", "--to-trace", str(lab_trace), "--pull-speed", "40",
                                   "--trace-points", str(_POINTS), "--coupled-modes", "2", "--json",
                                   *taper_sim.options(start)).stdout)["fit"]
    assert cli["target"] == "trace" and cli["converged"]
    from_path = taper.fit_trace("x0", lab_trace, pull_speed=40, points=_POINTS, modes=2, **start)
    from_frame = taper.fit_trace("x0", taper.read_trace(lab_trace, pull_speed=40), points=_POINTS, modes=2,
                                 **start)
    for fitted in (from_path, from_frame):
        assert fitted.fit.converged
        assert fitted.fit.values["x0"] == pytest.approx(cli["values"]["x0"], rel=1e-9)
        assert fitted.waist_um == pytest.approx(cli["waist_radius_um"], rel=1e-9)
        assert fitted.waist_error_um == pytest.approx(cli["waist_error_um"], rel=1e-6)
    assert abs(from_path.fit.values["x0"] - 9) < 0.02 * 9
