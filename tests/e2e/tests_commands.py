"""The panel commands show_in_finder, open_agent and open_login called end to end: from the buttons
of the substitute panel's page on the default address, through the bridge, to the `open` helper
(a recording fake that checks the exact arguments); the start-up rehearsal of TRAMIL_AGENT_PRUEBA;
the cross-origin frame of that page; and the same page served on another address (PANEL_URL),
where the permission layer refuses all three."""

import http.client
import json
import os
import shutil

from dev_panel import DevPanel, port_in_use
from harness import Group, SharedStack, Stack, check, wait_until
from pages import PageServer, html

DEFAULT_PORT = 3460
CLAUDE_SESSION = "2025-03-14-091500-claude-guion-de-prueba.md"
CODEX_SESSION = "2025-03-14-093000-codex-montaje-de-prueba.md"
REHEARSAL_LINE = "Producir: ensayo pedido con TRAMIL_AGENT_PRUEBA (la página lo pide a la app)"


def buttons_of(panel):
    """The ids of the page's command buttons, in the order of the page (and of the keyboard
    focus)."""
    return [call["id"] for call in panel.calls()]


def demo_home(stack):
    """The folders of the substitute panel's demo and a real installation record naming them,
    the agent tools in ~/.local/bin, and quiet zsh start-up files."""
    demo = os.path.join(stack.home, "tramil-demo")
    folders = {name: os.path.join(demo, name)
               for name in ("biblioteca", "sesiones", "proyecto", "trabajo")}
    for folder in folders.values():
        os.makedirs(folder, exist_ok=True)
    channel = os.path.join(folders["biblioteca"], "Cocina en casa")
    os.makedirs(channel, exist_ok=True)
    _write(os.path.join(channel, "pan-de-masa-madre.mp4"), "vídeo")
    for session in (CLAUDE_SESSION, CODEX_SESSION):
        _write(os.path.join(folders["sesiones"], session), "# Sesión de prueba\nuna línea\n")
    _write(os.path.join(folders["proyecto"], "package.json"),
           json.dumps({"name": "panel", "scripts": {"login": "echo login"}}))
    for tool in ("claude", "codex"):
        path = os.path.join(stack.home, ".local", "bin", tool)
        _write(path, "#!/bin/sh\nexit 0\n")
        os.chmod(path, 0o755)
    for name in (".zshenv", ".zprofile", ".zshrc", ".zlogin"):
        _write(os.path.join(stack.home, name), "")
    record = {"service": "es.tramil.tramil.ui", "library": folders["biblioteca"],
              "project": folders["proyecto"], "workdir": folders["trabajo"],
              "sessions": folders["sesiones"]}
    _write(os.path.join(stack.support_folder, "instalacion.json"), json.dumps(record))
    return folders


def _write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        f.write(text)


class RecordingOpen:
    """The `open` helper replaced by a fake that records each call's arguments (NUL-separated,
    count first) and succeeds."""

    def __init__(self, stack):
        self.path = os.path.join(stack.dir, "open.args")
        script = os.path.join(stack.libexec, "open")
        with open(script + ".tmp", "w") as f:
            f.write(f"#!/bin/sh\nprintf '%s\\0' \"$#\" \"$@\" >> '{self.path}'\n")
        os.chmod(script + ".tmp", 0o755)
        os.replace(script + ".tmp", script)

    def calls(self):
        try:
            with open(self.path, "rb") as f:
                tokens = f.read().decode().split("\0")[:-1]
        except FileNotFoundError:
            return []
        calls, i = [], 0
        while i < len(tokens):
            count = int(tokens[i])
            calls.append(tokens[i + 1:i + 1 + count])
            i += 1 + count
        return calls


def replies(panel):
    connection = http.client.HTTPConnection("127.0.0.1", panel.control_port, timeout=10)
    try:
        connection.request("GET", "/replies")
        answer = json.loads(connection.getresponse().read())
    finally:
        connection.close()
    if isinstance(answer, dict):
        answer = answer.get("replies", [])
    return answer


