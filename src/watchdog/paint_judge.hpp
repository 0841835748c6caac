// The paint watchdog's verdicts: strikes over consecutive bad looks, the log lines (a message
// that repeats the previous one is not logged again), and when to restart.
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

  private:
    PaintVerdict strike(const std::string& detail);
    // Logs `line` unless `message` repeats the last one; `message` is remembered.
    PaintVerdict report(std::string message, std::string line, bool restart);

    unsigned strikes_ = 0; // 0 to STRIKES_TO_RESTART - 1
    // A dialog was open, or a load was under way: the count the page gives next covers time the
    // dialog held it, or belongs to a page that has only just come.
    bool count_spoilt_ = false;
    std::string last_message_;
};

} // namespace tramil
