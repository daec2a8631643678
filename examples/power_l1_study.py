#!/usr/bin/python3
"""A laser power x L1 study on a Dask cluster, plotted as a map of the waist
diameter.

    PYTHONPATH=build/release/python /usr/bin/python3 examples/power_l1_study.py [out.png] [SCHEDULER]

Without a scheduler address (argument such as tcp://host:8786, or the
environment variable TAPER_SCHEDULER) it starts a local cluster of two worker
processes. Every worker needs the taper package on its PYTHONPATH.
"""

import os
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt
import numpy as np
from distributed import Client, LocalCluster

import taper

POWERS_W = np.round(np.arange(2.0, 6.01, 0.25), 2)
L1S = np.round(np.arange(-0.5, 0.51, 0.0625), 4)
FIXED = {"segments": 1000, "steps": 500, "x0": 15}


def study(client):
    return taper.sweep({"laserpower": POWERS_W, "L1": L1S}, client=client, **FIXED)


def main(argv):
    out = next((a for a in argv if a.endswith(".png")), "power_l1_waist.png")
    address = next((a for a in argv if not a.endswith(".png")), os.environ.get("TAPER_SCHEDULER"))
    if address:
        with Client(address) as client:
            frame = study(client)
    else:
        with LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                          dashboard_address=None) as cluster, Client(cluster) as client:
            frame = study(client)

    # Rows come in point order, laser power slowest.
    shape = (len(POWERS_W), len(L1S))
    waist = frame["waist_diameter_um"].to_numpy().reshape(shape)
    peak_c = frame["peak_temp_k"].to_numpy().reshape(shape) - 273.15
    fig, axes = plt.subplots(1, 2, sharey=True, figsize=(11, 4.5), constrained_layout=True)
    for ax, values, label, cmap in ((axes[0], waist, "waist diameter [um]", "viridis"),
                                    (axes[1], peak_c, "peak temperature [C]", "inferno")):
        mesh = ax.pcolormesh(L1S, POWERS_W, values, shading="nearest", cmap=cmap)
        levels = ax.contour(L1S, POWERS_W, values, colors="w", linewidths=0.7)
        ax.clabel(levels, fmt="%.0f", fontsize=8)
        fig.colorbar(mesh, ax=ax, label=label)
        ax.set_xlabel("L1 (heat zone growth per extrusion)")
    axes[0].set_ylabel("laser power [W]")
    fig.suptitle(f"x0 = {FIXED['x0']} mm, L0 = 10 mm, {len(frame)} simulations: the heat-zone "
                 "law sets the waist, the power the temperature")
    fig.savefig(out, dpi=110)
    print(f"{out}: waist {waist.min():.1f} to {waist.max():.1f} um")


if __name__ == "__main__":
    main(sys.argv[1:])