def wait_reply(panel, reply_id, timeout=30):
    def find():
        found = [entry for entry in replies(panel) if entry.get("id") == reply_id]
        return found[-1] if found else None
    return wait_until(find, timeout, f"the page's reply {reply_id!r}")


def press_buttons(stack, window, panel):
    """Presses the page's command buttons one after the other from the keyboard (Tab moves the
    focus to the next one, space presses it), each once its predecessor has answered."""
    stack.xdotool("windowfocus", "--sync", str(window))
    for button in buttons_of(panel):
        stack.xdotool("key", "--clearmodifiers", "Tab")
        stack.xdotool("key", "--clearmodifiers", "space")
        wait_reply(panel, button)


def press_in_order(stack, window, panel, pressed, focused=None, timeout=30):
    """Presses the buttons `pressed` from the keyboard, each once its predecessor has answered
    (within `timeout` seconds), moving the focus from one to the next; `focused` is the button
    that has the focus, None for none. Returns the button left with the focus."""
    stack.xdotool("windowfocus", "--sync", str(window))
    order = buttons_of(panel)
    at = order.index(focused) if focused else -1
    for button in pressed:
        index = order.index(button)
        key = "Tab" if index > at else "shift+Tab"
        for _ in range(abs(index - at)):
            stack.xdotool("key", "--clearmodifiers", key)
        stack.xdotool("key", "--clearmodifiers", "space")
        at = index
        wait_reply(panel, button, timeout)
    return order[at]


def launcher_of(settings):
    check(settings.endswith(".terminal"), f"not a settings file: {settings}")
    return settings[:-len(".terminal")] + ".command"


