/*
 * Registers the panel's GET handlers on a server that the caller binds and runs. Apart from the
 * redirect to the unreachable host, the handlers ask PanelSettings on each request, so a changed
 * setting shows in the next answer without a restart. They hold references to settings, layout and
 * ports, which must outlive the serving. The root handler also waits out a hang before answer_root
 * turns the chosen behaviour into a response.
 */
#include "panel_routes.hpp"

#include "demo_state.hpp"
#include "pages.hpp"

namespace tramil::dev_panel {
namespace {

constexpr const char* JSON_TYPE = "application/json; charset=utf-8";

// Keeps the browser from storing an answer and showing it again after the settings have changed.
void no_store(httplib::Response& res) {
    res.set_header("Cache-Control", "no-store");
}

void answer_root(const RootBehaviour& root, PanelSettings& settings, const DemoLayout& layout,
                 const Ports& ports, httplib::Response& res) {
    // A fixed answer replaces the page entirely; Location is sent only when set, so a redirect
    // needs both a 3xx status and a location.
    if (root.mode == RootMode::Status) {
        res.status = root.answer.status;
        if (!root.location.empty()) {
            res.set_header("Location", root.location);
        }
        res.set_content(root.answer.body, "text/html; charset=utf-8");
        return;
    }
    PanelPage page;
    // Only the body is read, so a version answer with an error status still gives the page its
    // identity.
    page.identity = page_identity(settings.version().body);
    page.meta = root.meta;
    page.hold_function = root.hold_function;
    // A delay left in `root` has no effect in other modes.
    if (root.mode == RootMode::Freeze) {
        page.freeze_after_ms = root.freeze_after_ms;
    }
    page.control_port = ports.control;
    page.layout = &layout;
    page.outside = root.outside;
    page.focus = root.focus;
    res.set_content(panel_page_html(page), "text/html; charset=utf-8");
}

} // namespace

void add_panel_routes(httplib::Server& server, PanelSettings& settings, const DemoLayout& layout,
                      const Ports& ports) {
    server.Get("/", [&settings, &layout, &ports](const httplib::Request&, httplib::Response& res) {
        no_store(res);
        RootBehaviour root = settings.root();
        // Blocks this worker thread until the wait ends, then answers with the behaviour it
        // returns, not the one read before.
        if (root.mode == RootMode::Hang) {
            root = settings.wait_while_hanging();
        }
        answer_root(root, settings, layout, ports, res);
    });
    // Redirects of the panel's own to the other site of the navigation section, and to a site
    // whose name never resolves.
    server.Get("/redirigir", [&settings](const httplib::Request&, httplib::Response& res) {
        no_store(res);
        res.status = 302;
        res.set_header("Location", outside_site(settings.root().outside) + "/redirigido");
    });
    server.Get("/redirigir-a-nadie", [](const httplib::Request&, httplib::Response& res) {
        no_store(res);
        res.status = 302;
        res.set_header("Location", "http://nadie.invalid/redirigido");
    });
    server.Get("/api/state", [&settings, &layout](const httplib::Request&, httplib::Response& res) {
        no_store(res);
        // A fixed state wins over the demo, status included.
        if (auto fixed = settings.fixed_state()) {
            res.status = fixed->status;
            res.set_content(fixed->body, JSON_TYPE);
            return;
        }
        res.set_content(demo_state_document(layout, settings.demo_step()), JSON_TYPE);
    });
    server.Get("/api/version", [&settings](const httplib::Request&, httplib::Response& res) {
        no_store(res);
        FixedAnswer version = settings.serve_version();
        res.status = version.status;
        res.set_content(version.body, JSON_TYPE);
    });
    server.Get("/api/hold", [&settings](const httplib::Request&, httplib::Response& res) {
        no_store(res);
        // The page's __panelHold waits synchronously for this answer, so its scripts stall for as
        // long as hold() takes.
        res.set_content(settings.hold(), "text/plain; charset=utf-8");
    });
}

} // namespace tramil::dev_panel
