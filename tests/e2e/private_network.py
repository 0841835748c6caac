"""Runs a test or benchmark program in a network namespace of its own, so that the fixed ports it
binds (the panel's 3460 above all) are never the host's and a panel the user runs there never
sees a connection.

`enter()` is called first thing in the program's main: outside the namespace it replaces the
process with the same program run inside one (`unshare -n` as root, `unshare -rn` otherwise);
inside, it brings the loopback interface up and returns."""

import fcntl
import os
import socket
import struct
import subprocess
import sys

MARK = "TRAMIL_PRIVATE_NETWORK"
SIOCGIFFLAGS = 0x8913
SIOCSIFFLAGS = 0x8914
IFF_UP = 0x1


def _bring_loopback_up():
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        request = struct.pack("16sh", b"lo", 0)
        flags = struct.unpack("16sh", fcntl.ioctl(s, SIOCGIFFLAGS, request))[1]
        fcntl.ioctl(s, SIOCSIFFLAGS, struct.pack("16sh", b"lo", flags | IFF_UP))


def unshare_command():
    # No process namespace: Xvfb would take the lock file of a display whose server it cannot
    # see there (the user's own desktop among them) for a stale one.
    return ["unshare", "-n"] if os.geteuid() == 0 else ["unshare", "-r", "-n"]


def enter(what):
    """Makes sure the rest of the program runs in a private network namespace; `what` names the
    program in the one line said when none can be made."""
    if os.environ.get(MARK) == "1":
        _bring_loopback_up()
        return
    command = unshare_command()
    try:
        probe = subprocess.run([*command, "true"], capture_output=True, text=True, timeout=30,
                               check=False)
        reason = probe.stderr.strip().splitlines()[-1:] if probe.returncode else None
    except (OSError, subprocess.TimeoutExpired) as error:
        reason = [str(error)]
    if reason is not None:
        print(f"{what}: cannot run in a network namespace of its own ({' '.join(command)}: "
              f"{reason[0] if reason else 'failed'}); not run, so as not to touch this machine's "
              "ports", file=sys.stderr)
        sys.exit(1)
    env = dict(os.environ, **{MARK: "1"})
    sys.stdout.flush()
    sys.stderr.flush()
    # unshare takes this process's place and execs the program in its own: a signal for this
    # process (ctest's time limit) reaches the program itself.
    os.execvpe(command[0], [*command, sys.executable, *sys.argv], env)
