"""Runs the end-to-end tests against a built tree: one line per test, then "N passed, N failed".
Words after the build folder keep only the tests whose "group: name" contains one of them."""

import os
import shutil
import signal
import sys
import traceback

import harness
import private_network
import processes
import tests_bad_days
import tests_boot
import tests_command_line
import tests_commands
import tests_desktop
import tests_install
import tests_navigation
import tests_navigation_guard
import tests_panel_pages
import tests_recovery
import tests_side_doors
import tests_bare_desktop
import tests_start_command
import tests_tray
import tests_watchdog
import tests_wayland
import tests_window

GROUPS = (tests_command_line.GROUPS + tests_window.GROUPS + tests_panel_pages.GROUPS +
          tests_bare_desktop.GROUPS + tests_boot.GROUPS + tests_tray.GROUPS +
          tests_commands.GROUPS + tests_watchdog.GROUPS + tests_install.GROUPS +
          tests_wayland.GROUPS + tests_start_command.GROUPS + tests_desktop.GROUPS +
          tests_navigation.GROUPS + tests_navigation_guard.GROUPS + tests_side_doors.GROUPS +
          tests_recovery.GROUPS + tests_bad_days.GROUPS)


def main(argv):
    if len(argv) < 2:
        print("uso: run.sh CARPETA-DE-COMPILACIÓN [PARTE-DEL-NOMBRE…]", file=sys.stderr)
        return 2
    build_dir = os.path.abspath(argv[1])
    wanted = argv[2:]
    if not os.access(os.path.join(build_dir, "tramil"), os.X_OK):
        print(f"no hay ejecutable {build_dir}/tramil", file=sys.stderr)
        return 2
    # A word that keeps no check is a mistake (a misspelt group): say so rather than pass having
    # run nothing.
    names = [f"{group_class.name}: {name}" for group_class in GROUPS
             for name, _ in group_class(build_dir, "").checks()]
    unmatched = [w for w in wanted if not any(w in name for name in names)]
    if unmatched:
        print("e2e: ninguna prueba lleva en su nombre " + ", ".join(f"«{w}»" for w in unmatched),
              file=sys.stderr)
        return 2
    private_network.enter("e2e")
    root = harness.new_root()
    print(f"e2e: {root}")
    passed = failed = 0

    def report(name, error):
        nonlocal passed, failed
        if error is None:
            passed += 1
            print(f"ok   {name}", flush=True)
        else:
            failed += 1
            print(f"FAIL {name}: {error}", flush=True)

    for group_class in GROUPS:
        group = group_class(build_dir, root)
        checks = [(name, body) for name, body in group.checks()
                  if not wanted or any(w in f"{group.name}: {name}" for w in wanted)]
        if not checks:
            continue
        try:
            group.__enter__()
        except Exception as error:  # the group could not start: every check fails with it
            reason = error if isinstance(error, harness.Failure) else traceback.format_exc()
            for name, _ in checks:
                report(f"{group.name}: {name}", f"set-up failed: {reason}")
            continue
        try:
            for name, body in checks:
                try:
                    body()
                    report(f"{group.name}: {name}", None)
                except harness.Failure as error:
                    report(f"{group.name}: {name}", error)
                except Exception:
                    report(f"{group.name}: {name}", traceback.format_exc())
        finally:
            group.__exit__(None, None, None)

    # Every group stops what it started: anything still running in the scratch space is a fault,
    # ended here so that it does not outlive the run.
    left = processes.living_under(root)
    for pid, _ in left:
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
    report("nothing the tests started is still running",
           None if not left else f"left running: {left}")

    print(f"{passed} passed, {failed} failed")
    if failed == 0:
        shutil.rmtree(root, ignore_errors=True)
    else:
        print(f"e2e: what the failed tests left is in {root}")
    return 0 if failed == 0 else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
