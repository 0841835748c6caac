// The paint watchdog's verdicts: strikes over consecutive bad looks, the log lines (a message
// that repeats the previous one is not logged again), and when to restart. Once the watchdog has
// given up, a page that paints again for PAINTS_TO_REARM looks in a row arms it again.
#pragma once

#include "watchdog/paint_probe.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace tramil {

inline constexpr unsigned STRIKES_TO_RESTART = 3;
inline constexpr std::string_view NOT_ON_SCREEN_LINE =
    "ventana: no está en pantalla (oculta, minimizada o tapada)";
inline constexpr std::string_view NO_ANSWER_DETAIL = "la página no responde";
inline constexpr std::string_view DIALOG_OPEN_LINE =
    "ventana: la página espera respuesta en un diálogo; se vigila otra vez cuando se cierre";
inline constexpr unsigned PAINTS_TO_REARM = 3;
inline constexpr std::string_view REARMED_LINE =
    "ventana: pinta otra vez; se vuelve a vigilar que pinte";
inline constexpr std::string_view LOADING_LINE =
    "ventana: la página se está cargando; se vigila otra vez cuando llegue";

struct PaintVerdict {
    std::optional<std::string> log_line;
    bool restart = false;
};

class PaintJudge {
  public:
    PaintVerdict judge(const PaintLook& look);

    unsigned strikes() const { return strikes_; }
    // The watchdog gave up: from now on only a page that paints is looked for.
    void give_up();
    bool armed() const { return armed_; }

  private:
    PaintVerdict strike(const std::string& detail);
    // Logs `line` unless `message` repeats the last one; `message` is remembered.
    PaintVerdict report(std::string message, std::string line, bool restart);

    PaintVerdict watch_for_paint(const PaintLook& look);

    unsigned strikes_ = 0; // 0 to STRIKES_TO_RESTART - 1
    bool armed_ = true;
    unsigned paints_in_a_row_ = 0; // while disarmed
    // A dialog was open, or a load was under way: the count the page gives next covers time the
    // dialog held it, or belongs to a page that has only just come.
    bool count_spoilt_ = false;
    std::string last_message_;
};

} // namespace tramil
