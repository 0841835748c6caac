// One look at the main window for the paint watchdog: is it on screen, and how many animation
// frames did its page paint in the counting window that followed the previous look.
#pragma once

#include "desktop/desktop.hpp"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace tramil {

// How long each look counts animation frames.
inline constexpr int PAINT_COUNT_MS = 500;
// More frames than this in the counting window: the page paints.
inline constexpr int PAINTING_FRAMES = 4;

// The probe evaluated in the page: it starts a new count of frames for at most PAINT_COUNT_MS
// and answers [visibilityState, the previous count or null, href]. The count stops at
// PAINTING_FRAMES + 1, so a page that paints answers exactly that.
std::string paint_probe_script();

// A frame count as the page answered it: the number for comparisons, and its text for the log.
struct FrameCount {
    double value = 0;
    std::string text;
};

struct PaintProbe {
    std::string visibility;
    std::optional<FrameCount> frames; // null on a page that has not been counted yet
    std::string href;
};

// The probe's answer (JSON text), or nothing when it is not a three-element array of a string,
// a number or null, and a string.
std::optional<PaintProbe> parse_paint_probe(std::string_view answer);

struct NoMainWindow {};
struct NotOnScreen {}; // hidden, minimized or covered, or the main thread did not answer
struct NoAnswer {};    // the probe could not run, did not answer in time, or answered nonsense
struct DialogOpen {};  // the page waits for the user to answer its alert or confirm
struct Loading {};     // a top-level load is under way: it has neither committed nor failed yet

using PaintLook =
    std::variant<NoMainWindow, NotOnScreen, NoAnswer, DialogOpen, PaintProbe, Loading>;

// Asks the main thread about the window and then, unless a page dialog is open (the page cannot
// run the probe until it is answered) or a top-level load is under way (the page that answers
// is on its way out), evaluates the probe, each with `deadline`.
// Blocking; for the watchdog thread.
PaintLook look_at_window(desktop::Backend& backend, std::chrono::milliseconds deadline);

} // namespace tramil
