"""The command line of the real executable: --version, --help, an unknown option and --autostart
are answered without a window, without a display and without the log; with no display, or one
that cannot be opened, the application ends with one Spanish line naming the variable to set.

A display here is a pair of listeners standing in for a Wayland compositor (a Unix socket in
XDG_RUNTIME_DIR) and an X server (the abstract Unix socket of its display number, private to the
tests' network namespace) that note the process id of each connection and close it at once; so
a run that contacts a display is seen, and one that tries to open it fails."""

import os
import shutil
import socket
import struct
import subprocess
import tempfile
import threading

from harness import APPLICATION_ID, VERSION, Group, check

X_DISPLAY_NUMBER = 57
WAYLAND_NAME = "wayland-tramil-test"
USAGE_START = "Uso: tramil [OPCIÓN]\n"
NO_DISPLAY = ("no se puede abrir la pantalla: no hay ninguna (ni DISPLAY ni WAYLAND_DISPLAY "
              "están definidas); defina DISPLAY (X11, por ejemplo DISPLAY=:0) o WAYLAND_DISPLAY "
              "(Wayland) y vuelva a abrir Tramil")
UNREACHABLE = (f"no se puede abrir la pantalla: no se pudo conectar con "
               f"WAYLAND_DISPLAY=«{WAYLAND_NAME}» ni DISPLAY=«:{X_DISPLAY_NUMBER}»; "
               "compruebe que esa pantalla está en marcha y que la variable la nombra")


class _CountingListener:
    """Accepts connections on the Unix socket `sock`, notes the process id of each peer and
    closes it at once."""

    def __init__(self, sock):
        self.sock = sock
        self.peers = []
        self._stop = threading.Event()
        sock.settimeout(0.1)
        self._thread = threading.Thread(target=self._serve, daemon=True)
        self._thread.start()

    def _serve(self):
        while not self._stop.is_set():
            try:
                conn, _ = self.sock.accept()
            except (socket.timeout, OSError):
                continue
            credentials = conn.getsockopt(socket.SOL_SOCKET, socket.SO_PEERCRED,
                                          struct.calcsize("3i"))
            self.peers.append(struct.unpack("3i", credentials)[0])
            conn.close()

    def close(self):
        self._stop.set()
        self._thread.join(5)
        self.sock.close()


