"""Optical fiber tapers drawn with a CO2 laser: the Taper calculator's
simulation core from Python.

Parameters are given in the desktop program's form units, under the names
and within the ranges that ``taper-sim`` uses (``taper.parameters()`` lists
them). A value that is out of range or not a whole number where one is needed
raises ValueError naming the parameter and its range; nothing is clamped or
rounded.

    >>> import taper
    >>> r = taper.simulate(laserpower=4, x0=15)
    >>> r.waist_diameter_um, r.radius_um[-1]
    >>> df = taper.sweep({"laserpower": [2, 3, 4], "L1": [0, 0.1]})

A draw releases the GIL, so Python threads run draws in parallel; ``sweep``
does so on every core, or on a Dask cluster when given a
``dask.distributed.Client``.

The fiber's optics (``taper.optics_parameters()``: core_radius, n_core,
n_cladding, n_outside, wavelength) go to the mode solver:

    >>> taper.modes([62.5, 20, 5], r0=62.5, model="scalar")
    >>> r.adiabaticity(factor=1)           # per-segment table, summary in .attrs
    >>> taper.fit(["L0", "L1"], z, radius)  # calibration against a measured profile
    >>> taper.design("waist=20,length=10,adiabatic=0.5")

The transmission of the drawn taper, from the scalar coupled local-mode
equations (taper-sim's --transmission and --transmission-trace):

    >>> r.transmission(modes=5)            # powers along z; figure in .attrs
    >>> r.spectrum(np.linspace(1.3, 1.6, 31), dispersion="silica")
    >>> taper.transmission_trace(points=100, x0=15)

These long calls release the GIL too.
"""

import concurrent.futures
import inspect
import itertools
import os
import sys
import warnings

import numpy as np

from . import _taper

__all__ = ["Design", "Fit", "Result", "TraceFit", "beats", "defaults", "design", "fit", "fit_trace",
           "modes", "optics_defaults", "optics_parameters", "parameters", "read_trace", "result_fields",
           "simulate", "spectrum", "sweep", "tolerance", "transmission_of", "transmission_trace"]

_ENGINES = tuple(_taper.engine_words())
_FIT = _taper.fit_defaults()  # the fit's keywords with the library's defaults (FitOptions)
_PARAMETERS = tuple(_taper.parameter_table())
_OPTICS = tuple(_taper.optics_table())
_NAMES = tuple(p["name"] for p in _PARAMETERS)
_OPTICS_NAMES = tuple(p["name"] for p in _OPTICS)
_FIELDS = tuple(_taper.result_fields())
_SWEEP_FIELDS = tuple(f["name"] for f in _FIELDS if f["in_sweep"])
_HOT_ZONE_COLUMNS = ("x_um", "hot_zone_um")  # a heat program's columns, as in --recipe's CSV
_TRANSMISSION_COLUMN = "transmission"  # a sweep's column, as taper-sim --sweep names it
_DEFAULT_MODES = _taper.default_modes  # the core's coupled modes, as taper-sim's --coupled-modes
_DEFAULT_MODEL = _taper.default_model  # their model, "vector", as taper-sim's --coupled-model
_DEFAULT_TRACE_POINTS = _taper.default_trace_points  # as taper-sim's --trace-points


def parameters():
    """The parameter table as a pandas DataFrame indexed by name: unit,
    minimum, maximum, default, decimals, step, integer, description (form
    units, table order)."""
    import pandas as pd

    return pd.DataFrame(_PARAMETERS).set_index("name")


def defaults():
    """Every parameter's default, name -> value in form units."""
    return {p["name"]: p["default"] for p in _PARAMETERS}


def optics_parameters():
    """The fiber's optics parameters (the keywords of ``modes``,
    ``Result.adiabaticity`` and ``design``) as a DataFrame like
    ``parameters()``: a standard single-mode fiber at 1550 nm by default."""
    import pandas as pd

    return pd.DataFrame(_OPTICS).set_index("name")


def optics_defaults():
    """Every optics parameter's default, keyword -> value."""
    return {p["name"]: p["default"] for p in _OPTICS}


def result_fields():
    """The scalar results of a draw: a list of dicts with name (ending in
    its unit), integer and in_sweep (a column of ``sweep``)."""
    return [dict(f) for f in _FIELDS]


