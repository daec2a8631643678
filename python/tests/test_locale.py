"""The module's texts are the same under a decimal-comma locale as in C."""

import locale
import os
import subprocess
import sys

import pytest

COMMA_LOCALE = "de_DE.UTF-8"

# Calls whose messages carry numbers formatted by the core, in a child
# interpreter that takes its whole locale from the environment.
PROBE = r"""
import locale, numpy as np, taper
locale.setlocale(locale.LC_ALL, "")
z = np.linspace(0, 9000, 20)
r = np.full(20, 40.5)
calls = [
    lambda: taper.fit(["L0"], z, r, bounds={"L0": (5.5, 0.25)}),
    lambda: taper.fit(["L0"], z, r, bounds={"L0": (11.5, 20.5)}, L0=10.25),
    lambda: taper.modes([10.5], r0=62.5, n_core=1.25, n_cladding=1.35),
    lambda: taper.simulate(x0=1000.5),
    lambda: taper.design("waist=130.5,length=5,angle=5", segments=200, steps=200),
]
for call in calls:
    try:
        call()
        print("no error")
    except (ValueError, RuntimeError) as e:
        print(type(e).__name__, e)
print(locale.localeconv()["decimal_point"])
"""


def _probe(lc_all):
    env = dict(os.environ, LC_ALL=lc_all)
    return subprocess.run([sys.executable, "-c", PROBE], env=env, capture_output=True,
                          text=True, check=True).stdout.splitlines()


def test_messages_do_not_follow_the_locale():
    try:
        locale.setlocale(locale.LC_NUMERIC, COMMA_LOCALE)
    except locale.Error:
        pytest.fail(f"the locale {COMMA_LOCALE} is not installed: install the Debian package "
                    "locales-all (scripts/install-deps does)")
    finally:
        locale.setlocale(locale.LC_NUMERIC, "C")
    c, comma = _probe("C"), _probe(COMMA_LOCALE)
    assert comma[-1] == ","  # the child really ran with a decimal comma
    assert c[-1] == "."
    assert comma[:-1] == c[:-1]
    assert all(line != "no error" for line in c[:-1]), c