class Commands(SharedStack):
    name = "commands"
    folder = "commands"

    def ready(self):
        self.folders = demo_home(self.stack)
        self.open = RecordingOpen(self.stack)
        self.panel = DevPanel(self.stack, DEFAULT_PORT).start()
        self.stack.at_end(self.panel.stop)
        self.app = self.stack.start_app(extra_env={
            "TRAMIL_AGENT_DRYRUN": "1", "TRAMIL_AGENT_PRUEBA": CLAUDE_SESSION})
        self.window = self.app.main_window()
        self.stack.log.wait_for(f"página: cargada http://localhost:{DEFAULT_PORT}/", 60)
        # The rehearsal comes 4 s after the ready phase; the buttons are pressed after it.
        self.stack.log.wait_for(
            lambda line: line.startswith(f"Producir: Claude Code con {CLAUDE_SESSION}"), 60)
        press_buttons(self.stack, self.window, self.panel)

    def checks(self):
        return [
            ("the rehearsal asks the page, which asks open_agent in a dry run", self.rehearsal),
            ("show_in_finder reveals a library file and a channel", self.reveal),
            ("show_in_finder refuses a file outside the library", self.reveal_outside),
            ("open_agent with Codex opens a dry-run launcher in Terminal", self.agent),
            ("open_login opens its launcher; a bad alias is refused", self.login),
            ("boot_status is refused to the panel", self.boot_status),
            ("the cross-origin frame gets nowhere", self.frame),
            ("with PANEL_URL on another address the permission layer refuses all three",
             self.other_address),
        ]

    def _messages(self):
        return self.stack.log.messages()

    def _terminal_calls(self):
        return [c for c in self.open.calls() if c[:2] == ["-a", "Terminal"]]

    def rehearsal(self):
        messages = self._messages()
        check(REHEARSAL_LINE in messages, "no rehearsal line in the log")
        line = next(m for m in messages
                    if m.startswith(f"Producir: Claude Code con {CLAUDE_SESSION}"))
        check(messages.index(REHEARSAL_LINE) < messages.index(line), "rehearsal line comes after")
        prefix = (f"Producir: Claude Code con {CLAUDE_SESSION}, sin pedir permisos, "
                  "EN PRUEBA: no se lanza (")
        check(line.startswith(prefix) and line.endswith(".command)"), f"rehearsal: {line!r}")
        launcher = line[len(prefix):-1]
        calls = self._terminal_calls()
        check(calls and len(calls[0]) == 3 and launcher_of(calls[0][2]) == launcher,
              f"open calls {calls} for launcher {launcher}")
        with open(launcher) as f:
            script = f.read()
        check("echo 'PRUEBA (TRAMIL_AGENT_DRYRUN=1): no se lanza ningún agente.'" in script,
              "the launcher is not a dry run")
        check("--permission-mode bypassPermissions" in script, "no bypass flag in the launcher")

    def reveal(self):
        library = os.path.realpath(self.folders["biblioteca"])
        file = os.path.join(library, "Cocina en casa", "pan-de-masa-madre.mp4")
        channel = os.path.join(library, "Cocina en casa")
        for button, path in (("show-file", file), ("show-channel", channel)):
            entry = wait_reply(self.panel, button)
            check(entry.get("ok") is True and entry.get("value") is None,
                  f"{button}: {entry}")
            check(f"Finder: {path}" in self._messages(), f"no log line for {path}")
        reveals = [c for c in self.open.calls() if c[:1] == ["-R"]]
        check(reveals[:2] == [["-R", file], ["-R", channel]], f"open -R calls: {reveals}")

    def reveal_outside(self):
        entry = wait_reply(self.panel, "show-outside")
        check(entry.get("ok") is False
              and entry.get("error") == "Esa ruta está fuera de la biblioteca.",
              f"show-outside: {entry}")
        check('Finder: rechazado (Outside): File("/etc/hosts")' in self._messages(),
              "no rejection line")
        check(["-R", "/etc/hosts"] not in self.open.calls(), "/etc/hosts was revealed")

    def agent(self):
        entry = wait_reply(self.panel, "open-agent-codex")
        check(entry.get("ok") is True
              and entry.get("value") == "Codex abierto en Terminal (prueba: no se lanza).",
              f"open-agent-codex: {entry}")
        first = wait_reply(self.panel, "open-agent")
        check(first.get("ok") is True
              and first.get("value") == "Claude Code abierto en Terminal (prueba: no se lanza).",
              f"open-agent: {first}")
        lines = [m for m in self._messages()
                 if m.startswith(f"Producir: Codex con {CODEX_SESSION}")]
        check(len(lines) == 1 and ", sin pedir permisos, EN PRUEBA: no se lanza (" in lines[0],
              f"Codex log lines: {lines}")
        launcher = lines[0].rsplit(" (", 1)[1][:-1]
        check([launcher_of(c[2]) for c in self._terminal_calls()].count(launcher) == 1,
              "the Codex launcher was not handed to Terminal")
        launchers = os.path.join(self.stack.support_folder, "lanzadores")
        check(os.path.dirname(launcher) == launchers, f"launcher outside {launchers}")

    def login(self):
        entry = wait_reply(self.panel, "open-login")
        check(entry.get("ok") is True
              and entry.get("value") == "Terminal abierto: entra en TikTok en el navegador.",
              f"open-login: {entry}")
        check("Conectar TikTok: alias cuenta1, EN PRUEBA: no se inicia sesión" in self._messages(),
              "no login log line")
        bad = wait_reply(self.panel, "open-login-bad")
        check(bad.get("ok") is False and bad.get("error", "").startswith("Ese alias no es válido"),
              f"open-login-bad: {bad}")
        check("Conectar TikTok: rechazado (Alias)" in self._messages(), "no Alias rejection line")
        # Three agent launchers (rehearsal, two buttons) and one login launcher: four calls.
        check(len(self._terminal_calls()) == 4, f"Terminal calls: {self._terminal_calls()}")

    def boot_status(self):
        entry = wait_reply(self.panel, "boot-status")
        check(entry.get("ok") is False and entry.get("error") == "command boot_status not allowed",
              f"boot-status: {entry}")

    def frame(self):
        for reply_id in ("frame-invoke", "frame-webkit", "frame-event"):
            entry = wait_reply(self.panel, reply_id)
            check(entry.get("ok") is False, f"{reply_id}: {entry}")
        reveals = [c for c in self.open.calls() if c[:1] == ["-R"]]
        check(len(reveals) == 2, f"the frame revealed something: {reveals}")

    def other_address(self):
        port = 3470
        while port_in_use(port) and port < 3490:
            port += 1
        # A second desktop, left with the group's own.
        stack = self.stack.enter(Stack(self.build_dir, self.root, "commands-other-address"))
        demo_home(stack)
        recording = RecordingOpen(stack)
        other_panel = DevPanel(stack, port, name="dev-panel-other").start()
        stack.at_end(other_panel.stop)
        stack.start_app(extra_env={"PANEL_URL": f"http://localhost:{port}/",
                                   "TRAMIL_AGENT_DRYRUN": "1",
                                   "TRAMIL_AGENT_PRUEBA": CLAUDE_SESSION})
        window = stack._apps[-1].main_window()
        stack.log.wait_for(f"página: cargada http://localhost:{port}/", 60)
        stack.log.wait_for(REHEARSAL_LINE, 60)
        press_buttons(stack, window, other_panel)
        for call in other_panel.calls():
            entry = wait_reply(other_panel, call["id"])
            check(entry.get("ok") is False
                  and entry.get("error") == f"command {call['command']} not allowed",
                  f"{call['id']} on another address: {entry}")
        ran = ("Producir: Claude", "Producir: Codex", "Finder:", "Conectar TikTok:")
        check(not any(m.startswith(ran) for m in stack.log.messages()),
              "a command ran on another address")
        check(recording.calls() == [], f"open was called: {recording.calls()}")
        if os.path.isdir(os.path.join(stack.support_folder, "lanzadores")):
            check(os.listdir(os.path.join(stack.support_folder, "lanzadores")) == [],
                  "a launcher was written")


