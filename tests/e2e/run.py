"""Runs the end-to-end tests against a built tree: one line per test, then "N passed, N failed"
(and ", N skipped" when a test cannot run on this machine, whose line says why).
Words after the build folder keep only the tests whose "group: name" contains one of them. The
groups run side by side, each in a process and a network namespace of its own; a group's lines
come together once it is done."""

import concurrent.futures
import os
import shutil
import signal
import subprocess
import sys
import threading
import time
import traceback

import harness
import needed_tools
import private_network
import processes
import tests_bad_days
import tests_boot
import tests_command_line
import tests_commands
import tests_desktop
import tests_downloads
import tests_install
import tests_navigation
import tests_navigation_guard
import tests_panel_pages
import tests_recovery
import tests_side_doors
import tests_bare_desktop
import tests_start_command
import tests_sway
import tests_tray
import tests_watchdog
import tests_wayland
import tests_window

GROUPS = (tests_command_line.GROUPS + tests_window.GROUPS + tests_panel_pages.GROUPS +
          tests_bare_desktop.GROUPS + tests_boot.GROUPS + tests_tray.GROUPS +
          tests_commands.GROUPS + tests_watchdog.GROUPS + tests_install.GROUPS +
          tests_wayland.GROUPS + tests_sway.GROUPS + tests_start_command.GROUPS +
          tests_desktop.GROUPS + tests_navigation.GROUPS + tests_navigation_guard.GROUPS +
          tests_downloads.GROUPS + tests_side_doors.GROUPS + tests_recovery.GROUPS +
          tests_bad_days.GROUPS)


