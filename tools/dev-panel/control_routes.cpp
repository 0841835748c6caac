/*
 * Registers the HTTP routes through which a test or a person steers the substitute panel while it
 * runs. A handler that takes parameters parses them first, answers 400 through refuse if one is
 * out of range, and only then passes the new value to the shared PanelSettings object. The helpers
 * report bad input as an empty optional, so a refused request changes no setting. The GET routes
 * report the current values or serve small HTML pages.
 */
#include "control_routes.hpp"

#include "pages.hpp"

#include <charconv>
#include <iostream>
#include <nlohmann/json.hpp>
#include <unistd.h>

namespace tramil::dev_panel {
namespace {

constexpr const char* JSON_TYPE = "application/json; charset=utf-8";

// Another port is another origin to a browser, so without the allow-origin header a page served by
// the panel port could not read these answers. The no-store header matters because the same URL
// gives different values as the settings change.
void answer(httplib::Response& res, const nlohmann::json& body, int status = 200) {
    res.status = status;
    res.set_header("Cache-Control", "no-store");
    res.set_header("Access-Control-Allow-Origin", "*");
    res.set_content(body.dump() + "\n", JSON_TYPE);
}

// Sends the answer but does not end the handler: the caller has to return straight afterwards, or
// it would go on to use the empty optional.
void refuse(httplib::Response& res, const std::string& reason) {
    answer(res, {{"ok", false}, {"error", reason}}, 400);
}

void note(const std::string& what) {
    std::cerr << "panel sustituto: " << what << std::endl;
}

// A decimal parameter within [low, high]; `fallback` when the parameter is absent.
std::optional<long> number_param(const httplib::Request& req, const char* name, long fallback,
                                 long low, long high) {
    if (!req.has_param(name)) {
        return fallback;
    }
    const std::string text = req.get_param_value(name);
    long value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first character that is not part of the number, so the end check is
    // what rejects "200x". An empty value, a leading space or a leading plus already gives an
    // error. With the range 100 to 599, "99" parses but is still turned down, and the caller sees
    // the same empty result for every one of these cases.
    if (error != std::errc{} || end != text.data() + text.size() || value < low || value > high) {
        return std::nullopt;
    }
    return value;
}

// Has three results: an absent parameter counts as true, the four accepted spellings give their
// value, and anything else, such as "yes", gives an empty optional. Test the optional before
// reading the bool inside it.
std::optional<bool> flag_param(const httplib::Request& req, const char* name) {
    if (!req.has_param(name)) {
        return true;
    }
    const std::string text = req.get_param_value(name);
    if (text == "1" || text == "true") {
        return true;
    }
    if (text == "0" || text == "false") {
        return false;
    }
    return std::nullopt;
}

// The request body becomes the answer body unparsed, so a test can have malformed or empty JSON
// served. The range check keeps the status small enough for the cast to int.
std::optional<FixedAnswer> fixed_answer(const httplib::Request& req) {
    auto status = number_param(req, "status", 200, 100, 599);
    if (!status) {
        return std::nullopt;
    }
    return FixedAnswer{static_cast<int>(*status), req.body};
}

// Starts from a default RootBehaviour on each call, so a parameter left out goes back to its
// default and does not keep the value of an earlier request. Each path that returns nothing fills
// `error` first, since the route sends that text as the reason.
std::optional<RootBehaviour> root_behaviour(const httplib::Request& req, std::string& error) {
    RootBehaviour root;
    const std::string mode = req.has_param("mode") ? req.get_param_value("mode") : "normal";
    if (mode == "normal") {
        root.mode = RootMode::Normal;
    } else if (mode == "status") {
        root.mode = RootMode::Status;
        // Status, body and location are looked at in this mode only. A request with
        // mode=hang&status=abc is accepted, because its status is never parsed.
        auto status = number_param(req, "status", 503, 100, 599);
        if (!status) {
            error = "status: un número de 100 a 599";
            return std::nullopt;
        }
        root.answer = {static_cast<int>(*status), req.body};
        if (req.has_param("location")) {
            root.location = req.get_param_value("location");
        }
    } else if (mode == "hang") {
        root.mode = RootMode::Hang;
    } else if (mode == "freeze") {
        root.mode = RootMode::Freeze;
        // The upper limit is one hour in milliseconds, which fits in the 32-bit field, and the
        // lower limit of 0 keeps a negative number from wrapping in the cast.
        auto after = number_param(req, "after_ms", 0, 0, 3'600'000);
        if (!after) {
            error = "after_ms: un número de 0 a 3600000";
            return std::nullopt;
        }
        root.freeze_after_ms = static_cast<std::uint32_t>(*after);
    } else {
        error = "mode: normal, status, hang o freeze";
        return std::nullopt;
    }
    // Both flags apply to every mode and are on unless the request turns them off.
    auto meta = flag_param(req, "meta");
    auto hold_function = flag_param(req, "hold_function");
    if (!meta || !hold_function) {
        error = "meta y hold_function: 0, 1, false o true";
        return std::nullopt;
    }
    root.meta = *meta;
    root.hold_function = *hold_function;
    if (req.has_param("outside")) {
        root.outside = req.get_param_value("outside");
        // Only the prefix is checked. A parameter that is present but empty is refused, while an
        // absent one leaves the field at its default.
        if (!root.outside.starts_with("http://") && !root.outside.starts_with("https://")) {
            error = "outside: un origen http:// o https://";
            return std::nullopt;
        }
    }
    if (req.has_param("focus")) {
        root.focus = req.get_param_value("focus");
    }
    return root;
}

} // namespace

// The handlers keep references to these arguments and use them on later requests, so settings,
// layout, ports and first_start must outlive the server's use of the routes. It also means that
// /health reports their values at the time of the request, not those at registration.
void add_control_routes(httplib::Server& server, PanelSettings& settings, const DemoLayout& layout,
                        const Ports& ports, const FirstStart& first_start) {
    server.Get("/", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(control_index_html(), "text/html; charset=utf-8");
    });
    server.Get("/health", [&settings, &layout, &ports, &first_start](const httplib::Request&,
                                                                     httplib::Response& res) {
        answer(res, {
                        {"ok", true},
                        {"panel", "http://localhost:" + std::to_string(ports.panel) + "/"},
                        {"control", "http://127.0.0.1:" + std::to_string(ports.control) + "/"},
                        {"run", settings.run()},
                        {"pid", ::getpid()},
                        {"library", layout.library},
                        {"sessions", layout.sessions},
                        {"project", layout.project},
                        {"workdir", layout.workdir},
                        {"record", layout.record},
                        {"record_written", first_start.record_written},
                        {"demo_step", settings.demo_step()},
                        {"hanging", settings.hanging()},
                        {"version_reads", settings.version_reads()},
                    });
    });

