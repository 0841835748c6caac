"""What the application finds as `launchctl` in a Stack's helper folder: a recording fake with a
chosen standard error and exit status, or a copy of the real Linux helper with a LaunchAgents
definition in the temporary HOME. An agent the helper started is stopped through the helper's
pid file, by process id, after checking that the id still names that process."""

import os
import plistlib
import shutil
import signal
import time

from harness import check, wait_until

SERVICE_LABEL = "es.tramil.tramil.ui"


class FakeLaunchctl:
    """Records each call's arguments, one line per call, then writes `stderr` (if any) to standard
    error and exits with `status`."""

    def __init__(self, stack, stderr=None, status=0):
        self.calls_path = os.path.join(stack.dir, "launchctl.calls")
        lines = ["#!/bin/sh", f"printf '%s\\n' \"$*\" >> '{self.calls_path}'"]
        if stderr is not None:
            lines.append(f"printf '%s\\n' '{_single_quoted(stderr)}' >&2")
        lines.append(f"exit {status}")
        _install(os.path.join(stack.libexec, "launchctl"), "\n".join(lines) + "\n")
        if os.path.exists(self.calls_path):
            os.remove(self.calls_path)

    def calls(self):
        try:
            with open(self.calls_path) as f:
                return f.read().splitlines()
        except FileNotFoundError:
            return []


def _single_quoted(text):
    check("'" not in text and "\n" not in text, f"unsupported fake output {text!r}")
    return text


def _install(path, text):
    temporary = path + ".tmp"
    with open(temporary, "w") as f:
        f.write(text)
    os.chmod(temporary, 0o755)
    os.replace(temporary, path)


def install_real_launchctl(stack):
    source = os.path.join(stack.build_dir, "libexec", "tramil", "launchctl")
    check(os.access(source, os.X_OK), f"no Linux launchctl helper at {source}")
    target = os.path.join(stack.libexec, "launchctl")
    shutil.copyfile(source, target + ".tmp")
    os.chmod(target + ".tmp", 0o755)
    os.replace(target + ".tmp", target)


class Agent:
    """A LaunchAgents definition for SERVICE_LABEL whose program waits until released (at most
    `hold_limit` seconds), then becomes the substitute panel on `port`."""

    def __init__(self, stack, port, hold_limit=60):
        self.stack = stack
        self.port = port
        self.release_path = os.path.join(stack.dir, "agent.release")
        self.out_path = os.path.join(stack.dir, "agent.out")
        self.err_path = os.path.join(stack.dir, "agent.err")
        self.pid_file = os.path.join(stack.home, ".cache", "tramil", "launchctl",
                                     SERVICE_LABEL + ".pid")
        panel = os.path.join(stack.build_dir, "tramil-dev-panel")
        # The shell waits in the same process it then replaces with the panel, so the helper's
        # pid file names the panel itself.
        script = ('i=0; while [ ! -e "$0" ] && [ $i -lt $1 ]; do sleep 0.1; i=$((i+1)); done; '
                  'shift; exec "$@"')
        definition = {
            "Label": SERVICE_LABEL,
            "ProgramArguments": ["/bin/sh", "-c", script, self.release_path,
                                 str(hold_limit * 10), panel, "--port", str(port),
                                 "--control-port", "0", "--step-seconds", "0", "--no-install"],
            "WorkingDirectory": stack.dir,
            "StandardOutPath": self.out_path,
            "StandardErrorPath": self.err_path,
        }
        folder = os.path.join(stack.home, "Library", "LaunchAgents")
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, SERVICE_LABEL + ".plist"), "wb") as f:
            plistlib.dump(definition, f)
        if os.path.exists(self.release_path):
            os.remove(self.release_path)

    def release(self):
        with open(self.release_path, "w"):
            pass

    def started(self):
        return os.path.exists(self.pid_file)

    def _recorded(self):
        """(pid, start time) from the helper's pid file, or None."""
        try:
            with open(self.pid_file) as f:
                pid, start_time = f.read().split()
            return int(pid), start_time
        except (FileNotFoundError, ValueError):
            return None

    def stop(self, grace=10):
        """Ends the agent the helper started, if it still runs."""
        recorded = self._recorded()
        if recorded is None:
            return
        pid, start_time = recorded
        if not _alive_as(pid, start_time):
            return
        os.kill(pid, signal.SIGTERM)
        deadline = time.monotonic() + grace
        while _alive_as(pid, start_time) and time.monotonic() < deadline:
            time.sleep(0.05)
        if _alive_as(pid, start_time):
            os.kill(pid, signal.SIGKILL)
            wait_until(lambda: not _alive_as(pid, start_time), 10, f"agent {pid} to end")


def _alive_as(pid, start_time):
    """True while `pid` is a live (not zombie) process that started at `start_time`, so that a
    reused process id is never signalled."""
    try:
        with open(f"/proc/{pid}/stat", encoding="ascii", errors="replace") as f:
            stat = f.read()
    except OSError:
        return False
    fields = stat[stat.rfind(")") + 2:].split()
    return len(fields) >= 20 and fields[0] not in ("Z", "X") and fields[19] == start_time
