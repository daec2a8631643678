"""The tolerance study from Python: the same samples as taper-sim's on one
thread and on all (on a Dask cluster: test_cluster.py), and a summary that
NumPy and pandas compute alike."""

import io

import numpy as np
import pandas as pd
import pytest

import taper

SMALL = {"segments": 300, "steps": 300}
SPREADS = {"L0": 0.05, "laserpower": "2%", "w0": "1%"}


def test_same_samples_as_taper_sim_on_one_thread_and_all(taper_sim):
    one, summary = taper.tolerance(SPREADS, samples=24, seed=5, threads=1, **SMALL)
    every, again = taper.tolerance(SPREADS, samples=24, seed=5, **SMALL)
    pd.testing.assert_frame_equal(one, every, check_exact=True)
    assert str(summary) == str(again)  # NaN != NaN in a plain comparison
    csv = taper_sim.run("--tolerance", "L0=0.05,laserpower=2%,w0=1%", "--samples", "24", "--seed", "5",
                        "--tolerance-samples", "-", *taper_sim.options(SMALL)).stdout
    cli = pd.read_csv(io.StringIO(csv))
    pd.testing.assert_frame_equal(one, cli, check_exact=False, rtol=1e-15)
    other, _ = taper.tolerance(SPREADS, samples=24, seed=6, **SMALL)
    assert not np.allclose(other.L0, one.L0)


def test_summary_agrees_with_numpy_and_pandas():
    frame, summary = taper.tolerance({"L0": "1%", "laserpower": 0.05}, samples=60, seed=2, **SMALL)
    for column in ("waist_diameter_um", "peak_temp_k", "worst_adiabaticity_ratio"):
        values = frame[column]
        s = summary[column]
        assert s["finite"] == 60
        assert s["mean"] == pytest.approx(values.mean(), rel=1e-12)
        assert s["sd"] == pytest.approx(values.std(ddof=1), rel=1e-9)
        for p in (5, 50, 95):
            assert s[f"p{p}"] == pytest.approx(np.percentile(values, p), rel=1e-12)
        for name in ("L0", "laserpower"):
            rho = frame[name].corr(values, method="spearman")
            assert s["rank_correlation"][name] == pytest.approx(rho, abs=1e-12)
    # The shape follows L0, the temperature both.
    assert summary["waist_diameter_um"]["moved_most_by"] == "L0"
    assert "transmission" not in summary and "transmission" not in frame


@pytest.mark.parametrize("spreads, keywords, error, match", [
    ({"power": 1}, {}, ValueError, "'power' is not a parameter"),
    ({"laserpower": "40%"}, {}, ValueError, "leaves the range"),
    ({"steps": 1}, {}, ValueError, "numerics"),
    ({"L0": True}, {}, TypeError, "a number or a percentage"),
    ({}, {}, ValueError, "expected a dict"),
    ({"L0": 0.1}, {"samples": 1}, ValueError, "samples"),
    ({"L0": 0.1}, {"seed": -1}, ValueError, "seed"),
    ({"L0": 0.1}, {"seed": 1.5}, TypeError, "seed"),
    ({"L0": 0.1}, {"modes": 3}, ValueError, "transmission=True"),
])
def test_refusals(spreads, keywords, error, match):
    with pytest.raises(error, match=match):
        taper.tolerance(spreads, **keywords, **SMALL)