class TerminalThatDies(Group):
    """The real `open` helper with the desktop's terminal replaced by fakes: one that cannot
    reach its display and ends at once, then one that runs what it is given."""

    name = "terminal"

    def checks(self):
        return [("a terminal that ends at once is no success, and its launcher goes",
                 self.dies_at_once)]

    def dies_at_once(self):
        with Stack(self.build_dir, self.root, "terminal-dies") as stack:
            demo_home(stack)
            shutil.copy(os.path.join(self.build_dir, "libexec", "tramil", "open"),
                        os.path.join(stack.libexec, "open"))
            fakes = os.path.join(stack.dir, "fakes")
            terminal = os.path.join(fakes, "x-terminal-emulator")
            ran = os.path.join(stack.dir, "terminal.ran")
            _write(terminal, f"#!/bin/sh\necho x >> '{ran}'\n"
                             "echo 'no se puede abrir la pantalla' >&2\nexit 230\n")
            os.chmod(terminal, 0o755)
            panel = DevPanel(stack, DEFAULT_PORT).start()
            try:
                app = stack.start_app(extra_env={
                    "TRAMIL_AGENT_DRYRUN": "1", "PATH": fakes + ":" + stack.env()["PATH"]})
                window = app.main_window()
                stack.log.wait_for(f"página: cargada http://localhost:{DEFAULT_PORT}/", 60)
                focused = press_in_order(stack, window, panel, ["open-agent", "open-login"])
                for button in ("open-agent", "open-login"):
                    entry = wait_reply(panel, button)
                    check(entry.get("ok") is False
                          and entry.get("error") == "Terminal no pudo abrir el lanzador.",
                          f"{button}: {entry}")
                with open(ran) as f:
                    check(f.read() == "x\nx\n", "the terminal was not started twice")
                launchers = os.path.join(stack.support_folder, "lanzadores")
                check(os.listdir(launchers) == [], f"left behind: {os.listdir(launchers)}")

                # A terminal that runs its command: the dry-run launcher runs and removes itself.
                _write(terminal, '#!/bin/sh\nshift\nexec "$@"\n')
                press_in_order(stack, window, panel, ["open-agent-codex"], focused)
                entry = wait_reply(panel, "open-agent-codex")
                check(entry.get("ok") is True
                      and entry.get("value") == "Codex abierto en Terminal (prueba: no se lanza).",
                      f"open-agent-codex: {entry}")
                wait_until(lambda: os.listdir(launchers) == [], 20,
                           "the launcher that ran to remove itself")
            finally:
                panel.stop()