Result = _taper.Result
Result.__module__ = __name__
Result.__doc__ = """One complete draw.

    ``parameters``: every parameter in form units. Scalars, as taper-sim's
    --json names them: ``passes``, ``half_length_um``, ``fiber_length_um``,
    ``taper_length_um``, ``waist_diameter_um``, ``min_radius_um``,
    ``steepest_angle_mrad``, ``peak_temp_k``, ``peak_viscosity_pa_s``,
    ``elapsed_s``. ``warnings``: taper-sim's warnings about the peak
    temperature (the glass never softens, or it evaporates), a list of str,
    empty when none. The half
    profile as NumPy arrays, segment 0 (the outer end) to the taper centre:
    ``z_um`` (where the segment starts, from the outer end), ``radius_um``,
    ``length_um``, ``temperature_k``. ``hot_zone``: the heat program a draw
    with ``simulate(hot_zone=...)`` ran with (DataFrame x_um, hot_zone_um),
    None for the polynomial. Read-only; pickles (Dask ships it between
    processes), its heat program with it.
    """


def _figures(self):
    """The scalar results, name -> value."""
    return {f["name"]: getattr(self, f["name"]) for f in _FIELDS}


def _adiabaticity(self, factor=1, model="vector", **optics):
    """The length-scale adiabaticity criterion along the profile: the
    local half angle, smoothed over half a beat length each side, against
    the limit r (n_eff_1 - n_eff_2) / wavelength of the fundamental and
    the next mode of its symmetry (``model`` "vector": HE11/HE12,
    "scalar": LP01/LP02); ``optics``: keywords of
    ``optics_parameters()``, the fiber's core scaling with r / r0.

    Returns a DataFrame with one row per segment 1 .. n-1: segment,
    z_um (its centre from the outer end), radius_um, slope_mrad (raw),
    angle_mrad (smoothed), limit_mrad, ratio (|angle| / limit). Its
    ``attrs`` hold the summary: worst_ratio, z_um and radius_um where it
    is worst, max_local_angle_mrad, factor and adiabatic (worst_ratio
    below factor)."""
    import pandas as pd

    out = _taper.adiabaticity(self.radius_um, self.length_um, float(self.parameters["r0"]),
                              model, factor, optics)
    frame = pd.DataFrame(out["table"])
    frame.attrs.update(out["summary"])
    return frame


def _result_repr(self):
    figures = ", ".join(f"{name}={value!r}" for name, value in self.figures().items())
    return f"taper.Result({figures})"


def _result_hot_zone(self):
    """The heat program the draw ran with as a DataFrame x_um, hot_zone_um,
    or None when it ran with the polynomial L0 .. L5."""
    import pandas as pd

    rows = self._hot_zone_rows
    return None if rows is None else pd.DataFrame(rows, columns=list(_HOT_ZONE_COLUMNS))


def _transmission(self, modes=_DEFAULT_MODES, *, model=_DEFAULT_MODEL, resolution_error=True, engine="fast",
                  **optics):
    """The power the taper passes, along the whole taper (the half profile
    and its mirror image, the radius linear between segment centres): light
    enters in the fundamental mode and the coupled local-mode equations
    carry it to the far end; a mode cut off somewhere radiates there.
    ``model`` "vector" (the default) couples the exact modes of HE11's
    azimuthal order, HE1m and EH1m by effective index, HE11 first (N =
    ``modes``, 1 to 20), "scalar" LP01 .. LP0N (taper-sim's
    --coupled-model). ``optics``: keywords of ``optics_parameters()``.

    Returns a DataFrame with one row per node, input end first: z_um,
    radius_um, power_1 .. power_N (1 entered), the columns and values of
    taper-sim's --transmission CSV. Its ``attrs`` are taper-sim's --json
    "transmission": model, modes, fundamental (the power left in the
    fundamental mode at the far end), loss_db, powers (each mode's at the far end) and, with
    ``resolution_error``, resolution_error (estimated from the same draw
    at twice the segments and steps, or at half of both where either would
    pass the table's limit, drawn with ``engine`` and the draw's heat
    program), resolution_estimate (how: a grid convergence index, the
    first-order Richardson estimate times 1.25) and resolution_compared
    (that draw's segments and steps). A RuntimeWarning says when that error is above 0.1 %, as
    taper-sim warns. The GIL is released; Ctrl-C stops the comparison draw."""
    import pandas as pd

    out = _taper.transmission(self, modes, model, _check_flag("resolution_error", resolution_error),
                              engine, optics)
    frame = pd.DataFrame(out["table"])
    frame.attrs.update(out["attrs"])
    if out["warning"]:
        warnings.warn(out["warning"], RuntimeWarning, stacklevel=2)
    return frame


