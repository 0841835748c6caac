"""A cgroup of one program's own, for the CPU time of its whole process tree."""

import os
import time


class CpuGroup:
    """A cgroup of the program's own, where the system lets us make one (root, cgroup v1 cpuacct
    or v2): its CPU time counts every thread and process that ran in it, those that ended during
    the span included, which the per-thread figures miss. Nothing when it cannot be made."""

    ROOTS = (("/sys/fs/cgroup/cpuacct", "cpuacct.usage"), ("/sys/fs/cgroup", "cpu.stat"))

    def __init__(self, name):
        self.path = self.usage_file = None
        for root, usage in self.ROOTS:
            if not os.path.exists(os.path.join(root, "cgroup.procs")):
                continue
            if usage == "cpu.stat" and not os.path.exists(os.path.join(root, "cgroup.controllers")):
                continue
            try:
                path = os.path.join(root, name)
                os.mkdir(path)
            except OSError:
                continue
            self.path, self.usage_file = path, os.path.join(path, usage)
            return

    def enter(self):
        """Moves the calling process in; for a child, before its exec."""
        if self.path:
            with open(os.path.join(self.path, "cgroup.procs"), "w") as f:
                f.write(str(os.getpid()))

    def ns(self):
        if not self.path:
            return None
        with open(self.usage_file) as f:
            text = f.read()
        if self.usage_file.endswith("cpuacct.usage"):
            return int(text)
        fields = dict(line.split() for line in text.splitlines())
        return int(fields["usage_usec"]) * 1000

    def remove(self):
        for _ in range(50):  # the last processes of the tree may take a moment to go
            if not self.path:
                return
            try:
                os.rmdir(self.path)
                return
            except OSError:
                time.sleep(0.1)
