"""What Tramil does in and around its page while the panel is shown, as a script a browser's page
runs on its own: the paint watchdog's probe on every look, and on every third look the status
poller's cycle (the state document, the version record, and the page's identity read from its
meta tags). The scripts, paths and periods are read from Tramil's sources, so the page runs
exactly what Tramil evaluates in its own, as often.

    work_script(source_root) -> the <script> element, as text
    bench/page_work.py [--pieces]: prints the script, or the pieces read (JSON)"""

import json
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE_ROOT = os.path.join(HERE, "..", "src")

_LITERAL = r'"(?:[^"\\]|\\.)*"'


def _read(root, relative):
    with open(os.path.join(root, relative), encoding="utf-8") as f:
        return f.read()


def _found(pattern, text, what):
    match = re.search(pattern, text, re.DOTALL)
    if not match:
        raise ValueError(f"page_work: {what} not found in Tramil's sources")
    return match.group(1)


def _joined_literal(text, name):
    """The value of `constexpr std::string_view NAME = "…" "…";` (adjacent literals joined)."""
    body = _found(rf"constexpr std::string_view {name} =\s*((?:{_LITERAL}\s*)+);", text, name)
    return "".join(json.loads(piece) for piece in re.findall(_LITERAL, body))


def _raw_literal(text, name):
    """The value of `constexpr std::string_view NAME = R"JS(…)JS";`."""
    return _found(rf'constexpr std::string_view {name} =\s*R"JS\((.*?)\)JS";', text, name)


def _number(text, name, unit_pattern):
    return int(_found(rf"{unit_pattern}\s+{name}\s*[{{=]\s*(\d+)", text, name))


def tramil_work(root=SOURCE_ROOT):
    """The pieces of Tramil's idle work: {probe, identity, state_path, version_path, look_ms,
    cycle_looks}."""
    probe_header = _read(root, "watchdog/paint_probe.hpp")
    probe_source = _read(root, "watchdog/paint_probe.cpp")
    # paint_probe_script(): the three pieces around the counting window and the frame limit.
    probe = (_joined_literal(probe_source, "PROBE_BEFORE_WINDOW") +
             str(_number(probe_header, "PAINT_COUNT_MS", "int")) +
             _joined_literal(probe_source, "PROBE_BEFORE_FRAMES") +
             str(_number(probe_header, "PAINTING_FRAMES", "int")) +
             _joined_literal(probe_source, "PROBE_AFTER_FRAMES"))
    seconds = r"std::chrono::seconds"
    look_s = _number(_read(root, "watchdog/paint_watchdog.hpp"), "PAINT_CHECK_PERIOD", seconds)
    cycle_s = _number(_read(root, "status/poller_pacing.hpp"), "CYCLE_PAUSE", seconds)
    if cycle_s % look_s:
        raise ValueError("page_work: the poller's pause is not a whole number of looks")
    return {
        "probe": probe,
        "identity": _raw_literal(_read(root, "panel/page_identity.hpp"), "IDENTITY_SCRIPT"),
        "state_path": _joined_literal(_read(root, "status/poller_cycle.hpp"), "STATE_PATH"),
        "version_path": _joined_literal(_read(root, "panel/served_version.hpp"), "VERSION_PATH"),
        "look_ms": look_s * 1000,
        "cycle_looks": cycle_s // look_s,
    }


def work_script(root=SOURCE_ROOT):
    """A <script> for the panel's document. On every look, as Tramil's watchdog thread: the probe,
    its answer turned to JSON as the engine hands it over. On every `cycle_looks`-th look, from
    the first one on, as the poller thread (whose pause is that many looks long, and whose wake-up
    Tramil lets meet a look's when the two are due close together): the state document fetched
    and parsed, then the version record, then the identity script, one after the other. Every
    request reaches the server (no cache), same origin."""
    work = tramil_work(root)
    return f"""<script id="bench-work">(() => {{
  const answer = (value) => JSON.stringify(value);
  const look = () => answer({work["probe"]});
  const fetched = (path) => fetch(path, {{cache: 'no-store'}})
    .then((reply) => reply.text()).then((body) => JSON.parse(body)).catch(() => null);
  const cycle = async () => {{
    await fetched({json.dumps("/" + work["state_path"])});
    await fetched({json.dumps("/" + work["version_path"])});
    answer({work["identity"]});
  }};
  let looks = 0;
  setInterval(() => {{
    look();
    if (looks++ % {work["cycle_looks"]} === 0) cycle();
  }}, {work["look_ms"]});
}})();</script>"""


if __name__ == "__main__":
    print(json.dumps(tramil_work()) if sys.argv[1:] == ["--pieces"] else work_script())
