"""A process and its descendants as /proc shows them: children, state, name, start time, and
the figures of the whole tree (threads, descriptors, memory, CPU time, zombies)."""

import os

CLOCK_TICKS = os.sysconf("SC_CLK_TCK")
PAGE_SIZE = os.sysconf("SC_PAGE_SIZE")


def _stat_fields(pid):
    """The fields of /proc/PID/stat after the command name (field 3, the state, comes first);
    None when the process is gone."""
    try:
        with open(f"/proc/{pid}/stat", "rb") as f:
            raw = f.read().decode(errors="replace")
    except OSError:
        return None
    return raw[raw.rindex(")") + 2:].split()


def children(pid):
    """The children of every thread of `pid`, zombies included."""
    found = []
    try:
        tasks = os.listdir(f"/proc/{pid}/task")
    except OSError:
        return found
    for task in tasks:
        try:
            with open(f"/proc/{pid}/task/{task}/children") as f:
                found.extend(int(word) for word in f.read().split())
        except OSError:
            pass
    return sorted(set(found))


def descendants(pid):
    """`pid` and everything below it."""
    tree, pending = [], [pid]
    while pending:
        current = pending.pop()
        tree.append(current)
        pending.extend(children(current))
    return tree


def state(pid):
    """The state letter (R, S, Z, …), or None when gone."""
    fields = _stat_fields(pid)
    return fields[0] if fields else None


def start_time(pid):
    """When the process started, in clock ticks since boot; with the pid it names one process
    even when pids are reused."""
    fields = _stat_fields(pid)
    return int(fields[19]) if fields else None


def name(pid):
    try:
        with open(f"/proc/{pid}/comm") as f:
            return f.read().strip()
    except OSError:
        return None


def identity(pid):
    return (pid, start_time(pid))


def still_runs(identified):
    """True when the process named by `identity` exists still (as itself, not a reused pid)."""
    pid, started = identified
    return started is not None and start_time(pid) == started


def zombies(pid):
    """The zombie children of `pid`."""
    return [child for child in children(pid) if state(child) == "Z"]


def web_processes(pid):
    """The web engine's content processes among the children of `pid`."""
    return [child for child in children(pid) if (name(child) or "").startswith("WebKitWebProces")]


def tree_figures(pid):
    """Threads, open descriptors, resident memory (bytes), CPU time (seconds) and zombies of
    `pid` and its descendants, with the number of processes."""
    figures = {"processes": 0, "threads": 0, "fds": 0, "rss": 0, "cpu": 0.0, "zombies": 0}
    for member in descendants(pid):
        fields = _stat_fields(member)
        if fields is None:
            continue
        figures["processes"] += 1
        if fields[0] == "Z":
            figures["zombies"] += 1
            continue
        figures["threads"] += int(fields[17])
        figures["rss"] += int(fields[21]) * PAGE_SIZE
        figures["cpu"] += (int(fields[11]) + int(fields[12])) / CLOCK_TICKS
        try:
            figures["fds"] += len(os.listdir(f"/proc/{member}/fd"))
        except OSError:
            pass
    return figures


def living_under(folder):
    """The processes (other than this one) whose HOME or working folder lies in `folder`, with
    their command lines: what tests that used it as their scratch space left running."""
    found = []
    prefix = os.path.join(os.path.abspath(folder), "")
    for entry in os.listdir("/proc"):
        if not entry.isdigit() or int(entry) == os.getpid():
            continue
        try:
            cwd = os.readlink(f"/proc/{entry}/cwd")
            with open(f"/proc/{entry}/environ", "rb") as f:
                environ = f.read().split(b"\0")
            with open(f"/proc/{entry}/cmdline", "rb") as f:
                command = f.read().replace(b"\0", b" ").decode(errors="replace").strip()
        except OSError:
            continue
        homes = [v[5:].decode(errors="replace") for v in environ if v.startswith(b"HOME=")]
        if (cwd + "/").startswith(prefix) or any((h + "/").startswith(prefix) for h in homes):
            if state(int(entry)) not in (None, "Z"):
                found.append((int(entry), command))
    return found