class CommandLine(Group):
    name = "command line"

    def __enter__(self):
        self.dir = tempfile.mkdtemp(prefix="command-line-", dir=self.root)
        self.runtime = os.path.join(self.dir, "runtime")
        os.makedirs(self.runtime, mode=0o700)
        wayland = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        wayland.bind(os.path.join(self.runtime, WAYLAND_NAME))
        wayland.listen(16)
        x = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        x.bind(f"\0/tmp/.X11-unix/X{X_DISPLAY_NUMBER}")
        x.listen(16)
        self.listeners = [_CountingListener(wayland), _CountingListener(x)]
        return self

    def __exit__(self, *_):
        for listener in self.listeners:
            listener.close()

    def checks(self):
        return [
            ("--version, --help and an unknown option: texts, statuses, no display, no log",
             self.options),
            ("no display at all: one Spanish line in the log and on standard error, status 1",
             self.no_display),
            ("a display that cannot be opened: it is contacted and named, status 1",
             self.unreachable_display),
            ("--autostart on writes a valid XDG autostart entry, off removes it", self.autostart),
        ]

    # The parts every check uses.

    def _home(self, name):
        home = os.path.join(self.dir, name)
        os.makedirs(home)
        return home

    def _run(self, home, *arguments, display=True, extra_env=None):
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": home, "LANG": "C.UTF-8",
               "XDG_RUNTIME_DIR": self.runtime, "NO_AT_BRIDGE": "1"}
        if display:
            env.update({"WAYLAND_DISPLAY": WAYLAND_NAME, "DISPLAY": f":{X_DISPLAY_NUMBER}"})
        env.update(extra_env or {})
        proc = subprocess.Popen([os.path.join(self.build_dir, "tramil"), *arguments], env=env,
                                cwd=home, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, text=True)
        try:
            out, err = proc.communicate(timeout=60)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.communicate()
            raise
        result = subprocess.CompletedProcess(proc.args, proc.returncode, out, err)
        return result, self._contacts(proc.pid)

    def _contacts(self, pid):
        """How many times process `pid` connected to the displays."""
        return sum(listener.peers.count(pid) for listener in self.listeners)

    @staticmethod
    def _log_path(home):
        return os.path.join(home, "Library", "Logs", APPLICATION_ID, "tramil.log")

    @staticmethod
    def _log_lines(home):
        with open(CommandLine._log_path(home), encoding="utf-8") as f:
            return [line.rstrip("\n")[20:] for line in f]

    # The checks.

    def options(self):
        home = self._home("options")
        cases = [
            # (arguments, status, standard output, how standard error starts)
            (["--version"], 0, f"Tramil {VERSION}\n", None),
            (["--help"], 0, USAGE_START, None),
            (["-h"], 0, USAGE_START, None),
            (["--bogus"], 64, "", "tramil: opción desconocida: «--bogus»\n" + USAGE_START),
            (["--display=:0"], 64, "", "tramil: opción desconocida: «--display=:0»\n"),
            (["--autostart", "maybe"], 64, "",
             "tramil: la opción «--autostart» admite «on» u «off», no «maybe»\n"),
            (["panel"], 64, "", "tramil: argumento de más: «panel»\n"),
        ]
        for arguments, status, out, err in cases:
            result, contacts = self._run(home, *arguments)
            what = " ".join(arguments)
            check(result.returncode == status, f"{what}: status {result.returncode}")
            check(result.stdout.startswith(out) and (out != "" or result.stdout == ""),
                  f"{what}: standard output {result.stdout[:200]!r}")
            if err is None:
                check(result.stderr == "", f"{what}: standard error {result.stderr[:200]!r}")
            else:
                check(result.stderr.startswith(err), f"{what}: standard error "
                      f"{result.stderr[:200]!r}")
                check(USAGE_START in result.stderr, f"{what}: no usage on standard error")
            check(contacts == 0, f"{what}: the display was contacted {contacts} times")
        usage = self._run(home, "--help")[0].stdout
        for text in ("--autostart on|off", f"(~/.config/autostart/{APPLICATION_ID}.desktop)\n",
                     "PANEL_URL", "HOME", "TRAMIL_RESTARTS", "TRAMIL_AGENT_DRYRUN",
                     "TRAMIL_AGENT_PRUEBA", "TRAMIL_LIBEXEC_DIR",
                     f"~/Library/Logs/{APPLICATION_ID}/tramil.log"):
            check(text in usage, f"--help does not name {text}")
        check(os.listdir(home) == [], f"the options left {os.listdir(home)} in HOME")

    def no_display(self):
        home = self._home("no-display")
        result, contacts = self._run(home, display=False)
        check(result.returncode == 1, f"status {result.returncode}; {result.stderr[-300:]!r}")
        lines = result.stderr.splitlines()
        check(len(lines) == 2 and lines[0].startswith(f"[tramil] arranca Tramil {VERSION} ") and
              lines[1] == f"[tramil] {NO_DISPLAY}", f"standard error {result.stderr!r}")
        logged = self._log_lines(home)
        check(len(logged) == 2 and logged[1] == NO_DISPLAY, f"log {logged}")
        check(contacts == 0, f"contacted a display {contacts} times")

    def unreachable_display(self):
        home = self._home("unreachable")
        result, contacts = self._run(home)
        check(result.returncode == 1, f"status {result.returncode}; {result.stderr[-300:]!r}")
        check(contacts >= 2, f"the Wayland and X listeners saw {contacts} connections")
        lines = result.stderr.splitlines()
        check(lines[-1] == f"[tramil] {UNREACHABLE}", f"standard error {result.stderr!r}")
        check("Gtk-WARNING" not in result.stderr and "cannot open display" not in result.stderr,
              f"the toolkit's own warning: {result.stderr!r}")
        check(self._log_lines(home)[-1] == UNREACHABLE, f"log {self._log_lines(home)}")

    def autostart(self):
        home = self._home("autostart")
        entry = os.path.join(home, ".config", "autostart", f"{APPLICATION_ID}.desktop")
        on, contacts = self._run(home, "--autostart", "on")
        check(on.returncode == 0, f"on: status {on.returncode}: {on.stderr!r}")
        check(on.stdout == f"Tramil se abrirá al iniciar la sesión: se ha escrito {entry}.\n",
              f"on: {on.stdout!r}")
        with open(entry) as f:
            text = f.read()
        check(f"\nExec={os.path.join(self.build_dir, 'tramil')}\n" in text, f"entry {text!r}")
        validator = shutil.which("desktop-file-validate")
        check(validator is not None, "desktop-file-validate is not installed")
        valid = subprocess.run([validator, entry], capture_output=True, text=True, timeout=30)
        check(valid.returncode == 0 and valid.stdout.strip() == "",
              f"desktop-file-validate: {valid.stdout}{valid.stderr}")

        check(f"\nTryExec={os.path.join(self.build_dir, 'tramil')}\n" in text, f"entry {text!r}")
        self._autostart_skipped_once_removed()
        self._system_words_in_spanish()

        config = os.path.join(self.dir, "xdg-config")
        elsewhere, _ = self._run(home, "--autostart=on", extra_env={"XDG_CONFIG_HOME": config})
        check(elsewhere.returncode == 0 and os.path.exists(
            os.path.join(config, "autostart", f"{APPLICATION_ID}.desktop")),
            f"XDG_CONFIG_HOME: {elsewhere.stdout!r} {elsewhere.stderr!r}")

        off, more = self._run(home, "--autostart", "off")
        check(off.returncode == 0 and off.stdout ==
              f"Tramil ya no se abrirá al iniciar la sesión: se ha borrado {entry}.\n",
              f"off: {off.returncode} {off.stdout!r}")
        check(not os.path.exists(entry), "the entry is still there")
        again, _ = self._run(home, "--autostart", "off")
        check(again.returncode == 0 and "no había" in again.stdout, f"again: {again.stdout!r}")
        for state in ("on", "off"):
            nowhere, _ = self._run(home, "--autostart", state, extra_env={"HOME": ""})
            check(nowhere.returncode == 1 and nowhere.stdout == "" and nowhere.stderr ==
                  "tramil: no se sabe dónde guardar la entrada de inicio: defina HOME.\n",
                  f"{state} without HOME: {nowhere.returncode} {nowhere.stderr!r}")
        check(contacts + more == 0, "--autostart contacted the display")
        check(not os.path.exists(os.path.join(home, "Library")), "--autostart wrote the log")

    def _system_words_in_spanish(self):
        """The system's description of an error that --autostart meets is Spanish, under any
        locale: the C library's own words, from its Spanish catalogue."""
        home = self._home("config-is-a-file")
        with open(os.path.join(home, ".config"), "w") as f:
            f.write("not a folder")
        folder = os.path.join(home, ".config", "autostart")
        want = f"tramil: No se pudo crear la carpeta {folder}: No es un directorio.\n"
        for locale in ({"LANG": "C"}, {"LANG": "C.UTF-8"}, {"LANG": "es_ES.UTF-8"},
                       {"LANG": "de_DE.UTF-8"}, {"LANG": "C", "LC_ALL": "en_US.UTF-8"},
                       {"LANG": "C.UTF-8", "LANGUAGE": "de:en"}):
            on, _ = self._run(home, "--autostart", "on", extra_env=locale)
            check(on.returncode == 1 and on.stderr == want,
                  f"{locale}: {on.returncode} {on.stderr!r}")

    def _autostart_skipped_once_removed(self):
        """The session's own reader of autostart entries (systemd's generator) starts a copy of
        Tramil that is there and skips the entry once that copy is removed, as after
        `apt remove`."""
        generator = "/usr/lib/systemd/user-generators/systemd-xdg-autostart-generator"
        check(os.access(generator, os.X_OK), f"no {generator}")
        home = self._home("autostart-removed")
        copy = os.path.join(self.dir, "removed", "bin", "tramil")
        os.makedirs(os.path.dirname(copy))
        shutil.copy2(os.path.join(self.build_dir, "tramil"), copy)

        def units():
            out = os.path.join(self.dir, f"units-{len(os.listdir(self.dir))}")
            os.makedirs(out)
            env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": home,
                   "XDG_CONFIG_DIRS": os.path.join(self.dir, "no-system-entries"),
                   "SYSTEMD_LOG_LEVEL": "debug", "SYSTEMD_LOG_TARGET": "console"}
            ran = subprocess.run([generator, out, out, out], env=env, capture_output=True,
                                 text=True, timeout=30)
            check(ran.returncode == 0, f"the generator: {ran.returncode} {ran.stderr}")
            return sorted(name for name in os.listdir(out) if name.endswith(".service")), ran

        on = subprocess.run([copy, "--autostart", "on"], env={"HOME": home, "LANG": "C.UTF-8"},
                            capture_output=True, text=True, timeout=60)
        check(on.returncode == 0, f"the copy's --autostart on: {on.returncode} {on.stderr!r}")
        made, _ = units()
        check(made == [f"app-{APPLICATION_ID}@autostart.service"], f"units while there: {made}")
        os.unlink(copy)
        made, ran = units()
        check(made == [] and "TryExec" in ran.stderr,
              f"units once removed: {made}; the generator said {ran.stderr!r}")


GROUPS = [CommandLine]
