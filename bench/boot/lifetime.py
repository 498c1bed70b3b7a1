#!/usr/bin/env python3
"""The power switch's hold on the instrument's processes, measured.

  bench/boot/lifetime.py [BUILD_DIR] [ROUNDS] [REFERENCE_BUILD_DIR]

1. kill -9 of `ulmix run` while the firmware runs (headless, --speed 10),
   to the last process of the instrument gone: each process is watched on a
   pidfd opened before the kill, so the time is the kernel's, not a poll's.
   Median and worst of ROUNDS (default 50); goal under 100 ms.
2. What the machinery costs a healthy boot at --speed max (a console boot
   into FirmwareMain, whose modules quit at 2 s of instrument time): the
   wall time of the whole command, from its start to its exit. With a
   REFERENCE_BUILD_DIR (a build of the tree without the machinery, say the
   commit before it) the same boot of that build runs in turn with this
   one's (A, B, A, B ...) on a device of its own, and the ratio of the
   medians is reported; goal no more than 5 % slower.
Everything runs in a temporary folder (TMPDIR honoured), removed at the end.
"""
import os
import select
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time


def device_processes(root):
    """Pids of the live processes running a program of the device."""
    fs = os.path.realpath(os.path.join(root, "fs")) + "/"
    found = []
    for pid in os.listdir("/proc"):
        if not pid.isdigit():
            continue
        try:
            exe = os.readlink(f"/proc/{pid}/exe")
            with open(f"/proc/{pid}/stat") as f:
                state = f.read().rsplit(")", 1)[1].split()[0]
        except OSError:
            continue
        if exe.startswith(fs) and state not in ("Z", "X"):
            found.append(int(pid))
    return found


def wait_for(state, limit_s):
    end = time.monotonic() + limit_s
    while not state():
        if time.monotonic() > end:
            return False
        time.sleep(0.002)
    return True


def kill_latency(ulmix, work, rounds):
    root = os.path.join(work, "kill")
    subprocess.run([ulmix, "image", "--root", root], check=True, stdout=subprocess.DEVNULL)
    env = {k: v for k, v in os.environ.items() if not k.startswith("ULMIX_") and "DISPLAY" not in k}
    env["ULMIX_DISPLAY"] = "headless"
    journal = os.path.join(root, "hw", "modules.log")
    times = []
    for _ in range(rounds):
        run = subprocess.Popen([ulmix, "run", "--root", root, "--speed", "10", "--timeout", "600"],
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env)

        def firmware_runs():
            try:
                with open(journal) as f:
                    started = "modules started" in f.read()
            except OSError:
                started = False
            return started and len(device_processes(root)) >= 2

        if not wait_for(firmware_runs, 60):
            run.kill()
            run.wait()
            raise RuntimeError("the firmware did not start")
        fds = [os.pidfd_open(pid) for pid in device_processes(root)]
        start = time.perf_counter()
        os.kill(run.pid, signal.SIGKILL)
        poller = select.poll()
        for fd in fds:
            poller.register(fd, select.POLLIN)
        left = len(fds)
        while left:
            left -= len(poller.poll(10000) or [None] * left)
        times.append((time.perf_counter() - start) * 1000)
        for fd in fds:
            os.close(fd)
        run.wait()
    return times


def healthy_boot_ms(ulmix, root, scenario):
    start = time.perf_counter()
    r = subprocess.run([ulmix, "run", "--root", root, "--console", "--speed", "max", "--scenario", scenario],
                       stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    took = (time.perf_counter() - start) * 1000
    if r.returncode != 0 or b"\nEnd: switched off\n" not in r.stdout:
        raise RuntimeError(f"{ulmix}: the healthy boot did not switch off (exit {r.returncode})")
    return took


def main(argv):
    build = argv[1] if len(argv) > 1 else "build/release"
    rounds = int(argv[2]) if len(argv) > 2 else 50
    reference = argv[3] if len(argv) > 3 else ""
    ulmix = os.path.join(build, "tools", "ulmix", "ulmix")
    work = tempfile.mkdtemp(prefix="ulmix-lifetime.", dir=os.environ.get("TMPDIR") or None)
    try:
        times = sorted(kill_latency(ulmix, work, rounds))
        print(f"kill -9 of the power switch to the last process gone: median {statistics.median(times):.1f} ms, "
              f"worst {times[-1]:.1f} ms of {rounds} (goal under 100 ms)")
        scenario = os.path.join(work, "quit.ini")
        with open(scenario, "w") as f:
            f.write("[Modules]\nquit_after_ms = 2000\n")
        builds = [("this build", ulmix)]
        if reference:
            builds.append(("reference", os.path.join(reference, "tools", "ulmix", "ulmix")))
        walls = {name: [] for name, _ in builds}
        for name, tool in builds:  # a first boot lays the device out; not measured
            root = os.path.join(work, name)
            subprocess.run([tool, "run", "--root", root, "--console", "--speed", "max", "--scenario", scenario],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        for _ in range(max(5, rounds // 2)):
            for name, tool in builds:
                walls[name].append(healthy_boot_ms(tool, os.path.join(work, name), scenario))
        mine = statistics.median(walls["this build"])
        line = f"healthy boot at --speed max, whole command: median {mine:.1f} ms of {len(walls['this build'])}"
        if reference:
            ref = statistics.median(walls["reference"])
            line += f"; reference (without the machinery) {ref:.1f} ms, interleaved: {mine / ref:.3f} x (goal <= 1.05)"
        else:
            line += " (give a REFERENCE_BUILD_DIR for the cost against a build without the machinery)"
        print(line)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
