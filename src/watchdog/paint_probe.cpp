/*
 * Finds out whether the main window's page is painting. look_at_window first asks the main thread
 * how the window stands, and only if it is on screen with no dialog and no load does it evaluate a
 * script in the page. That script starts a new frame count and returns the previous one, so an
 * answer tells of the frames drawn after the probe before it. An answer that parse_paint_probe
 * cannot read is treated like no answer.
 */
#include "watchdog/paint_probe.hpp"

#include "desktop/main_thread.hpp"
#include "desktop/page_evaluation.hpp"
#include "platform/json/parse.hpp"

#include <charconv>
#include <cstdint>
#include <simdjson.h>

namespace tramil {
namespace {

// The count stops as soon as it passes PAINTING_FRAMES: the answer only has to tell that many
// frames came, and each frame asked for makes the page render once more.
constexpr std::string_view PROBE_BEFORE_WINDOW =
    "(() => { const w = window, s = w.__tramilPaint || (w.__tramilPaint = { run: 0, frames: null "
    "}); const last = s.frames, run = ++s.run, t0 = performance.now(); s.frames = 0; const tick = "
    "() => { if (s.run !== run || performance.now() - t0 > ";
// The count is raised before it is compared, so it stops at the first value above PAINTING_FRAMES,
// just enough for PaintJudge to call it painting.
constexpr std::string_view PROBE_BEFORE_FRAMES = ") return; if (++s.frames > ";
// Each probe raises the run number, which ends the tick loop of an earlier probe, so two loops
// never raise the same count. The first probe in a page returns null for the count, since none
// came before it.
constexpr std::string_view PROBE_AFTER_FRAMES =
    ") return; requestAnimationFrame(tick); }; requestAnimationFrame(tick); return "
    "[document.visibilityState, last, location.href]; })()";

// Visibility, previous count or null, and address, in the order parse_paint_probe reads them.
constexpr std::size_t PROBE_ANSWER_SIZE = 3;

enum class Presence { NoWindow, OnScreen, OffScreen, Dialog, Loading };

// The double is tried last because simdjson also reads whole numbers as doubles: 100000 would then
// be written as 1e+05 in the log.
std::optional<FrameCount> frame_count(simdjson::dom::element value) {
    std::int64_t whole = 0;
    if (value.get_int64().get(whole) == simdjson::SUCCESS) {
        return FrameCount{static_cast<double>(whole), std::to_string(whole)};
    }
    std::uint64_t large = 0;
    if (value.get_uint64().get(large) == simdjson::SUCCESS) {
        return FrameCount{static_cast<double>(large), std::to_string(large)};
    }
    double real = 0;
    if (value.get_double().get(real) == simdjson::SUCCESS) {
        char buffer[32];
        // to_chars writes no terminating zero, so the text is built from the range it filled; the
        // shortest form of a double fits in 32 characters.
        auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, real);
        return FrameCount{real, error == std::errc{} ? std::string(buffer, end) : ""};
    }
    return std::nullopt;
}

} // namespace

std::string paint_probe_script() {
    return std::string(PROBE_BEFORE_WINDOW) + std::to_string(PAINT_COUNT_MS) +
           std::string(PROBE_BEFORE_FRAMES) + std::to_string(PAINTING_FRAMES) +
           std::string(PROBE_AFTER_FRAMES);
}

std::optional<PaintProbe> parse_paint_probe(std::string_view answer) {
    simdjson::dom::parser parser;
    simdjson::dom::element root;
    simdjson::dom::array array;
    if (json::parse(parser, answer, root) != simdjson::SUCCESS ||
        root.get_array().get(array) != simdjson::SUCCESS || array.size() != PROBE_ANSWER_SIZE) {
        return std::nullopt;
    }
    auto value = array.begin();
    std::string_view visibility, href;
    if ((*value).get_string().get(visibility) != simdjson::SUCCESS) {
        return std::nullopt;
    }
    ++value;
    std::optional<FrameCount> frames;
    // Null is a valid answer and leaves frames empty, whereas a value that is neither null nor a
    // number rejects the whole answer.
    if (!(*value).is_null()) {
        frames = frame_count(*value);
        if (!frames) {
            return std::nullopt;
        }
    }
    ++value;
    if ((*value).get_string().get(href) != simdjson::SUCCESS) {
        return std::nullopt;
    }
    // The strings are copied because the views point into the parser's memory, which goes away
    // when this function returns.
    return PaintProbe{std::string(visibility), std::move(frames), std::string(href)};
}

PaintLook look_at_window(desktop::Backend& backend, std::chrono::milliseconds deadline) {
    std::optional<Presence> presence = run_on_main_and_wait(
        backend,
        [&backend] {
            desktop::Window* window = backend.window(desktop::MAIN_WINDOW);
            if (window == nullptr) {
                return Presence::NoWindow;
            }
            // The order of the tests decides when several hold: a hidden window with an open
            // dialog counts as off screen, and a dialog during a load counts as a dialog.
            if (!window->is_on_screen()) {
                return Presence::OffScreen;
            }
            if (window->has_open_dialog()) {
                return Presence::Dialog;
            }
            return window->is_loading() ? Presence::Loading : Presence::OnScreen;
        },
        deadline);
    if (presence == Presence::NoWindow) {
        return NoMainWindow{};
    }
    if (presence == Presence::Dialog) {
        return DialogOpen{};
    }
    if (presence == Presence::Loading) {
        return Loading{};
    }
    // An empty presence, from a main thread that did not answer in time, also ends here, so it
    // brings no strike against the page.
    if (presence != Presence::OnScreen) {
        return NotOnScreen{};
    }
    // The window is looked up again, as it may have gone since the first step. Each step gets the
    // full deadline: with 2 seconds, a look can block for about 4.
    std::optional<std::string> answer = evaluate_in_window(
        backend, [&backend] { return backend.window(desktop::MAIN_WINDOW); }, paint_probe_script(),
        deadline);
    if (!answer) {
        return NoAnswer{};
    }
    if (std::optional<PaintProbe> probe = parse_paint_probe(*answer)) {
        return *std::move(probe);
    }
    return NoAnswer{};
}

} // namespace tramil