# Groups run side by side, each in a process and a network namespace of its own (their fixed
# ports never meet), at most this many at once: a third as many as the CPUs this process may run
# on (taskset, a container's cpuset), at most 6; TRAMIL_E2E_JOBS sets another number (1: one after
# another).
def _jobs():
    try:
        return max(1, int(os.environ["TRAMIL_E2E_JOBS"]))
    except (KeyError, ValueError):
        return max(1, min(6, len(os.sched_getaffinity(0)) // 3))


def _keeps(word, group_name, check_name):
    """A word that is a group's whole name keeps that group alone; any other keeps the checks
    whose "group: name" contains it."""
    if any(word == group_class.name for group_class in GROUPS):
        return word == group_name
    return word in f"{group_name}: {check_name}"


def _selected(group_class, build_dir, root, wanted):
    group = group_class(build_dir, root)
    checks = [(name, body) for name, body in group.checks()
              if not wanted or any(_keeps(w, group.name, name) for w in wanted)]
    return group, checks


def run_group(index, build_dir, root, wanted):
    """Runs the chosen checks of group number `index`, one line each; returns how many failed."""
    group, checks = _selected(GROUPS[index], build_dir, root, wanted)
    failed = 0

    def report(name, error):
        nonlocal failed
        if isinstance(error, harness.Skipped):
            print(f"skip {name}: {error}", flush=True)
        elif error is None:
            print(f"ok   {name}", flush=True)
        else:
            failed += 1
            print(f"FAIL {name}: {error}", flush=True)

    try:
        group.__enter__()
    except Exception as error:  # the group could not start: every check fails with it
        reason = error if isinstance(error, harness.Failure) else traceback.format_exc()
        for name, _ in checks:
            report(f"{group.name}: {name}", f"set-up failed: {reason}")
        return failed
    try:
        for name, body in checks:
            try:
                body()
                report(f"{group.name}: {name}", None)
            except (harness.Failure, harness.Skipped) as error:
                report(f"{group.name}: {name}", error)
            except Exception:
                report(f"{group.name}: {name}", traceback.format_exc())
    finally:
        group.__exit__(None, None, None)
    return failed


class Workers:
    """The processes of the groups that run; a stop signal for the run is passed on to them,
    each then stops what its group started."""

    def __init__(self):
        self._lock = threading.Lock()
        self._running = set()
        self.stopping = False

    def run(self, index, build_dir, root, wanted):
        """Group number `index` in a process of its own: (its status, its lines)."""
        command = [*private_network.unshare_command(), sys.executable,
                   os.path.abspath(__file__), "--group", str(index), "--root", root, build_dir,
                   *wanted]
        env = dict(os.environ, **{private_network.MARK: "1"})
        with self._lock:
            if self.stopping:
                return 1, ""
            proc = subprocess.Popen(command, env=env, stdout=subprocess.PIPE,
                                    stderr=subprocess.STDOUT, text=True, errors="replace")
            self._running.add(proc)
        try:
            output, _ = proc.communicate()
        finally:
            with self._lock:
                self._running.discard(proc)
        return proc.returncode, output

    def stop(self, signum, _frame):
        with self._lock:
            self.stopping = True
            for proc in self._running:
                proc.send_signal(signum)


def main(argv):
    if len(argv) >= 6 and argv[1] == "--group" and argv[3] == "--root":
        private_network.enter("e2e")
        # A stop signal unwinds the group, which then stops what it started.
        for signum in (signal.SIGTERM, signal.SIGINT):
            signal.signal(signum, lambda number, _: sys.exit(128 + number))
        return 1 if run_group(int(argv[2]), argv[5], argv[4], argv[6:]) else 0
    if len(argv) == 2 and argv[1] == "--list":
        for group_class in GROUPS:
            print(group_class.name)
            for name, _ in group_class("", "").checks():
                print(f"    {name}")
        return 0
    if len(argv) < 2:
        print("uso: run.sh CARPETA-DE-COMPILACIÓN [GRUPO | PARTE-DEL-NOMBRE…] | run.sh --list",
              file=sys.stderr)
        return 2
    absent = needed_tools.message(needed_tools.missing())
    if absent:
        print(absent, file=sys.stderr)
        return 2
    build_dir = os.path.abspath(argv[1])
    wanted = argv[2:]
    if not os.access(os.path.join(build_dir, "tramil"), os.X_OK):
        print(f"no hay ejecutable {build_dir}/tramil", file=sys.stderr)
        return 2
    # A word that keeps no check is a mistake (a misspelt group): say so rather than pass having
    # run nothing.
    chosen = [i for i, group_class in enumerate(GROUPS)
              if _selected(group_class, build_dir, "", wanted)[1]]
    unmatched = [w for w in wanted
                 if not any(_keeps(w, group_class.name, name) for group_class in GROUPS
                            for name, _ in group_class(build_dir, "").checks())]
    if unmatched:
        print("e2e: ninguna prueba lleva en su nombre " + ", ".join(f"«{w}»" for w in unmatched) +
              "; los grupos son: " + ", ".join(group_class.name for group_class in GROUPS) +
              " (run.sh --list da también sus pruebas)", file=sys.stderr)
        return 2
    private_network.enter("e2e")
    root = harness.new_root()
    jobs = _jobs()
    print(f"e2e: {root} ({len(chosen)} groups, {jobs} at a time)", flush=True)
    passed = failed = skipped = 0
    started = time.monotonic()
    workers = Workers()
    for signum in (signal.SIGTERM, signal.SIGINT):
        signal.signal(signum, workers.stop)
    # A group marked `alone` runs once every other has ended, by itself.
    together = [i for i in chosen if not getattr(GROUPS[i], "alone", False)]
    alone = [i for i in chosen if i not in together]

    def runs():
        with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
            futures = [pool.submit(workers.run, i, build_dir, root, wanted) for i in together]
            for run in concurrent.futures.as_completed(futures):
                yield run.result()
        for i in alone:
            yield workers.run(i, build_dir, root, wanted)

    for status, output in runs():
        lines = output.splitlines()
        passed += sum(1 for line in lines if line.startswith("ok   "))
        counted = sum(1 for line in lines if line.startswith("FAIL "))
        skipped += sum(1 for line in lines if line.startswith("skip "))
        if status != 0 and counted == 0:
            counted = 1  # the group's process itself failed: what it said is below
            lines.append(f"FAIL the group's process ended with status {status}")
        failed += counted
        print("\n".join(lines), flush=True)

    # Every group stops what it started: anything still running in the scratch space is a fault,
    # ended here so that it does not outlive the run.
    left = processes.living_under(root)
    for pid, _ in left:
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
    if left:
        failed += 1
        print(f"FAIL nothing the tests started is still running: left running: {left}")
    else:
        passed += 1
        print("ok   nothing the tests started is still running")

    print(f"{passed} passed, {failed} failed{f', {skipped} skipped' if skipped else ''} "
          f"({time.monotonic() - started:.0f} s)")
    if failed == 0:
        shutil.rmtree(root, ignore_errors=True)
    else:
        print(f"e2e: what the failed tests left is in {root}")
    return 0 if failed == 0 else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
