"""The substitute panel (build/tramil-dev-panel) inside a Stack: started on a given panel port with
a free control port, driven through its control interface, stopped by process id. Also the check
that a fixed loopback port is free before a test counts on it."""

import html
import http.client
import json
import os
import re
import socket
import subprocess

from harness import Failure, _stop_process, check, wait_until


def port_in_use(port):
    """The loopback address (127.0.0.1 or ::1) on which something accepts connections to `port`,
    or None."""
    for family, host in ((socket.AF_INET, "127.0.0.1"), (socket.AF_INET6, "::1")):
        try:
            with socket.socket(family, socket.SOCK_STREAM) as probe:
                probe.settimeout(2)
                probe.connect((host, port))
                return host
        except ConnectionRefusedError:
            continue
        except OSError:
            continue  # no such address family here, or no answer: nothing we could reach
    return None


def free_port():
    """A loopback port nobody listens on now: for a panel off the default port, which other
    groups' panels may hold."""
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def require_free_port(port):
    holder = port_in_use(port)
    check(holder is None,
          f"port {port} is already taken on {holder} by a program these tests did not start; "
          "stop it and run them again")


class DevPanel:
    """One tramil-dev-panel process serving 127.0.0.1:`port`."""

    def __init__(self, stack, port, name="dev-panel"):
        self.stack = stack
        self.port = port
        self.name = name
        self.control_port = None
        self.proc = None
        self._out = os.path.join(stack.dir, f"{name}.out")
        self._err = os.path.join(stack.dir, f"{name}.err")

    def start(self):
        require_free_port(self.port)
        program = os.path.join(self.stack.build_dir, "tramil-dev-panel")
        with open(self._out, "w") as out, open(self._err, "a") as err:
            self.proc = subprocess.Popen(
                [program, "--port", str(self.port), "--control-port", "0", "--step-seconds", "0",
                 "--no-install"],
                env=self.stack.env(), cwd=self.stack.dir, stdin=subprocess.DEVNULL, stdout=out,
                stderr=err, start_new_session=True)
        wait_until(self._announced, 20, f"{self.name} to listen on port {self.port}")
        return self

    def _announced(self):
        if self.proc.poll() is not None:
            with open(self._err, errors="replace") as f:
                said = f.read().strip()
            raise Failure(f"{self.name} ended with status {self.proc.returncode}: {said}")
        with open(self._out, errors="replace") as f:
            lines = f.read().splitlines()
        control = [line for line in lines if line.startswith("control: http://127.0.0.1:")]
        if f"panel: http://localhost:{self.port}/" not in lines or not control:
            return False
        self.control_port = int(control[0].rsplit(":", 1)[1].rstrip("/"))
        return True

    def running(self):
        return self.proc is not None and self.proc.poll() is None

    def control(self, method, path, body=b""):
        """One request to the control port; returns its JSON answer, failing on an error."""
        connection = http.client.HTTPConnection("127.0.0.1", self.control_port, timeout=10)
        try:
            connection.request(method, path, body=body)
            response = connection.getresponse()
            answer = json.loads(response.read() or b"{}")
        finally:
            connection.close()
        check(response.status == 200 and answer.get("ok"),
              f"{self.name}: {method} {path} answered {response.status} {answer}")
        return answer

    def calls(self):
        """The page's command buttons as its script reads them ({"id", "command", "args"} each),
        in the order they stand in the page, which is the order Tab goes through them."""
        connection = http.client.HTTPConnection("127.0.0.1", self.port, timeout=10)
        try:
            connection.request("GET", "/")
            response = connection.getresponse()
            page = response.read().decode()
        finally:
            connection.close()
        check(response.status == 200, f"{self.name}: GET / answered {response.status}")
        config = re.search(r'<body data-config="([^"]*)">', page)
        check(config is not None, f"{self.name}: the page has no data-config")
        return json.loads(html.unescape(config.group(1)))["calls"]

    def serve_status(self, status):
        """From now on the root answers `status` instead of the panel page."""
        self.control("POST", f"/root?mode=status&status={status}", b"no disponible")

    def serve_page(self):
        self.control("POST", "/root?mode=normal")

    def stop(self):
        if self.proc is not None:
            _stop_process(self.proc, group=True)
