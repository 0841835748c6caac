/*
 * Turns successive looks at the window into log lines and a restart decision. While armed, a page
 * that does not answer or draws too few frames adds a strike; a painting page, a dialog, a load or
 * a window off screen clears them. After give_up, looks go to watch_for_paint instead, which can
 * only arm the judge again and never asks for a restart. Lines from both paths pass through
 * report, which drops a repeated line but keeps the restart flag.
 */
#include "watchdog/paint_judge.hpp"

#include "base/log.hpp"

namespace tramil {
namespace {

std::string frames_detail(const PaintProbe& probe) {
    return probe.frames->text + " fotogramas en " + std::to_string(PAINT_COUNT_MS) + " ms en " +
           log::bounded_value(probe.href);
}

} // namespace

void PaintJudge::give_up() {
    armed_ = false;
    strikes_ = 0;
    paints_in_a_row_ = 0;
}

PaintVerdict PaintJudge::watch_for_paint(const PaintLook& look) {
    const auto* probe = std::get_if<PaintProbe>(&look);
    bool paints = probe != nullptr && probe->visibility == "visible" && probe->frames &&
                  probe->frames->value > PAINTING_FRAMES;
    // A look that does not show painting sets the row back to 0, so paint, paint, no answer, paint
    // leaves it at 1.
    paints_in_a_row_ = paints ? paints_in_a_row_ + 1 : 0;
    if (paints_in_a_row_ < PAINTS_TO_REARM) {
        return {};
    }
    armed_ = true;
    strikes_ = 0;
    paints_in_a_row_ = 0;
    // A dialog or load seen before give_up may have left this set; the page has since shown that
    // it paints, so its next count is judged at once.
    count_spoilt_ = false;
    std::string message(REARMED_LINE);
    return report(message, message, false);
}

PaintVerdict PaintJudge::judge(const PaintLook& look) {
    // With no window there is nothing to judge: strikes and the row of paints stay as they were.
    if (std::holds_alternative<NoMainWindow>(look)) {
        return {};
    }
    if (!armed_) {
        return watch_for_paint(look);
    }
    if (std::holds_alternative<NotOnScreen>(look)) {
        strikes_ = 0;
        std::string message(NOT_ON_SCREEN_LINE);
        return report(message, message, false);
    }
    if (std::holds_alternative<DialogOpen>(look)) {
        // The dialog belongs to the user, however long it stays; a page that could open it ran.
        strikes_ = 0;
        count_spoilt_ = true;
        std::string message(DIALOG_OPEN_LINE);
        return report(message, message, false);
    }
    if (std::holds_alternative<Loading>(look)) {
        // However long the load takes, the commit limit ends it; the page it brings is judged
        // from its second count on.
        strikes_ = 0;
        count_spoilt_ = true;
        std::string message(LOADING_LINE);
        return report(message, message, false);
    }
    // Tested before the spoilt count: silence is a strike even right after a dialog or a load, and
    // the flag stays set for the next answer that comes.
    if (std::holds_alternative<NoAnswer>(look)) {
        return strike(std::string(NO_ANSWER_DETAIL));
    }
    const auto& probe = std::get<PaintProbe>(look);
    if (count_spoilt_) {
        count_spoilt_ = false;
        return {}; // this look only starts a fresh count
    }
    if (probe.visibility != "visible" || !probe.frames) {
        // This proves neither painting nor failure, so strikes are kept: 2 before such a look are
        // still 2 after it.
        return {}; // a hidden document, or a page that has only just started counting
    }
    if (probe.frames->value > PAINTING_FRAMES) {
        strikes_ = 0;
        std::string message = "ventana: pinta " + log::bounded_value(probe.href);
        // The frame count goes into the line but not into the message that report compares;
        // otherwise a changing count would log the same painting page again and again.
        std::string line = message + " (" + frames_detail(probe) + ")";
        return report(std::move(message), std::move(line), false);
    }
    return strike(frames_detail(probe));
}

PaintVerdict PaintJudge::strike(const std::string& detail) {
    // With 2 strikes already held, this one makes restart true and sets the count back to 0, while
    // the line still says 3 de 3.
    bool restart = strikes_ + 1 >= STRIKES_TO_RESTART;
    strikes_ = restart ? 0 : strikes_ + 1;
    unsigned shown = restart ? STRIKES_TO_RESTART : strikes_;
    std::string message = "ventana: está en pantalla y no pinta (" + std::to_string(shown) +
                          " de " + std::to_string(STRIKES_TO_RESTART) + "): " + detail;
    return report(message, message, restart);
}

PaintVerdict PaintJudge::report(std::string message, std::string line, bool restart) {
    if (message == last_message_) {
        return {std::nullopt, restart};
    }
    last_message_ = std::move(message);
    return {std::move(line), restart};
}

} // namespace tramil