def _spectrum(self, wavelengths, dispersion="none", modes=_DEFAULT_MODES, *, model=_DEFAULT_MODEL, **optics):
    """The transmission of this taper at each of ``wavelengths`` (um, a
    sequence or array): a DataFrame wavelength_um, transmission (the power
    left in the fundamental mode), loss_db. ``dispersion``: "none" keeps every index as
    given; "silica" moves them with fused silica's Sellmeier law, as
    taper-sim does, from the indices given at the stated ``wavelength``
    (0.21 to 3.71 um). ``modes``, ``model`` and ``optics`` as in
    ``transmission``; no resolution error. Every wavelength is checked first;
    the GIL is released and Ctrl-C stops it between wavelengths."""
    import pandas as pd

    return pd.DataFrame(_taper.spectrum(self, wavelengths, dispersion, modes, model, optics))


Result.hot_zone = property(_result_hot_zone)
Result.figures = _figures
Result.adiabaticity = _adiabaticity
Result.transmission = _transmission
Result.spectrum = _spectrum
Result.__repr__ = _result_repr


def _check_flag(name, value):
    """A yes-or-no keyword: True or False (NumPy's too), nothing that only
    converts to one ('yes', NaN, 2)."""
    if not isinstance(value, (bool, np.bool_)):
        raise TypeError(f"{name}: expected True or False, not {type(value).__name__}")
    return bool(value)


def _check_engine(engine):
    if engine not in _ENGINES:
        raise ValueError(f"engine: {engine!r} is not an engine; allowed: {', '.join(_ENGINES)}")


def _hot_zone_rows(hot_zone):
    """A heat program as the (n, 2) rows x_um, hot_zone_um the core reads:
    from a DataFrame by its column names, anything else as an array. The
    rows themselves are checked by the core."""
    import pandas as pd

    if isinstance(hot_zone, pd.DataFrame):
        missing = [c for c in _HOT_ZONE_COLUMNS if c not in hot_zone.columns]
        if missing:
            raise ValueError(f"hot_zone: the DataFrame has no column {', '.join(missing)}; "
                             f"it needs {', '.join(_HOT_ZONE_COLUMNS)}")
        hot_zone = hot_zone[list(_HOT_ZONE_COLUMNS)]
    try:
        return np.asarray(hot_zone, dtype=float)
    except (TypeError, ValueError) as error:
        raise ValueError(f"hot_zone: expected numbers in rows x_um, hot_zone_um ({error})") from None


def _refuse_hot_zone(params, why):
    # A fit or a design chooses L0 .. L5 itself, as taper-sim's --fit and
    # --design do.
    if "hot_zone" in params:
        raise ValueError(f"hot_zone: {why}")


def simulate(*, engine="fast", hot_zone=None, **params):
    """Runs one complete draw with the given parameters (form units, by
    name; the rest keep their defaults) and returns a Result. ``engine`` is
    "fast" or "reference" (the plain scalar algorithm; same results). The GIL
    is released while the draw runs; Ctrl-C stops it within a pass.

    ``hot_zone``: a tabulated heat program in place of the polynomial L0 ..
    L5, as taper-sim's --hot-zone reads it: a DataFrame with columns x_um
    (the extrusion of both halves, rising from 0 or more) and hot_zone_um
    (positive), or an (n, 2) array of those rows; linear between rows, the
    end rows' hot zones held beyond them, never shorter than w0. It is
    refused with L0 .. L5; the Result keeps it as ``hot_zone``."""
    _check_engine(engine)
    if hot_zone is not None:
        hot_zone = _hot_zone_rows(hot_zone)
    return _taper.simulate(params, engine, True, True, hot_zone)


def modes(radii, *, r0=None, model="vector", **optics):
    """The fundamental mode and the next mode of its symmetry where the
    fiber's outer radius is each of ``radii`` (um): a DataFrame with
    radius_um, n_eff_1, n_eff_2 and beat_length_um (wavelength /
    (n_eff_1 - n_eff_2)); n_eff_2 and the beat length are NaN where the
    second mode is cut off. ``r0``: the untapered fiber's radius (um, the
    form's default when None; any real, the core scales with r / r0).
    ``model``: "vector" (HE11, HE12) or "scalar" (LP01, LP02). ``optics``:
    keywords of ``optics_parameters()``. The GIL is released while the
    modes are solved; Ctrl-C stops it between radii."""
    import pandas as pd

    if r0 is None:
        r0 = defaults()["r0"]
    return pd.DataFrame(_taper.modes(radii, r0, model, optics))


