"""README's start command (scripts/start.sh) in a temporary HOME, ended with Ctrl+C (SIGINT to its
process group, as a terminal sends it).

On the display path, the agent definition runs the substitute panel of a deleted copy of the
project: it is rewritten for this build, Tramil shows the panel the agent serves, and once Tramil
ends the substitute panel is stopped, the definition and the agent's record are gone and the port
is free again. Without a display, the command runs Tramil on a virtual display of its own, saves one
screenshot. Either way Ctrl+C reaches the command alone, which ends Tramil as «Salir de Tramil»
does before its bus and its display go; only Tramil's own lines and the command's Spanish lines
reach the terminal, and the status is 130."""

import glob
import os
import plistlib
import re
import signal
import subprocess

from dev_panel import port_in_use, require_free_port
from harness import SharedStack, _stop_process, check, wait_until
from launch_agent import SERVICE_LABEL

DEFAULT = "http://localhost:3460"
ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
# What must never reach the person at the terminal: build progress, the bus daemon and the
# services it activates, the toolkit's complaints about a display that went away.
CHATTER = re.compile(r"^\[\d+/\d+\] |^-- |Failed to set fd limit|SpiRegistry|dbus-daemon|"
                     r"X connection to|Error reading events from display")


def _processes_of(home, executable):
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