REFUSED_CALLS = 30000
FINDER_REFUSAL = 'Finder: rechazado (Outside): File("/etc/hosts")'
FOLDED = "se repitió "


def burst_page(batch):
    """A page that calls show_in_finder on a file outside the library REFUSED_CALLS times,
    `batch` calls at a time, and reports how many were refused."""
    return html("<p>ráfaga</p>", f"""
window.addEventListener('load', async () => {{
  let refused = 0;
  for (let done = 0; done < {REFUSED_CALLS}; done += {batch}) {{
    const calls = [];
    for (let i = 0; i < {batch}; ++i) {{
      calls.push(call('show_in_finder', {{ target: {{ file: '/etc/hosts' }} }}));
    }}
    for (const outcome of await Promise.all(calls)) {{
      if (!outcome.ok) ++refused;
    }}
  }}
  await report('refused', refused);
}});
""")


# What a refused call leaves in the log: the command's refusal, or, for a call beyond the
# workers' queue, the bridge's.
REFUSAL_LINES = (FINDER_REFUSAL,
                 "órdenes del panel: no se atiende show_in_finder: hay demasiadas en espera")


def refusal_lines(lines):
    """The lines of `lines` that stand for refused calls, with how many each stands for."""
    found = []
    for line in lines:
        if line in REFUSAL_LINES:
            found.append((line, 1))
        elif line.startswith(FOLDED) and line.split(": ", 1)[-1] in REFUSAL_LINES:
            found.append((line, int(line[len(FOLDED):].split(" ", 1)[0])))
    return found


class RefusedBurst(Group):
    """A page of the panel's origin that has 30 000 calls refused: the log stays bounded, and
    every refusal is in it, written or counted, the count of each fold once its run is over."""

    name = "log"

    def checks(self):
        return [
            ("30 000 refused calls, a thousand at a time, are all counted in a small log",
             lambda: self.burst(1000)),
            ("30 000 refused calls at once are all counted in a small log",
             lambda: self.burst(REFUSED_CALLS)),
        ]

    def burst(self, batch):
        with Stack(self.build_dir, self.root, f"log-burst-{batch}") as stack, \
                PageServer("127.0.0.1", DEFAULT_PORT, {"/": burst_page(batch)}) as panel:
            demo_home(stack)
            stack.start_app()
            refused = panel.wait_report("refused", timeout=180)
            check(refused == REFUSED_CALLS, f"{refused} calls refused")
            folder = os.path.dirname(stack.log.path)
            files = [os.path.join(folder, name) for name in ("tramil.log.1", "tramil.log")]

            def lines():
                found = []
                for path in files:
                    if os.path.exists(path):
                        with open(path, encoding="utf-8") as f:
                            found += [line.rstrip("\n")[20:] for line in f]
                return found

            # Every call has been answered, so every refusal has been logged, written or counted,
            # but the count of the last burst, which comes once that burst is over.
            found = wait_until(lambda: (lambda found: found if sum(n for _, n in found) ==
                                        REFUSED_CALLS else None)(refusal_lines(lines())), 30,
                               "every refusal in the log, written or counted")
            # Folded, and the count of every fold written once its run was over: the sum above
            # holds only then. (The last line is that count, unless a straggler on a busy machine
            # came alone more than a second after the others, and was written as it was.)
            check(any(line.startswith(FOLDED) for line, _ in found),
                  f"nothing folded: {found[-3:]}")
            size = sum(os.path.getsize(f) for f in files if os.path.exists(f))
            check(size <= 1.1 * 1024 * 1024, f"the log holds {size} bytes")


GROUPS = [Commands, TerminalThatDies, RefusedBurst]