def transmission_of(z_um, radius_um, *, r0=None, modes=_DEFAULT_MODES, model=_DEFAULT_MODEL, **optics):
    """The transmission of a given taper without a draw, like taper-sim's
    --transmission-of: ``z_um`` increasing and ``radius_um`` (above 0, at
    most 2 % above ``r0``) are a whole taper when the first radius lies
    within 2 % of ``r0`` (both ends must), or else a half profile from the
    taper's centre outwards (z >= 0), mirrored. ``r0``: the untapered
    radius (um, the form's default when None); ``modes`` and ``model`` as
    in ``Result.transmission``. Returns the DataFrame of
    ``Result.transmission`` (z_um, radius_um, power_1 .. power_N) with
    attrs model, modes, fundamental, loss_db and powers; a ValueError names
    the first point that breaks a rule. The GIL is released; Ctrl-C stops
    it."""
    import pandas as pd

    if r0 is None:
        r0 = defaults()["r0"]
    out = _taper.transmission_of(z_um, radius_um, r0, modes, model, optics)
    frame = pd.DataFrame(out["table"])
    frame.attrs.update(out["attrs"])
    return frame


def transmission_trace(points=_DEFAULT_TRACE_POINTS, modes=_DEFAULT_MODES, *, model=_DEFAULT_MODEL,
                       hot_zone=None, engine="fast", **params):
    """The transmission during the pull, as a photodiode at the far end
    shows it, like taper-sim's --transmission-trace: one draw with
    ``params`` (form and optics keywords; ``hot_zone`` and ``engine`` as in
    ``simulate``), and the transmission of the profile after at most
    ``points`` passes (2 or more), evenly spread, the first and the last
    always; ``modes`` and ``model`` as in ``Result.transmission``. Returns a DataFrame pass, extrusion_um (both halves, as x0),
    elongation_um (the growth of the whole fiber's length),
    waist_radius_um, transmission, loss_db; the last row is the final
    taper's figure (``Result.transmission``'s fundamental). The GIL is
    released; Ctrl-C stops the draw (KeyboardInterrupt)."""
    import pandas as pd

    _check_engine(engine)
    if hot_zone is not None:
        hot_zone = _hot_zone_rows(hot_zone)
    return pd.DataFrame(_taper.transmission_trace(params, hot_zone, points, modes, model, engine))


def spectrum(source, wavelengths, *, dispersion="none", modes=_DEFAULT_MODES, model=_DEFAULT_MODEL, **optics):
    """The transmission spectrum of a taper: ``source`` is a Result, or a
    dict of ``simulate``'s keywords (parameters, ``hot_zone``, ``engine``)
    drawn first. The rest as ``Result.spectrum``."""
    if isinstance(source, Result):
        result = source
    elif isinstance(source, dict):
        result = simulate(**source)
    else:
        raise TypeError(f"source: expected a Result or a dict of simulate's keywords, "
                        f"not {type(source).__name__}")
    return result.spectrum(wavelengths, dispersion=dispersion, modes=modes, model=model, **optics)


Fit = _taper.Fit
Fit.__module__ = __name__
Fit.__doc__ = """A calibration fit. ``values`` and ``rounded`` (to the form's
    decimals): every parameter, form units; ``fitted``: the names fitted;
    ``undetermined``: those the data did not determine (kept at their start
    values); ``rms_um``, ``largest_um``, ``rounded_rms_um`` against the
    target; ``merit`` (what was minimised); ``peak_temp_c`` simulated;
    ``simulations``; ``elapsed_s``; ``converged`` and ``message``; ``best``:
    the draw at ``values`` as a Result; ``points_above_r0``: target points a
    little above r0."""


def _fit_repr(self):
    fitted = ", ".join(f"{name}={self.values[name]!r}" for name in self.fitted)
    return (f"taper.Fit({fitted}, rms_um={self.rms_um!r}, "
            f"converged={self.converged!r}, simulations={self.simulations!r})")


Fit.__repr__ = _fit_repr

Design = _taper.Design
Design.__module__ = __name__
Design.__doc__ = """A design. ``target_z_um``, ``target_radius_um``: the half profile the
    spec describes (z from the centre); ``start``: the heat-zone estimate
    the fit started from; ``fit``: the Fit (``fit.values`` are the draw's
    parameters, ``fit.rounded`` as the form takes them); the asked and the
    fitted taper's total length and waist diameter (um)."""


def _design_repr(self):
    return (f"taper.Design(target_waist_um={self.target_waist_um!r}, "
            f"fitted_waist_um={self.fitted_waist_um!r}, "
            f"target_length_um={self.target_length_um!r}, "
            f"fitted_length_um={self.fitted_length_um!r})")


Design.__repr__ = _design_repr


