#!/usr/bin/python3
"""Speed of the Python module, side by side in one run (run by hand):

    PYTHONPATH=build/release/python /usr/bin/python3 bench/python_bench.py [--taper-sim PATH]

1. taper.simulate() on the defaults against taper-sim running the same draw
   (its --json elapsed_s: layout and draw inside the binary), alternating, medians.
2. Draws on two Python threads against one (the GIL is released during a draw).
3. A 64-point study at a heavy resolution on a LocalCluster of two worker
   processes against the same study one point at a time.

The figures are wall times on a machine that may be shared: look at the
spread as well as the medians.
"""

import argparse
import json
import os
import statistics
import subprocess
import threading
import time

import taper


def median_ms(values):
    return statistics.median(values) * 1000


def bench_binding(taper_sim, rounds):
    # elapsed_s is the core's layout and draw, timed inside runSimulation the
    # same way in both; the call's wall time adds what only the module does
    # around it (making the engine, the profile arrays, the dict) and what
    # runSimulation does outside its clock.
    cpp, core, call = [], [], []
    taper.simulate()  # warm up: first import, first allocation
    for _ in range(rounds):
        out = subprocess.run([taper_sim, "--json"], capture_output=True, text=True, check=True)
        cpp.append(json.loads(out.stdout)["elapsed_s"])
        start = time.perf_counter()
        r = taper.simulate()
        call.append(time.perf_counter() - start)
        core.append(r.elapsed_s)
    c, m, w = median_ms(cpp), median_ms(core), median_ms(call)
    print(f"simulate(defaults), medians of {rounds}:")
    print(f"  taper-sim elapsed_s {c:7.3f} ms   taper.simulate elapsed_s {m:7.3f} ms   "
          f"ratio {m / c:.3f}")
    print(f"  taper-sim elapsed_s {c:7.3f} ms   taper.simulate whole call {w:7.3f} ms   "
          f"ratio {w / c:.3f}")
    print(f"  fastest: {min(cpp) * 1000:.3f} / {min(core) * 1000:.3f} / {min(call) * 1000:.3f} ms")


def bench_threads(draws, params):
    def run(count):
        for _ in range(count):
            taper.simulate(**params)

    def timed(threads):
        workers = [threading.Thread(target=run, args=(draws // threads,)) for _ in range(threads)]
        start = time.perf_counter()
        for w in workers:
            w.start()
        for w in workers:
            w.join()
        return time.perf_counter() - start

    timed(1)
    one = min(timed(1) for _ in range(3))
    two = min(timed(2) for _ in range(3))
    print(f"{draws} draws {params}   1 thread {one:6.3f} s   2 threads {two:6.3f} s   "
          f"speed-up {one / two:.2f}")


def bench_cluster(points, params):
    from distributed import Client, LocalCluster

    powers = [2 + 4 * i / (points // 8 - 1) for i in range(points // 8)]
    l1s = [-0.35 + 0.1 * i for i in range(8)]
    grid = {"laserpower": powers, "L1": l1s}
    start = time.perf_counter()
    serial = taper.sweep(grid, threads=1, progress=False, **params)
    serial_s = time.perf_counter() - start
    with LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                      dashboard_address=None) as cluster, Client(cluster) as client:
        client.submit(taper.simulate, pure=False).result()  # workers have imported taper
        start = time.perf_counter()
        remote = taper.sweep(grid, client=client, progress=False, **params)
        cluster_s = time.perf_counter() - start
    assert remote.equals(serial)
    print(f"{len(serial)}-point study {params}   serial {serial_s:6.2f} s   "
          f"2-worker LocalCluster {cluster_s:6.2f} s   speed-up {serial_s / cluster_s:.2f}")


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--taper-sim", default=os.path.join(here, "..", "build", "release",
                                                             "src", "cli", "taper-sim"))
    parser.add_argument("--rounds", type=int, default=31)
    parser.add_argument("--skip-threads", action="store_true")
    parser.add_argument("--skip-cluster", action="store_true")
    args = parser.parse_args()
    print(f"cores available: {len(os.sched_getaffinity(0))}; load average "
          f"{os.getloadavg()[0]:.2f}")
    bench_binding(args.taper_sim, args.rounds)
    if not args.skip_threads:
        bench_threads(16, {})
        bench_threads(8, {"segments": 20000, "steps": 1000})
    if not args.skip_cluster:
        bench_cluster(64, {"segments": 20000, "steps": 2000})
    print(f"load average now {os.getloadavg()[0]:.2f}")


if __name__ == "__main__":
    main()