class StartCommand(SharedStack):
    name = "start command"
    # The command builds the tree first: were the build behind the sources (a commit since, which
    # changes the build's identity), it would link the executable anew under the other groups.
    # Runs after them (run.py).
    alone = True
    folder = "start-command"

    def __init__(self, build_dir, root):
        super().__init__(build_dir, root)
        self.proc = None  # the start command a check runs

    def ready(self):
        self.stack.at_end(self._stop_started)

    def _stop_started(self):
        if self.proc:
            _stop_process(self.proc, group=True)

    def checks(self):
        return [
            ("an agent of a deleted copy is rewritten; Ctrl+C stops the panel it started and "
             "removes the definition", self.rewrites_and_cleans_up),
            ("without a display: one screenshot, Tramil ends before its display, status 130",
             self.without_display),
        ]

    @property
    def plist(self):
        return os.path.join(self.stack.home, "Library", "LaunchAgents", SERVICE_LABEL + ".plist")

    @property
    def agent_record(self):
        return os.path.join(self.stack.home, ".cache", "tramil", "launchctl",
                            SERVICE_LABEL + ".pid")

    def start(self, name, display=True):
        env = {key: value for key, value in self.stack.env().items()
               if key not in ("DBUS_SESSION_BUS_ADDRESS", "TRAMIL_LIBEXEC_DIR")}
        if not display:
            env.pop("DISPLAY", None)
            env.pop("WAYLAND_DISPLAY", None)
        env["TRAMIL_BUILD_DIR"] = self.build_dir
        out_path = os.path.join(self.stack.dir, name + ".out")
        with open(out_path, "w") as out:
            self.proc = subprocess.Popen(["bash", os.path.join(ROOT, "scripts", "start.sh")],
                                         env=env, cwd=self.stack.dir, stdin=subprocess.DEVNULL,
                                         stdout=out, stderr=subprocess.STDOUT,
                                         start_new_session=True)
        return out_path

    def its_xvfb(self):
        """The virtual displays of the start command (not the group's own)."""
        return [pid for pid in _processes_of(self.stack.home, "/usr/bin/Xvfb")
                if pid != self.stack._xvfb.pid]

    def ctrl_c(self):
        os.killpg(self.proc.pid, signal.SIGINT)
        status = self.proc.wait(60)
        self.proc = None
        return status

    def ended_first(self, start):
        """Ctrl+C reached the script alone, which asked Tramil to end as «Salir de Tramil» does,
        before its bus and its display went."""
        lines = self.stack.log.messages()[start:]
        check("se cierra: señal SIGTERM" in lines, f"Tramil was not asked to end: {lines[-5:]}")
        check(not [line for line in lines if line.startswith("se cierra: se perdió")],
              f"Tramil lost its bus or display first: {lines[-5:]}")

    def said(self, out_path):
        with open(out_path, encoding="utf-8") as f:
            text = f.read()
        chatter = [line for line in text.splitlines() if CHATTER.search(line)]
        check(not chatter, f"start.sh showed {chatter[:5]}")
        check("\n[tramil] panel http://localhost:3460: ready\n" in text,
              f"Tramil's own lines did not reach the terminal: {text[-1500:]}")
        return text

    def rewrites_and_cleans_up(self):
        require_free_port(3460)
        os.makedirs(os.path.dirname(self.plist), exist_ok=True)
        with open(self.plist, "wb") as f:
            plistlib.dump({"Label": SERVICE_LABEL,
                           "ProgramArguments": ["/gone/clone/build/tramil-dev-panel"]}, f)
        out_path = self.start("display")
        log = self.stack.log
        start = len(log.messages())
        ready = log.wait_for(f"panel {DEFAULT}: ready", 300, start)
        log.wait_for(f"página: cargada {DEFAULT}/", 30, ready)
        with open(self.plist, "rb") as f:
            program = plistlib.load(f)["ProgramArguments"][0]
        check(program == os.path.join(self.build_dir, "tramil-dev-panel"),
              f"the definition still runs {program}")
        check(port_in_use(3460) is not None, "nothing serves the panel")
        check(os.path.exists(self.agent_record), "the agent's record was not written")

        status = self.ctrl_c()
        check(status == 130, f"start.sh ended with {status}")
        check(not _processes_of(self.stack.home, os.path.join(self.build_dir, "tramil")),
              "Tramil still runs")
        wait_until(lambda: port_in_use(3460) is None, 10, "the substitute panel to stop")
        check(not os.path.exists(self.plist), "the agent definition stayed")
        check(not os.path.exists(self.agent_record), "the agent's record stayed")
        text = self.said(out_path)
        for said in ("se ha reescrito para que arranque", "Se ha parado el panel sustituto",
                     "Se ha quitado el agente"):
            check(said in text, f"start.sh did not say «{said}…»: {text[-1500:]}")
        check(os.path.exists(os.path.join(self.build_dir, "build.log")),
              "the build's log is not kept")
        self.ended_first(start)

    def without_display(self):
        require_free_port(3460)
        for old in glob.glob(os.path.join(self.build_dir, "pantalla*.png")):
            os.remove(old)
        start = len(self.stack.log.messages())
        out_path = self.start("no-display", display=False)
        wait_until(lambda: "Panel cargado. Captura" in open(out_path, encoding="utf-8").read(),
                   300, "start.sh to show the panel and take its screenshot")
        shots = sorted(os.path.basename(p)
                       for p in glob.glob(os.path.join(self.build_dir, "pantalla*")))
        check(shots == ["pantalla.png"], f"screenshots {shots}")
        xvfb = self.its_xvfb()
        check(len(xvfb) == 1, f"Xvfb processes of the start command: {xvfb}")

        status = self.ctrl_c()
        check(status == 130, f"start.sh ended with {status}")
        check(not _processes_of(self.stack.home, os.path.join(self.build_dir, "tramil")),
              "Tramil still runs")
        check(not self.its_xvfb(), "its Xvfb still runs")
        wait_until(lambda: port_in_use(3460) is None, 10, "the substitute panel to stop")
        check(not os.path.exists(self.plist), "the agent definition stayed")
        self.said(out_path)
        # Nothing its processes said speaks of losing the display either.
        with open(os.path.join(self.build_dir, "start.log"), encoding="utf-8",
                  errors="replace") as f:
            lost = [line for line in f
                    if "X connection to" in line or "Error reading events from display" in line]
        check(not lost, f"Tramil lost its display first: {lost}")
        self.ended_first(start)


GROUPS = [StartCommand]