def _fit_keywords(function):
    """Shows the fit's keywords (``_FIT``) in function's signature, keyword
    only, with the library's defaults, before its ``**params``; function
    takes them out of params with ``_fit_options``."""
    signature = inspect.signature(function)
    parameters = list(signature.parameters.values())
    keywords = [inspect.Parameter(name, inspect.Parameter.KEYWORD_ONLY, default=value)
                for name, value in _FIT.items()]
    function.__signature__ = signature.replace(parameters=parameters[:-1] + keywords
                                               + parameters[-1:])
    return function


def _fit_options(params):
    """The fit's keywords given among params, taken out of it."""
    return {name: params.pop(name) for name in _FIT if name in params}


@_fit_keywords
def fit(names, target_z_um, target_radius_um, peak_temp_c=None, *, bounds=None, engine="fast",
        **params):
    """Fits the parameters ``names`` (form units) so that the simulated final
    half profile matches the target: radius ``target_radius_um`` at distance
    ``target_z_um`` from the taper centre (negative z mirrored; at least 3
    points, radii up to 2 % above r0, counted in the Fit's
    ``points_above_r0``), and, when ``peak_temp_c`` is given, the
    measured peak temperature (a miss of 10 K weighs as 1 um RMS). The
    other parameters and the start values come from ``params`` and the
    defaults. ``bounds``: name -> (lower, upper), either None for the
    default range around the start. The fit runs ``starts`` starts (the
    start values, then Latin-hypercube points from ``seed``) on ``jobs``
    threads with at most ``max_evaluations`` draws each (0: the library's
    budget per fitted parameter); these are checked as taper-sim checks
    --jobs and --max-evaluations. Returns a Fit; the GIL is released while
    it runs, and Ctrl-C stops it (KeyboardInterrupt)."""
    _check_engine(engine)
    _refuse_hot_zone(params, "a fit chooses L0 to L5 itself and does not go with a heat program")
    if isinstance(names, str):
        names = [names]
    options = _fit_options(params)
    return _taper.fit(list(names), dict(bounds or {}), target_z_um, target_radius_um, peak_temp_c,
                      params, engine, options)


def read_trace(path, pull_speed=None, start_s=None):
    """A lab's photodiode trace, read as taper-sim's --measured-trace reads
    it: CSV with a header naming the pull axis (elongation_um, or time_s
    with ``pull_speed`` in um/s and the pull's start ``start_s``, default
    the first row) and the light (power in any linear unit, normalised by
    its level before the pull; transmission; or loss_db). Returns a
    DataFrame elongation_um, transmission. A malformed file raises
    ValueError naming its line and column."""
    import pandas as pd

    return pd.DataFrame(_taper.read_trace(os.fspath(path), pull_speed, start_s))


def _trace_columns(trace):
    """elongation_um and transmission of a DataFrame or mapping of columns."""
    try:
        return (np.asarray(trace["elongation_um"], dtype=float),
                np.asarray(trace["transmission"], dtype=float))
    except (KeyError, TypeError, IndexError) as e:
        raise TypeError("trace: expected a DataFrame with the columns elongation_um and "
                        "transmission (read_trace's or transmission_trace's)") from e


def beats(trace):
    """The ridge of a trace's beats, as taper-sim's --beats lists it: per
    window of its short-time Fourier transform, the strongest beat,
    interpolated between frequency bins. ``trace``: a DataFrame with
    elongation_um and transmission (read_trace's or transmission_trace's).
    Returns a DataFrame elongation_um, frequency_per_mm, amplitude_db."""
    import pandas as pd

    return pd.DataFrame(_taper.beats(*_trace_columns(trace)))


class TraceFit:
    """A calibration from the light: ``fit`` (a Fit; its ``rms_um``,
    ``largest_um`` and ``rounded_rms_um`` are the beats' accumulated phase
    misfit, in cycles), ``waist_um`` (the radius at the end of the fitted
    pull) and ``waist_error_um`` (the +- interval the fit allows),
    ``errors`` (each fitted parameter's +- interval, same standard
    deviations: how far the beats let it move), and the beats' ridges
    ``measured`` and ``simulated`` (DataFrames as ``beats`` gives)."""

    def __init__(self, fit, waist_um, waist_error_um, measured, simulated, errors):
        import pandas as pd

        self.fit = fit
        self.errors = dict(errors)
        self.waist_um = waist_um
        self.waist_error_um = waist_error_um
        self.measured = pd.DataFrame(measured)
        self.simulated = pd.DataFrame(simulated)

    def __repr__(self):
        return (f"taper.TraceFit({self.fit!r}, waist_um={self.waist_um!r}, "
                f"waist_error_um={self.waist_error_um!r})")


