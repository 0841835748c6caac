"""Display numbers for the virtual displays of the tests, unique on the machine. A group's Xvfb
listens on its network namespace's abstract socket only, and takes no lock file then, so that
every namespace would start at :0; but the keymap each server compiles goes to a file named
after its display number (/var/lib/xkb/server-N.xkm, or /tmp/), shared by every namespace: two
servers on one number at once can read each other's half-written keymap and fail to start. A
number is held by an flock on a file of its own for as long as its server runs."""

import fcntl
import os

FOLDER = "/tmp/tramil-e2e-displays"
FIRST, LAST = 100, 999  # well above the displays of people's sessions


def _open_lock(path):
    """The file at `path`, made when missing, opened read-only: another user's run may open one
    this run made (and lock it). An existing file is opened without O_CREAT, which the kernel
    refuses in a sticky folder for another user's file (fs.protected_regular)."""
    while True:
        try:
            return os.open(path, os.O_RDONLY | os.O_CLOEXEC)
        except FileNotFoundError:
            pass
        try:
            return os.open(path, os.O_RDONLY | os.O_CREAT | os.O_EXCL | os.O_CLOEXEC, 0o644)
        except FileExistsError:
            pass  # made meanwhile by another run: open it as it is


def claim():
    """(number, descriptor): a display number no other holder has, held until the descriptor
    is closed."""
    try:
        os.mkdir(FOLDER, 0o1777)
        os.chmod(FOLDER, 0o1777)  # whatever the umask: other users' runs claim here too
    except FileExistsError:
        pass
    for number in range(FIRST, LAST + 1):
        fd = _open_lock(os.path.join(FOLDER, f"{number}.lock"))
        try:
            fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
            return number, fd
        except BlockingIOError:
            os.close(fd)
    raise RuntimeError(f"every display number from {FIRST} to {LAST} is taken")
