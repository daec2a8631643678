#!/usr/bin/python3
"""Plots the default taper: the mirrored outline and the temperature of the
last heating pass along the fibre.

    PYTHONPATH=build/release/python /usr/bin/python3 examples/plot_profile.py [out.png] [NAME=VALUE ...]

Parameters as in taper-sim (form units), e.g. laserpower=4 x0=15.
"""

import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt
import numpy as np

import taper


def main(argv):
    out = "taper_profile.png"
    params = {}
    for arg in argv:
        if "=" in arg:
            name, value = arg.split("=", 1)
            params[name] = float(value)
        else:
            out = arg
    r = taper.simulate(**params)

    # The simulation holds half the taper, from the outer end (z = 0) to the
    # centre; the other half is its mirror image.
    half = r.half_length_um
    z_mm = np.concatenate([r.z_um, 2 * half - r.z_um[::-1]]) / 1000
    radius = np.concatenate([r.radius_um, r.radius_um[::-1]])
    temp_c = np.concatenate([r.temperature_k, r.temperature_k[::-1]]) - 273.15

    fig, (top, bottom) = plt.subplots(2, 1, sharex=True, figsize=(8, 6), constrained_layout=True)
    top.fill_between(z_mm, -radius, radius, color="0.75", edgecolor="k", linewidth=0.8)
    top.set_ylabel("radius [um]")
    top.set_title(f"waist {r.waist_diameter_um:.1f} um, taper length {r.taper_length_um / 1000:.2f} mm, "
                  f"steepest {r.steepest_angle_mrad:.2f} mrad")
    bottom.plot(z_mm, temp_c, color="tab:red")
    bottom.set_ylabel("temperature [C]")
    bottom.set_xlabel("z [mm]")
    fig.savefig(out, dpi=110)
    print(f"{out}: peak {r.peak_temp_k - 273.15:.0f} C, {r.passes} passes")


if __name__ == "__main__":
    main(sys.argv[1:])