@_fit_keywords
def fit_trace(names, trace, *, pull_speed=None, start_s=None, bounds=None, modes=_DEFAULT_MODES,
              points=_DEFAULT_TRACE_POINTS, engine="fast", **params):
    """Fits the parameters ``names`` so that the beats of the simulated
    pull's transmission trace (``points`` rows, ``modes`` coupled modes) match
    those of a measured one, as taper-sim's --fit ... --to-trace: ``trace``
    is a path (read with ``pull_speed`` and ``start_s`` as ``read_trace``
    reads it) or a DataFrame of ``read_trace``. The misfit is the beats'
    accumulated phase, weighted by how far the measured beat stands above
    the window's noise; once the phases match, the last steps fit the rows
    themselves (times a slow cubic envelope for the detector's scale and
    the source's drift, by least squares). The start values,
    ``bounds`` and the fit's keywords as in ``fit``. Returns a TraceFit; the
    GIL is released while it runs, and Ctrl-C stops it (KeyboardInterrupt)."""
    _check_engine(engine)
    _refuse_hot_zone(params, "a fit chooses L0 to L5 itself and does not go with a heat program")
    if isinstance(names, str):
        names = [names]
    if isinstance(trace, (str, os.PathLike)):
        trace = read_trace(trace, pull_speed, start_s)
    elif pull_speed is not None or start_s is not None:
        raise TypeError("pull_speed and start_s read a trace file; the DataFrame has its elongation")
    options = _fit_options(params)
    answer = _taper.fit_trace(list(names), dict(bounds or {}), *_trace_columns(trace), modes, points,
                              params, engine, options)
    return TraceFit(*answer)


@_fit_keywords
def design(spec, *, model="vector", engine="fast", modes=_DEFAULT_MODES, **params):
    """The draw that makes a taper: ``spec`` is "waist=UM,length=MM,angle=MRAD"
    (linear transitions with that half angle),
    "waist=UM,length=MM,adiabatic=F" (every local angle F times the
    adiabatic limit of ``model``, with the fiber of the optics keywords) or
    "waist=UM,length=MM,transmission=T": the shortest adiabatic taper whose
    transmission (``modes`` coupled modes, as ``transmission``
    computes it) reaches T with ten times its resolution error to spare,
    searched as taper-sim's --design searches it. x0 and L0 .. L5 are fitted
    from a heat-zone estimate, or with ",program=table" a tabulated heat
    program is solved (``fit.best.hot_zone``); the other parameters come
    from ``params`` (form and optics keywords) and the defaults. A
    transmission target's ``Design.transmission`` holds the factor found
    and the figure that decided it (None for the others), and ``fit`` is
    the draw at the resolution it was decided at. Returns a Design; the GIL
    is released while it runs, and Ctrl-C stops it."""
    _check_engine(engine)
    _refuse_hot_zone(params, "a design chooses L0 to L5 itself and does not go with a heat program")
    options = _fit_options(params)
    return _taper.design(spec, params, model, engine, options, modes)


def _row(params, engine, helper_thread, hot_zone=None, transmission=None):
    """A sweep's row; ``transmission``: None, or (modes, optics) for its
    column (NaN where it cannot be computed, as in taper-sim's)."""
    result = _taper.simulate(params, engine, helper_thread, transmission is not None, hot_zone)
    parameters = result.parameters
    row = [parameters[name] for name in _NAMES] + [getattr(result, f) for f in _SWEEP_FIELDS]
    if transmission is not None:
        row.append(_taper.sweep_transmission(result, *transmission))
    return row


def _run_batch(points, engine, hot_zone=None, transmission=None):
    """Rows for a batch of points, on a Dask worker. The worker's other
    threads (or the other workers) keep the cores busy, so the fast engine
    goes without its helper thread, as in a local sweep on several threads."""
    return [_row(p, engine, False, hot_zone, transmission) for p in points]


def _grid_points(grid, fixed):
    if not isinstance(grid, dict) or not grid:
        raise ValueError("grid: expected a dict of parameter name -> sequence of values")
    for name in list(grid) + list(fixed):
        if name not in _NAMES:
            raise ValueError(f"'{name}' is not a parameter; parameters: {', '.join(_NAMES)}")
    for name in fixed:
        if name in grid:
            raise ValueError(f"'{name}' is both swept and fixed")
    _taper.check(fixed)
    axes = []
    for name, values in grid.items():
        if isinstance(values, (str, bytes)) or not hasattr(values, "__iter__"):
            values = [values]
        values = list(values)
        if not values:
            raise ValueError(f"grid: '{name}' has no values")
        for v in values:
            _taper.check({name: v})
        axes.append([(name, v) for v in values])
    # The first axis varies slowest, as in taper-sim --sweep.
    return [dict(fixed, **dict(point)) for point in itertools.product(*axes)]