    server.Post("/state", [&settings](const httplib::Request& req, httplib::Response& res) {
        auto fixed = fixed_answer(req);
        if (!fixed) {
            refuse(res, "status: un número de 100 a 599");
            return;
        }
        // The log line has to come before the move below, after which the contents of `fixed` can
        // no longer be relied on.
        note("api/state fijo (HTTP " + std::to_string(fixed->status) + ", " +
             std::to_string(fixed->body.size()) + " bytes)");
        settings.set_fixed_state(std::move(fixed));
        answer(res, {{"ok", true}});
    });
    server.Delete("/state", [&settings](const httplib::Request&, httplib::Response& res) {
        note("api/state vuelve a la biblioteca de demostración");
        settings.set_fixed_state(std::nullopt);
        answer(res, {{"ok", true}});
    });
    server.Post("/state/advance", [&settings](const httplib::Request& req, httplib::Response& res) {
        // Negative numbers are refused here, so the cast to an unsigned type cannot turn -1 into a
        // huge step count. Zero is accepted and passed on.
        auto steps = number_param(req, "steps", 1, 0, 1'000'000);
        if (!steps) {
            refuse(res, "steps: un número de 0 a 1000000");
            return;
        }
        answer(res,
               {{"ok", true}, {"step", settings.advance_demo(static_cast<std::uint64_t>(*steps))}});
    });

    server.Post("/version", [&settings](const httplib::Request& req, httplib::Response& res) {
        auto fixed = fixed_answer(req);
        if (!fixed) {
            refuse(res, "status: un número de 100 a 599");
            return;
        }
        note("api/version: " + fixed->body);
        settings.set_version(std::move(*fixed));
        answer(res, {{"ok", true}});
    });
    server.Delete("/version", [&settings](const httplib::Request&, httplib::Response& res) {
        // Unlike the state route, which clears its fixed answer with nullopt, this one stores a
        // new answer: status 200 with the default record for the current run.
        settings.set_version({200, PanelSettings::default_version_record(settings.run())});
        answer(res, {{"ok", true}});
    });

    server.Post("/hold", [&settings](const httplib::Request& req, httplib::Response& res) {
        // The body is passed on as it stands. Sending an empty one is how a hold is lifted, as
        // there is no DELETE route for it.
        note(req.body.empty() ? "sin retención" : "retención: " + req.body);
        settings.set_hold(req.body);
        answer(res, {{"ok", true}});
    });

    server.Post("/root", [&settings](const httplib::Request& req, httplib::Response& res) {
        std::string error;
        auto root = root_behaviour(req, error);
        if (!root) {
            refuse(res, error);
            return;
        }
        // Repeats the "normal" default of root_behaviour. By this point the mode is known to be
        // one of the four accepted words.
        note("raíz: " + (req.has_param("mode") ? req.get_param_value("mode") : "normal"));
        settings.set_root(std::move(*root));
        answer(res, {{"ok", true}});
    });

    server.Get("/replies", [&settings](const httplib::Request&, httplib::Response& res) {
        answer(res, settings.replies());
    });
    server.Post("/replies", [&settings](const httplib::Request& req, httplib::Response& res) {
        // With exceptions turned off, malformed text gives a discarded value instead of a throw.
        // That value is not an object, so the single test below refuses broken JSON as well as
        // arrays, numbers and strings.
        auto entry = nlohmann::json::parse(req.body, nullptr, false);
        if (!entry.is_object()) {
            refuse(res, "el cuerpo ha de ser un objeto JSON");
            return;
        }
        settings.add_reply(std::move(entry));
        answer(res, {{"ok", true}});
    });
    server.Delete("/replies", [&settings](const httplib::Request&, httplib::Response& res) {
        settings.clear_replies();
        answer(res, {{"ok", true}});
    });

    server.Post("/reset", [&settings](const httplib::Request&, httplib::Response& res) {
        note("todo como al arrancar");
        settings.reset();
        answer(res, {{"ok", true}});
    });

    server.Get("/frame", [&layout, &ports](const httplib::Request&, httplib::Response& res) {
        res.set_header("Cache-Control", "no-store");
        res.set_content(frame_page_html(layout, "http://localhost:" + std::to_string(ports.panel)),
                        "text/html; charset=utf-8");
    });
}

} // namespace tramil::dev_panel
