#!/usr/bin/env python3
"""Same-origin link clicks in the real application's window, printed as figures (no assertions).

    bench/navigation_bench.py BUILD-DIR [CLICKS] [BUILD-DIR…]

Under a virtual display and a private session bus with a fresh HOME, the window shows a panel
page on loopback whose script clicks a link to another page of the same origin, CLICKS times
(default 40) in a row. Each page measures, on its load event, the time since the click on the
previous page (both on the pages' shared clock) and the time from its navigation start to its
first response byte. Medians and the 90th percentile are printed per build, so that two builds
(before and after a change to the navigation policy) can be set side by side in one run."""

import os
import statistics
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
import harness  # noqa: E402
import private_network  # noqa: E402
from pages import PageServer, html  # noqa: E402

SCRIPT = """
const clicks = Number(document.body.dataset.clicks);
const hop = Number(new URLSearchParams(location.search).get('n') || 0);
addEventListener('load', () => setTimeout(async () => {
  const clicked = sessionStorage.getItem('clicked');
  if (clicked !== null) {
    const entry = performance.getEntriesByType('navigation')[0];
    // Sent before the next click, which would cancel it.
    const loaded = performance.timeOrigin + entry.loadEventStart;
    await report('hop', { hop, click_to_load: loaded - Number(clicked),
                          to_first_byte: entry.responseStart - entry.startTime });
  }
  if (hop < clicks) {
    sessionStorage.setItem('clicked', String(performance.timeOrigin + performance.now()));
    document.getElementById('next').click();
  }
}, 150));
"""


def page(clicks):
    body = (f"<h1>Panel</h1><p data-x>Cola de subidas.</p><a id='next' href='/'>siguiente</a>"
            f"<script>document.body.dataset.clicks = '{clicks}';"
            "document.getElementById('next').href = '/?n=' + "
            "(Number(new URLSearchParams(location.search).get('n') || 0) + 1);</script>")
    return html(body, SCRIPT)


def measure(build_dir, root, name, clicks):
    with PageServer("127.0.0.1", 0, {"/": page(clicks)}) as server, \
            harness.Stack(build_dir, root, name) as stack:
        panel = f"http://localhost:{server.port}"
        app = stack.start_app(extra_env={"PANEL_URL": panel})
        harness.wait_until(lambda: len(server.reports("hop")) >= clicks, 120,
                           f"{clicks} same-origin clicks")
        app.stop()
        return server.reports("hop")


def main():
    if len(sys.argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    private_network.enter("navigation_bench")
    builds = [sys.argv[1]] + sys.argv[3:]
    clicks = int(sys.argv[2]) if len(sys.argv) > 2 else 40
    root = tempfile.mkdtemp(prefix="tramil-navigation-bench-")
    print(f"{clicks} same-origin link clicks per build (ms)")
    for index, build in enumerate(builds):
        hops = measure(os.path.abspath(build), root, f"build-{index}", clicks)
        # The first click also pays for the first open of the page's connection: left out.
        rows = sorted(hops, key=lambda h: h["hop"])[1:]
        for key in ("click_to_load", "to_first_byte"):
            values = sorted(r[key] for r in rows)
            p90 = values[int(0.9 * (len(values) - 1))]
            print(f"{build:<40} {key:<14} median {statistics.median(values):6.1f}   "
                  f"p90 {p90:6.1f}   min {values[0]:6.1f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