def _show_progress(progress):
    return sys.stderr.isatty() if progress is None else bool(progress)


def _cores():
    try:
        return len(os.sched_getaffinity(0))
    except AttributeError:
        return os.cpu_count() or 1


def sweep(grid, client=None, *, engine="fast", progress=None, threads=None, batch_size=None,
          hot_zone=None, transmission=False, modes=None, **params):
    """A parameter study: one draw for every combination of the values in
    ``grid`` (parameter name -> sequence of values, form units), the first
    axis varying slowest, like taper-sim's --sweep. Parameters neither swept
    nor given as keywords keep their defaults.

    Returns a pandas DataFrame with the columns of taper-sim's sweep CSV (the
    parameters in table order, then passes, half_length_um, fiber_length_um,
    taper_length_um, waist_diameter_um, min_radius_um, steepest_angle_mrad,
    peak_temp_k, peak_viscosity_pa_s), one row per point in point order.

    Without ``client`` the points run on a pool of ``threads`` threads (all
    cores by default). With a ``dask.distributed.Client`` they run on its
    cluster in batches of ``batch_size`` points (about four batches per
    worker thread by default). ``progress``: a progress bar on stderr (None:
    only when stderr is a terminal). The rows are the same either way.

    ``hot_zone``: a heat program for every point, as in ``simulate`` (then
    L0 .. L5 can be neither swept nor given). ``transmission``: adds the
    column transmission, the power each taper passes in its fundamental with
    ``modes`` coupled modes (5 by default) and the optics keywords among
    ``params`` (no resolution error; NaN where it cannot be computed), as
    taper-sim's --sweep with --transmission -.
    """
    import pandas as pd

    _check_engine(engine)
    transmission = _check_flag("transmission", transmission)
    optics = {name: params.pop(name) for name in _OPTICS_NAMES if name in params}
    if optics and not transmission:
        raise ValueError(f"{', '.join(optics)}: the optics keywords go with transmission=True")
    if modes is not None and not transmission:
        raise ValueError("modes: the transmission's coupled modes; give transmission=True")
    points = _grid_points(grid, params)
    if hot_zone is not None:
        hot_zone = _hot_zone_rows(hot_zone)
        _taper.check_hot_zone(hot_zone, dict(points[0]))
    extra = None
    if transmission:
        r0s = sorted({_taper.check(p)["r0"] for p in points})
        modes = _DEFAULT_MODES if modes is None else modes
        extra = (_taper.check_sweep_transmission(modes, optics, r0s), optics)
    if client is None:
        rows = _sweep_local(points, engine, progress, threads, hot_zone, extra)
    else:
        rows = _sweep_dask(points, engine, progress, client, batch_size, hot_zone, extra)
    columns = list(_NAMES) + list(_SWEEP_FIELDS) + ([_TRANSMISSION_COLUMN] if transmission else [])
    frame = pd.DataFrame(rows, columns=columns)
    integer = [p["name"] for p in _PARAMETERS if p["integer"]]
    integer += [f["name"] for f in _FIELDS if f["in_sweep"] and f["integer"]]
    return frame.astype({name: "int64" for name in integer})


def _sweep_local(points, engine, progress, threads, hot_zone, transmission):
    threads = _cores() if threads is None else _taper.check_count("threads", threads)
    threads = min(threads, len(points))
    # With a point on every core the fast engine's helper thread would only
    # compete with the other points; the results do not depend on it.
    helper = threads == 1
    pool = concurrent.futures.ThreadPoolExecutor(max_workers=threads)
    try:
        rows = pool.map(lambda p: _row(p, engine, helper, hot_zone, transmission), points)
        if _show_progress(progress):
            from tqdm import tqdm

            rows = tqdm(rows, total=len(points), unit="point", file=sys.stderr)
        return list(rows)
    finally:
        # On Ctrl-C (or an error) the points not started are dropped; the
        # running ones end with their draws.
        pool.shutdown(wait=True, cancel_futures=True)


