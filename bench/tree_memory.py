"""The memory of a process tree, three ways, in KiB:

- tree-local: every resident page of the tree counted once, however many of its processes map
  it, and whatever else on the machine maps it too. It reads the page frames behind each
  process's resident mappings from /proc/PID/pagemap, which gives them only to root (without it,
  None). This is the benchmark's memory figure: it depends on the tree alone.
- by file: the second, independent estimate from /proc/PID/smaps alone: each process's private
  pages, plus, for every file (or shared anonymous object) the tree maps, the largest shared
  resident size any one of its processes has of it. It leaves out what two processes share of a
  file at different places, so it comes a little under the tree-local figure.
- PSS and RSS summed from smaps_rollup, for reference: PSS divides a shared page among every
  process on the machine that maps it, so it moves with whatever else runs."""

import array
import os

PAGE = os.sysconf("SC_PAGE_SIZE")
PRESENT = 1 << 63
FRAME_BITS = (1 << 55) - 1


def _resident_ranges(pid):
    """(start, end, what is mapped) of every mapping of `pid` with resident pages."""
    ranges, current = [], None
    with open(f"/proc/{pid}/smaps") as f:
        for line in f:
            fields = line.split()
            first = fields[0] if fields else ""
            if "-" in first and not first.endswith(":"):
                start, end = (int(x, 16) for x in first.split("-"))
                current = (start, end, " ".join(fields[5:]) or "[anonymous]")
            elif first == "Rss:" and current and int(fields[1]) > 0:
                ranges.append(current)
    return ranges


def _frames(pid, by_name=None, key=None):
    """The page frames resident in `pid`; with `by_name`, also added to the set of the name of
    what maps them (`key(pid, name)` when given)."""
    frames = set()
    with open(f"/proc/{pid}/pagemap", "rb") as pagemap:
        for start, end, name in _resident_ranges(pid):
            pagemap.seek(start // PAGE * 8)
            entries = array.array("Q")
            entries.frombytes(pagemap.read((end - start) // PAGE * 8))
            found = {e & FRAME_BITS for e in entries if e & PRESENT}
            frames |= found
            if by_name is not None:
                by_name.setdefault(key(pid, name) if key else name, set()).update(found)
    frames.discard(0)  # not a frame number: what pagemap shows without the right to see them
    return frames


def tree_local_by_name_kib(pids, key=None):
    """{what is mapped (a file's path, [heap], [anonymous]…, or `key(pid, name)` of it): KiB},
    each page once in the tree, and {pid: KiB of the pages only that process has}; None without
    root."""
    if os.geteuid() != 0:
        return None, None
    by_name, per_process = {}, {}
    for pid in pids:
        try:
            per_process[pid] = _frames(pid, by_name, key)
        except (FileNotFoundError, ProcessLookupError, PermissionError):
            continue
    only = {}
    for pid, frames in per_process.items():
        others = set().union(*(f for p, f in per_process.items() if p != pid))
        only[pid] = len(frames - others) * PAGE // 1024
    return ({name: len(frames - {0}) * PAGE // 1024 for name, frames in by_name.items()}, only)


def tree_local_kib(pids):
    if os.geteuid() != 0:
        return None
    frames = set()
    for pid in pids:
        try:
            frames |= _frames(pid)
        except (FileNotFoundError, ProcessLookupError, PermissionError):
            continue
    return len(frames) * PAGE // 1024


def by_file_kib(pids):
    private, shared = 0, {}
    for pid in pids:
        try:
            with open(f"/proc/{pid}/smaps") as f:
                mine, key = {}, None
                for line in f:
                    fields = line.split()
                    if "-" in fields[0] and not fields[0].endswith(":"):
                        inode = fields[4] if len(fields) > 4 else "0"
                        # Private anonymous memory has inode 0: only its private pages count.
                        key = (fields[3], inode) if inode != "0" else None
                    elif fields[0] in ("Private_Clean:", "Private_Dirty:"):
                        private += int(fields[1])
                    elif fields[0] in ("Shared_Clean:", "Shared_Dirty:") and key:
                        mine[key] = mine.get(key, 0) + int(fields[1])
            for key, kib in mine.items():
                shared[key] = max(shared.get(key, 0), kib)
        except (FileNotFoundError, ProcessLookupError, PermissionError):
            continue
    return private + sum(shared.values())


def rollup_kib(pids):
    """Summed RSS and PSS."""
    rss = pss = 0
    for pid in pids:
        try:
            with open(f"/proc/{pid}/smaps_rollup") as f:
                for line in f:
                    if line.startswith("Rss:"):
                        rss += int(line.split()[1])
                    elif line.startswith("Pss:"):
                        pss += int(line.split()[1])
        except (FileNotFoundError, ProcessLookupError, PermissionError):
            continue
    return rss, pss
