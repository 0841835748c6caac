"""Pages of the panel's origin in the window: page dialogs, and the boot commands refused to
them. The panel is a loopback stand-in named by PANEL_URL (so launchd is never asked)."""

from harness import SharedStack, check, wait_until
from pages import PageServer, html

PANEL_PAGE = html("<p>panel de prueba</p>", """
window.addEventListener('load', async () => {
  await report('boot_status', await call('boot_status'));
  await report('confirm-shown', true);
  await report('confirm', confirm('¿Seguro que quieres seguir?'));
});
""")


class PanelPages(SharedStack):
    name = "panel pages"
    folder = "panel-pages"

    def ready(self):
        self.server = self.stack.enter(PageServer("127.0.0.1", 0, {"/": PANEL_PAGE}))
        self.url = f"http://127.0.0.1:{self.server.port}"
        self.app = self.stack.start_app(extra_env={"PANEL_URL": self.url})
        self.window = self.app.main_window()
        # The first open attempt sends the window to the panel once it answers.
        self.stack.log.wait_for(f"página: cargada {self.url}/", timeout=30)

    def checks(self):
        return [
            ("boot_status from a page of another origin is refused", self.boot_status_refused),
            ("confirm answered with Escape gives false", self.confirm_escape),
        ]

    def boot_status_refused(self):
        outcome = self.server.wait_report("boot_status")
        check(outcome == {"ok": False, "type": "string",
                          "value": "command boot_status not allowed"},
              f"boot_status from the panel page: {outcome}")

    def confirm_escape(self):
        self.server.wait_report("confirm-shown")
        dialog = wait_until(lambda: [w for w in self.app.visible_windows() if w != self.window],
                            30, "the confirm dialog")[0]
        check(self.server.reports("confirm") == [], "confirm answered before any key")
        self.stack.xdotool("windowfocus", "--sync", str(dialog))
        self.stack.xdotool("key", "--clearmodifiers", "Escape")
        answer = self.server.wait_report("confirm", timeout=20)
        check(answer is False, f"confirm gave {answer!r}")
        wait_until(lambda: not self.stack.viewable(dialog), 20, "the dialog to close")


GROUPS = [PanelPages]