def _sweep_dask(points, engine, progress, client, batch_size, hot_zone, transmission):
    if batch_size is None:
        slots = max(1, sum(client.nthreads().values()))
        batch_size = max(1, -(-len(points) // (4 * slots)))
    batch_size = int(batch_size)
    if batch_size < 1:
        raise ValueError("batch_size: expected a whole number of at least 1")
    batches = [points[i:i + batch_size] for i in range(0, len(points), batch_size)]
    futures = [client.submit(_run_batch, b, engine, hot_zone, transmission, pure=False)
               for b in batches]
    if _show_progress(progress):
        from distributed import progress as dask_progress

        dask_progress(futures)
    # Futures in submission order, so the rows come back in point order.
    return [row for batch in client.gather(futures) for row in batch]


def _spread_text(spreads):
    """{name: spread} as taper-sim's --tolerance text: a number in the
    parameter's unit, or a percentage written "2%"."""
    if not isinstance(spreads, dict) or not spreads:
        raise ValueError("spreads: expected a dict of parameter name -> spread (a number, or '2%')")
    items = []
    for name, spread in spreads.items():
        if isinstance(spread, bool) or not isinstance(spread, (int, float, str)):
            raise TypeError(f"spreads: {name}: expected a number or a percentage such as '2%'")
        items.append(f"{name}={spread!r}" if not isinstance(spread, str) else f"{name}={spread}")
    return ",".join(items)


def _tolerance_batch(plan, first, count):
    """Samples first .. first + count - 1 on a Dask worker, on one thread:
    the worker's other threads (or the other workers) keep the cores busy."""
    return _taper.tolerance_samples(*plan[:3], first, count, 1, *plan[3:])


def tolerance(spreads, samples=1000, seed=1, client=None, *, engine="fast", model="vector", factor=1.0,
              transmission=False, modes=None, threads=None, batch_size=None, **params):
    """How sure a draw is: the draw of ``params`` (form and optics keywords)
    made ``samples`` times with each parameter of ``spreads`` drawn from a
    normal around its value; ``spreads``: name -> standard deviation in the
    parameter's unit, or a percentage such as "2%", as taper-sim's
    --tolerance. Sample i depends on ``seed`` and i alone, so taper-sim
    --tolerance with the same seed, a local pool of ``threads`` threads (all
    cores by default) and a ``dask.distributed.Client`` (batches of
    ``batch_size`` samples) all draw the same samples.

    Returns (samples, summary): a DataFrame with the column sample, each
    varied parameter and waist_diameter_um, taper_length_um,
    steepest_angle_mrad, peak_temp_k, worst_adiabaticity_ratio (of
    ``model`` and ``factor``) and, with ``transmission``, transmission (the
    fundamental's, with ``modes`` coupled modes); and a dict of the same figures, each with
    finite, mean, sd, p5, p50, p95, rank_correlation (parameter -> Spearman's
    rho) and moved_most_by, as taper-sim's JSON "tolerance"."""
    import numpy as np
    import pandas as pd

    _check_engine(engine)
    transmission = _check_flag("transmission", transmission)
    if modes is not None and not transmission:
        raise ValueError("modes: the transmission's coupled modes; give transmission=True")
    modes = (_DEFAULT_MODES if modes is None else modes) if transmission else None
    samples = _taper.check_count("samples", samples)
    if not 2 <= samples <= _taper.max_tolerance_samples:
        raise ValueError(f"samples: expected a whole number from 2 to {_taper.max_tolerance_samples}")
    text = _spread_text(spreads)
    plan = (text, dict(params), seed, engine, model, float(factor), modes)
    if client is None:
        threads = _cores() if threads is None else _taper.check_count("threads", threads)
        values, figures = _taper.tolerance_samples(*plan[:3], 0, samples, threads, *plan[3:])
    else:
        if batch_size is None:
            slots = max(1, sum(client.nthreads().values()))
            batch_size = max(1, -(-samples // (4 * slots)))
        batch_size = _taper.check_count("batch_size", batch_size)
        futures = [client.submit(_tolerance_batch, plan, first, min(batch_size, samples - first),
                                 pure=False) for first in range(0, samples, batch_size)]
        parts = client.gather(futures)  # in submission order: the samples in order
        values = np.concatenate([p[0] for p in parts])
        figures = np.concatenate([p[1] for p in parts])
    summary = _taper.tolerance_summary(text, dict(params), seed, values, figures, model, float(factor),
                                       modes)
    names = [item.split("=", 1)[0].strip() for item in text.split(",")]
    columns = list(_taper.tolerance_columns)
    frame = pd.DataFrame({"sample": np.arange(len(values), dtype="int64")})
    for j, name in enumerate(names):
        frame[name] = values[:, j]
    for j, column in enumerate(columns):
        if column != "transmission" or transmission:
            frame[column] = figures[:, j]
    return frame, summary
