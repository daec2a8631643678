"""A sweep on a Dask cluster of two worker processes gives the local sweep's
rows, in the same order; results travel between processes by pickle."""

import pandas as pd
import pytest

import taper

distributed = pytest.importorskip("distributed")


@pytest.fixture(scope="module")
def client():
    cluster = distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                                       dashboard_address=None)
    with cluster, distributed.Client(cluster) as c:
        yield c


def test_cluster_sweep_equals_local_sweep(client):
    grid = {"x0": [6, 9, 12], "laserpower": [2.5, 3.5], "L2": [0, -1]}
    fixed = {"segments": 300, "steps": 200}
    local = taper.sweep(grid, progress=False, **fixed)
    for batch_size in (None, 5):  # several points per batch, the last one short
        remote = taper.sweep(grid, client=client, progress=False, batch_size=batch_size, **fixed)
        pd.testing.assert_frame_equal(remote, local, check_exact=True)


def test_cluster_sweep_with_transmission_and_heat_program(client):
    # The heat program and the transmission's modes and optics travel with
    # each batch to the workers.
    grid = {"x0": [8, 12], "laserpower": [3, 3.5]}
    keywords = {"segments": 300, "steps": 300, "transmission": True, "modes": 3, "n_outside": 1.33,
                "hot_zone": pd.DataFrame({"x_um": [0.0, 9000.0], "hot_zone_um": [8000.0, 14000.0]})}
    local = taper.sweep(grid, progress=False, **keywords)
    remote = taper.sweep(grid, client=client, progress=False, batch_size=3, **keywords)
    pd.testing.assert_frame_equal(remote, local, check_exact=True)
    assert local.transmission.between(0.5, 1).all()


def test_result_comes_back_from_a_worker(client):
    local = taper.simulate(laserpower=3.5, segments=400, steps=300)
    remote = client.submit(taper.simulate, laserpower=3.5, segments=400, steps=300).result()
    assert isinstance(remote, taper.Result)
    assert {k: v for k, v in remote.figures().items() if k != "elapsed_s"} == \
        {k: v for k, v in local.figures().items() if k != "elapsed_s"}
    assert (remote.radius_um == local.radius_um).all()


def test_cluster_tolerance_equals_local_tolerance(client):
    # A tolerance study's samples depend on the seed and their index alone:
    # batches on worker processes give the local pool's samples in order.
    spreads = {"L0": 0.05, "laserpower": "2%", "w0": "1%"}
    small = {"segments": 300, "steps": 300, "transmission": True, "modes": 2}
    local, summary = taper.tolerance(spreads, samples=20, seed=8, **small)
    for batch_size in (None, 7):  # the last batch short
        remote, remote_summary = taper.tolerance(spreads, samples=20, seed=8, client=client,
                                                 batch_size=batch_size, **small)
        pd.testing.assert_frame_equal(remote, local, check_exact=True)
        assert str(remote_summary) == str(summary)
    assert local.transmission.between(0.5, 1).all()
