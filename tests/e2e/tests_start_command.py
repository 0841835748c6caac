"""README's start command (scripts/start.sh) on the display path, in a temporary HOME whose agent
definition runs the substitute panel of a deleted copy of the project: the definition is rewritten
for this build, Tramil shows the panel the agent serves, the bus daemon's fd-limit line is not
shown, and once Tramil ends the substitute panel is stopped and the port is free again."""

import os
import plistlib
import signal
import subprocess

from dev_panel import port_in_use, require_free_port
from harness import Group, Stack, _stop_process, check, wait_until
from launch_agent import SERVICE_LABEL

DEFAULT = "http://localhost:3460"
ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def _tramil_of(home, executable):
    """The process ids running `executable` with HOME=`home`."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            if os.readlink(f"/proc/{entry}/exe") != executable:
                continue
            with open(f"/proc/{entry}/environ", "rb") as f:
                environ = f.read().split(b"\0")
        except OSError:
            continue
        if f"HOME={home}".encode() in environ:
            found.append(int(entry))
    return found


class StartCommand(Group):
    name = "start command"

    def __init__(self, build_dir, root):
        super().__init__(build_dir, root)
        self.stack = Stack(build_dir, root, "start-command")
        self.proc = None

    def __enter__(self):
        self.stack.__enter__()
        return self

    def __exit__(self, *exc):
        try:
            if self.proc:
                _stop_process(self.proc, group=True)
        finally:
            self.stack.__exit__(*exc)

    def checks(self):
        return [("an agent of a deleted copy is rewritten; the panel it started is stopped with "
                 "Tramil", self.rewrites_and_stops)]

    def rewrites_and_stops(self):
        require_free_port(3460)
        home = self.stack.home
        plist = os.path.join(home, "Library", "LaunchAgents", SERVICE_LABEL + ".plist")
        os.makedirs(os.path.dirname(plist), exist_ok=True)
        with open(plist, "wb") as f:
            plistlib.dump({"Label": SERVICE_LABEL,
                           "ProgramArguments": ["/gone/clone/build/tramil-dev-panel"]}, f)
        env = {key: value for key, value in self.stack.env().items()
               if key not in ("DBUS_SESSION_BUS_ADDRESS", "TRAMIL_LIBEXEC_DIR")}
        env["TRAMIL_BUILD_DIR"] = self.build_dir
        out_path = os.path.join(self.stack.dir, "start.out")
        with open(out_path, "w") as out:
            self.proc = subprocess.Popen(["bash", os.path.join(ROOT, "scripts", "start.sh")],
                                         env=env, cwd=self.stack.dir, stdin=subprocess.DEVNULL,
                                         stdout=out, stderr=subprocess.STDOUT,
                                         start_new_session=True)
        log = self.stack.log
        ready = log.wait_for(f"panel {DEFAULT}: ready", 300)
        log.wait_for(f"página: cargada {DEFAULT}/", 30, ready)
        with open(plist, "rb") as f:
            program = plistlib.load(f)["ProgramArguments"][0]
        check(program == os.path.join(self.build_dir, "tramil-dev-panel"),
              f"the definition still runs {program}")
        check(port_in_use(3460) is not None, "nothing serves the panel")

        tramil = wait_until(lambda: _tramil_of(home, os.path.join(self.build_dir, "tramil")), 10,
                            "the Tramil process of the start command")
        check(len(tramil) == 1, f"Tramil processes {tramil}")
        os.kill(tramil[0], signal.SIGTERM)
        status = self.proc.wait(30)
        self.proc = None
        wait_until(lambda: port_in_use(3460) is None, 10, "the substitute panel to stop")
        with open(out_path, encoding="utf-8") as f:
            text = f.read()
        # SIGTERM ends Tramil as «Salir de Tramil» does, and start.sh passes its status on.
        check(status == 0, f"start.sh ended with {status}")
        for said in ("se ha reescrito para que arranque", "Se ha parado el panel sustituto"):
            check(said in text, f"start.sh did not say «{said}…»: {text[-1500:]}")
        check("Failed to set fd limit" not in text, "the bus daemon's fd-limit line was shown")


GROUPS = [StartCommand]
