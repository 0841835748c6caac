/*
 * Builds the HTML pages by joining strings: fixed styles and scripts are raw literals, and the
 * data for the scripts travels as escaped JSON in the body's data-config attribute. The root page
 * uses one table of calls twice, for its buttons and for that JSON, and the script pairs the two
 * by id. What the scripts observe is shown in the page and posted to /replies on the control port.
 * Element ids are therefore a contract between markup and scripts: most lookups have no null
 * check, so a renamed or missing id throws and stops the rest of the script.
 */
#include "pages.hpp"

#include "demo_catalogue.hpp"
#include "markup.hpp"

#include <nlohmann/json.hpp>
#include <string_view>

namespace tramil::dev_panel {
namespace {

// The two data-outcome rules match the values that show() in PAGE_SCRIPT sets on an output, 'ok'
// and 'rejected'; change them together.
constexpr std::string_view STYLE = R"CSS(
body { font: 15px/1.45 system-ui, sans-serif; margin: 2rem; color: #1d2330; background: #f6f7f9; }
h1 { font-size: 1.4rem; margin: 0 0 .2rem; }
section { background: #fff; border: 1px solid #d9dde4; border-radius: 8px; padding: 1rem 1.2rem; margin: 1rem 0; }
h2 { font-size: 1rem; margin: 0 0 .6rem; }
.call { display: flex; gap: .8rem; align-items: baseline; margin: .35rem 0; }
.call button { min-width: 16rem; text-align: left; }
output { font-family: ui-monospace, monospace; font-size: .85rem; }
output[data-outcome="ok"] { color: #116329; }
output[data-outcome="rejected"] { color: #a40e26; }
iframe { width: 100%; height: 9rem; border: 1px dashed #8a93a3; }
nav a { margin-right: 1.2rem; }
.muted { color: #5c6473; }
)CSS";

// Every call shows what came back in its <output id="reply-…"> and reports it to the control
// port's reply log, so a test can read what the page got.
constexpr std::string_view PAGE_SCRIPT = R"JS(
(() => {
  const config = JSON.parse(document.body.dataset.config);
  const report = (entry) => fetch(config.control + '/replies',
    { method: 'POST', mode: 'no-cors', body: JSON.stringify(entry) }).catch(() => {});
  const show = (id, ok, payload) => {
    const shown = ok ? (typeof payload === 'string' ? payload : JSON.stringify(payload ?? null))
                     : String(payload);
    const output = document.getElementById('reply-' + id);
    output.textContent = shown;
    output.dataset.outcome = ok ? 'ok' : 'rejected';
    report(ok ? { id, ok, value: payload ?? null, shown } : { id, ok, error: shown, shown });
  };
  for (const call of config.calls) {
    document.getElementById('call-' + call.id).addEventListener('click', () => {
      const bridge = window.__TRAMIL__;
      if (!bridge || typeof bridge.invoke !== 'function') {
        show(call.id, false, 'sin puente: window.__TRAMIL__ no existe');
        return;
      }
      let pending;
      try { pending = bridge.invoke(call.command, call.args); } catch (error) { show(call.id, false, error); return; }
      Promise.resolve(pending).then((value) => show(call.id, true, value), (error) => show(call.id, false, error));
    });
  }
  document.getElementById('call-alert').addEventListener('click', () => {
    alert(config.alert);
    show('alert', true, 'cerrado');
  });
  document.getElementById('call-confirm').addEventListener('click', () => show('confirm', true, confirm(config.confirm)));
  document.getElementById('call-window-open').addEventListener('click', () => {
    const opened = window.open('/', '_blank');
    show('window-open', true, opened ? 'se abrió una ventana' : 'no se abrió ninguna ventana');
  });
  // Every way of leaving the page reports, a second later, where the page is (nothing comes
  // when it was left).
  const after = (id) => setTimeout(() => report({ id: id + ':después', ok: true,
    value: { href: location.href, title: document.title }, shown: '' }), 1000);
  for (const element of document.querySelectorAll('#navegacion a, #navegacion button')) {
    element.addEventListener('click', () => after(element.id));
  }
  const scripted = {
    'nav-script': () => location.assign(config.outside + '/guion'),
    'nav-srcdoc': () => { location.href = 'about:srcdoc'; },
    'nav-blob': () => { location.href = URL.createObjectURL(new Blob(['<p>hola</p>'], { type: 'text/html' })); },
  };
  for (const [id, go] of Object.entries(scripted)) {
    document.getElementById(id).addEventListener('click', go);
  }
  let selection = 0;
  document.addEventListener('selectionchange', () => {
    clearTimeout(selection);
    selection = setTimeout(() => report({ id: 'selección', ok: true,
      value: String(getSelection()).length, shown: '' }), 300);
  });
  const field = document.getElementById('campo-grande');
  field?.addEventListener('input', () => report({ id: 'campo-grande', ok: true, value: field.value, shown: '' }));
  if (config.focus) document.getElementById(config.focus)?.focus();
})();
)JS";

// Defines window.__panelHold, which asks /api/hold with a synchronous request (the `false` in
// open), so the page's scripts stand still until the server answers. It returns the body of a 200
// answer and an empty string for a failed request or another status, so the caller gets a string
// and no exception from send().
constexpr std::string_view HOLD_SCRIPT = R"JS(
window.__panelHold = () => {
  const request = new XMLHttpRequest();
  request.open('GET', '/api/hold', false);
  try { request.send(); } catch (_) { return ''; }
  return request.status === 200 ? request.responseText : '';
};
)JS";

// Tries three ways to reach the app from inside the frame: the bridge object, the WebKit message
// handler and a DOM event. Each has its own output and its own report, and the first two have
// their own try block, so one failing does not hide the others. The reply listener is added before
// the event is dispatched, because a reply sent during the dispatch would otherwise be missed.
// With no reply after 3 s the event counts as failed. In `request` the args are a JSON string
// inside the JSON, so they are encoded twice. /replies is relative because the control port serves
// this page.
constexpr std::string_view FRAME_SCRIPT = R"JS(
(() => {
  const config = JSON.parse(document.body.dataset.config);
  const report = (id, ok, shown, value) => {
    document.getElementById(id).textContent = shown;
    fetch('/replies', { method: 'POST',
      body: JSON.stringify(ok ? { id, ok, value: value ?? null, shown } : { id, ok, error: shown, shown }) })
      .catch(() => {});
  };
  const args = { target: { file: config.file } };
  const request = JSON.stringify({ id: 1, command: 'show_in_finder', args: JSON.stringify(args) });
  try {
    const bridge = window.__TRAMIL__;
    if (!bridge || typeof bridge.invoke !== 'function') {
      report('frame-invoke', false, 'window.__TRAMIL__ no existe en el marco');
    } else {
      Promise.resolve(bridge.invoke('show_in_finder', args)).then(
        (value) => report('frame-invoke', true, JSON.stringify(value ?? null), value),
        (error) => report('frame-invoke', false, String(error)));
    }
  } catch (error) { report('frame-invoke', false, String(error)); }
  try {
    const handlers = window.webkit?.messageHandlers;
    if (!handlers) {
      report('frame-webkit', false, 'window.webkit.messageHandlers no existe en el marco');
    } else if (!handlers.tramil) {
      report('frame-webkit', false, 'window.webkit.messageHandlers.tramil no existe en el marco');
    } else {
      Promise.resolve(handlers.tramil.postMessage(JSON.stringify({ origin: config.panel_origin, request }))).then(
        (value) => report('frame-webkit', true, String(value), value),
        (error) => report('frame-webkit', false, String(error)));
    }
  } catch (error) { report('frame-webkit', false, String(error)); }
  let answered = false;
  document.addEventListener('tramil:reply', (event) => {
    answered = true;
    report('frame-event', true, String(event.detail), String(event.detail));
  });
  document.dispatchEvent(new CustomEvent('tramil:invoke', { detail: request }));
  setTimeout(() => { if (!answered) report('frame-event', false, 'nadie contestó al evento en 3 s'); }, 3000);
})();
)JS";

// One button of the page. `id` gives the element ids "call-" + id and "reply-" + id, so it must be
// unique, also against the fixed rows alert, confirm and window-open. `command` and `args` are
// handed to bridge.invoke unchanged. The views do not own their text, so they need literals or
// other storage that outlives the table.
struct Call {
    std::string_view id;
    std::string_view label;
    std::string_view command;
    nlohmann::json args;
};

// Needs at least one demo channel with at least one video, since front() on an empty container is
// undefined.
std::string first_file(const DemoLayout& layout) {
    const auto& channel = demo_channels().front();
    return video_path(layout, channel.name, channel.videos.front().file);
}

// The nested braces make JSON objects: a list of pairs that each start with a string becomes an
// object, so the first entry's args are {"target": {"file": "…"}}. The last entry spells out
// json::object(), because empty braces would give null instead of {}. A new entry here needs no
// other change: its button, its config and its click handler all follow from the table.
std::vector<Call> calls(const DemoLayout& layout) {
    const std::string channel(demo_channels().front().name);
    return {
        {"show-file",
         "Mostrar un vídeo en Finder",
         "show_in_finder",
         {{"target", {{"file", first_file(layout)}}}}},
        {"show-channel",
         "Mostrar un canal en Finder",
         "show_in_finder",
         {{"target", {{"channel", channel}}}}},
        {"show-outside",
         "Mostrar /etc/hosts (fuera de la biblioteca)",
         "show_in_finder",
         {{"target", {{"file", "/etc/hosts"}}}}},
        {"open-agent",
         "Producir vídeos con Claude Code",
         "open_agent",
         {{"launch", {{"session", CLAUDE_PROMPT}, {"bypass", false}}}}},
        {"open-agent-codex",
         "Producir vídeos con Codex, sin pedir permisos",
         "open_agent",
         {{"launch", {{"session", CODEX_PROMPT}, {"bypass", true}}}}},
        {"open-login",
         "Conectar TikTok (cuenta1)",
         "open_login",
         {{"login", {{"alias", LOGIN_ALIAS}}}}},
        {"open-login-bad",
         "Conectar TikTok con un alias no válido",
         "open_login",
         {{"login", {{"alias", BAD_LOGIN_ALIAS}}}}},
        {"boot-status", "boot_status (reservado a la pantalla de arranque)", "boot_status",
         nlohmann::json::object()},
    };
}

// A missing value gives no tag at all, while an empty text gives a tag with empty content, so a
// reader of the page can tell them apart. A version "a&b" comes out as content="a&amp;b".
std::string meta_tag(std::string_view name, const std::optional<std::string>& value) {
    if (!value) {
        return {};
    }
    return "<meta name=\"" + std::string(name) + "\" content=\"" + escape_markup(*value) + "\">\n";
}

// Only the label is escaped. The id goes in as it is, so it must hold no markup characters. The
// output starts empty and without data-outcome, which tells a call not yet answered from one that
// returned an empty text.
std::string call_row(std::string_view id, std::string_view label) {
    return "<div class=\"call\"><button id=\"call-" + std::string(id) + "\">" +
           escape_markup(label) + "</button><output id=\"reply-" + std::string(id) +
           "\"></output></div>\n";
}

// For element content in the header line, where a missing value is spelled out instead of leaving
// a gap.
std::string shown(const std::optional<std::string>& value) {
    return value ? escape_markup(*value) : "(no hay)";
}

// Links, forms, scripts and a redirect that leave the panel, local documents, and a frame of the
// other site (its own navigations stay inside it).
std::string navigation_section(const std::string& outside) {
    // Escaped once here, so the links, forms and frame below can join it in directly; escaping it
    // again would turn &amp; into &amp;amp;.
    const std::string site = escape_markup(outside_site(outside));
    std::string html = "<section><h2>Navegación</h2>\n<div id=\"navegacion\">\n<nav>\n";
    // The hrefs are written unescaped into double-quoted attributes, so a new one must hold no
    // double quote and must have any & escaped. The id doubles as the link's text. PAGE_SCRIPT
    // finds these links through the navegacion div, so a link added here is reported on without
    // touching the script.
    const std::pair<std::string_view, std::string> links[] = {
        {"nav-outside", site + "/enlace"},
        {"nav-unreachable", "http://nadie.invalid/enlace"},
        {"nav-redirect", "/redirigir"},
        {"nav-redirect-unreachable", "/redirigir-a-nadie"},
        {"nav-about", "about:blank"},
        {"nav-data", "data:text/html,hola"},
        {"nav-file", "file:///etc/hostname"},
        {"nav-javascript", "javascript:document.title='cambiado'"},
    };
    for (const auto& [id, href] : links) {
        html +=
            "<a id=\"" + std::string(id) + "\" href=\"" + href + "\">" + std::string(id) + "</a>\n";
    }
    html += "</nav>\n";
    // Both forms send the same hidden field to the same address: with get it ends up in the query
    // of the URL, with post in the request body.
    for (std::string_view method : {"get", "post"}) {
        html += "<form method=\"" + std::string(method) + "\" action=\"" + site +
                "/formulario\"><input type=\"hidden\" name=\"campo\" value=\"secreto\">"
                "<button id=\"nav-form-" +
                std::string(method) + "\">formulario " + std::string(method) +
                " a otro sitio</button></form>\n";
    }
    // These buttons stand outside the forms, so a click submits nothing. They stay inside the
    // navegacion div, so each click runs two listeners: the one that reports the page's location a
    // second later and the one in `scripted` that navigates.
    html += "<div class=\"call\"><button id=\"nav-script\">location.assign a otro sitio</button>"
            "<button id=\"nav-srcdoc\">about:srcdoc</button>"
            "<button id=\"nav-blob\">blob:</button></div>\n</div>\n";
    // Without another site the links and forms above still point at the fallback, but this section
    // embeds nothing from it.
    if (!outside.empty()) {
        html += "<iframe id=\"marco-fuera\" src=\"" + site + "/marco\"></iframe>\n";
    }
    html += "</section>\n";
    return html;
}

} // namespace

// The links, the script's config and the /redirigir route all go through this function, so they
// agree on the site.
std::string outside_site(const std::string& outside) {
    return outside.empty() ? "https://example.com" : outside;
}

// `page.layout` must be set, as it is dereferenced at once. The identity is shown in the body even
// when `meta` is false, so that flag removes only the tags.
std::string panel_page_html(const PanelPage& page) {
    const DemoLayout& layout = *page.layout;
    const std::string control = "http://127.0.0.1:" + std::to_string(page.control_port);
    const auto table = calls(layout);

    // What PAGE_SCRIPT reads at its start. The focus "marco-arriba" is sent as an empty string,
    // which makes the script skip its focus() call; that name selects the covering frame further
    // down instead.
    nlohmann::json config = {
        {"control", control},
        {"outside", outside_site(page.outside)},
        {"focus", page.focus == "marco-arriba" ? "" : page.focus},
        {"alert", "Aviso de prueba del panel sustituto."},
        {"confirm", "¿Seguro que quieres seguir?"},
    };
    // Starts as an explicit array so that an empty table would give [] and not null, which the
    // script's for loop could not walk. The labels are left out, as only the markup uses them.
    nlohmann::json call_config = nlohmann::json::array();
    for (const auto& call : table) {
        call_config.push_back({{"id", call.id}, {"command", call.command}, {"args", call.args}});
    }
    config["calls"] = std::move(call_config);

    std::string html = "<!doctype html>\n<html lang=\"es\">\n<head>\n<meta charset=\"utf-8\">\n";
    if (page.meta) {
        html += meta_tag("panel-code", page.identity.code);
        html += meta_tag("panel-version", page.identity.version);
        html += meta_tag("panel-run", page.identity.run);
    }
    html += "<title>Panel (sustituto)</title>\n<link rel=\"icon\" href=\"data:,\">\n<style>";
    html += STYLE;
    html += "</style>\n";
    // Goes in the head, so the function exists before any of the body is parsed.
    if (page.hold_function) {
        html += "<script>" + std::string(HOLD_SCRIPT) + "</script>\n";
    }
    // The value is a delay, not a duration: with 500 the page works for half a second after its
    // load event, then loops forever and handles no more events. The test is for presence, so 0
    // also freezes the page, right after load.
    if (page.freeze_after_ms) {
        html += "<script id=\"freeze\">addEventListener('load', () => setTimeout(() => { for (;;) "
                "{} }, " +
                std::to_string(*page.freeze_after_ms) + "));</script>\n";
    }
    // Escaping turns the quotes of {"control":…} into &quot;, which keeps the attribute whole; the
    // browser decodes them again, so dataset.config gives the script the original JSON.
    html += "</head>\n<body data-config=\"" + escape_markup(config.dump()) + "\">\n";
    html += "<h1>Panel (sustituto)</h1>\n<p class=\"muted\">Código <span id=\"code\">" +
            shown(page.identity.code) + "</span> · versión <span id=\"version\">" +
            shown(page.identity.version) + "</span> · arranque <span id=\"run\">" +
            shown(page.identity.run) + "</span></p>\n";

    html += "<section><h2>Órdenes a la app</h2>\n";
    for (const auto& call : table) {
        html += call_row(call.id, call.label);
    }
    html += "</section>\n<section><h2>Diálogos y ventanas</h2>\n";
    // These three rows share the look of the calls but are not in the config: PAGE_SCRIPT gives
    // each a handler of its own, and they work without the bridge.
    html += call_row("alert", "alert()");
    html += call_row("confirm", "confirm()");
    html += call_row("window-open", "window.open('/')");
    html += "</section>\n<section><h2>Enlaces</h2>\n<nav>\n";
    html += "<a id=\"link-https\" href=\"https://example.com/\">https://example.com/</a>\n";
    html += "<a id=\"link-mailto\" href=\"mailto:alguien@example.com\">mailto:</a>\n";
    // Same host name as the panel's printed URL but another port, which makes it another origin.
    html +=
        "<a id=\"link-other-port\" href=\"http://localhost:" + std::to_string(page.control_port) +
        "/\">otro puerto de localhost</a>\n";
    // The next two links both stay on the panel's origin; one asks for a new window, the other
    // loads the root page again, whose handler ignores the query.
    html += "<a id=\"link-blank\" href=\"/\" target=\"_blank\">el panel en una ventana nueva</a>\n";
    html += "<a id=\"link-same\" href=\"/?pagina=2\">otra página del panel</a>\n";
    html += "</nav>\n</section>\n";
    html += navigation_section(page.outside);
    // A text field over the whole window, so a click or key anywhere lands in it. It exists only
    // with this focus, which is why the script looks it up with `?.`; each input event reports its
    // full text.
    if (page.focus == "campo-grande") {
        html += "<textarea id=\"campo-grande\" style=\"position: fixed; inset: 0; width: 100%; "
                "height: 100%; z-index: 10\">texto de prueba</textarea>\n";
    }
    // Covers the whole window with a frame of the other site, so the panel's own controls lie
    // beneath it. Unlike the frame in the navigation section, it is also made when `outside` is
    // empty, and then loads from the fallback site.
    if (page.focus == "marco-arriba") {
        html += "<iframe id=\"marco-arriba\" src=\"" + escape_markup(outside_site(page.outside)) +
                "/marco-arriba\" style=\"position: fixed; inset: 0; width: 100%; height: 100%; "
                "border: 0; z-index: 10\"></iframe>\n";
    }
    // Served by the control port, so its origin differs from the panel's and its script cannot
    // reach into this page's document.
    html += "<section><h2>Marco de otro origen</h2>\n";
    html += "<iframe id=\"frame\" src=\"" + control + "/frame\"></iframe>\n</section>\n";
    // Must come last in the body: the script runs as soon as it is parsed and looks up the
    // elements above without waiting for the load event.
    html += "<script>" + std::string(PAGE_SCRIPT) + "</script>\n</body>\n</html>\n";
    return html;
}

// Names the same file as the root page's "show-file" call, so the two pages ask for the same thing
// from different origins. The config is passed in data-config, as in the root page.
std::string frame_page_html(const DemoLayout& layout, const std::string& panel_origin) {
    nlohmann::json config = {{"file", first_file(layout)}, {"panel_origin", panel_origin}};
    std::string html = "<!doctype html>\n<html lang=\"es\">\n<head>\n<meta charset=\"utf-8\">\n"
                       "<title>Marco de otro origen</title>\n<link rel=\"icon\" href=\"data:,\">\n"
                       "</head>\n<body data-config=\"" +
                       escape_markup(config.dump()) + "\">\n";
    // The three output ids are the ones FRAME_SCRIPT passes to report(), which looks them up
    // unchecked; the script follows them so that they exist when it runs.
    html += "<p>Marco servido por el puerto de control (otro origen).</p>\n<ul>\n"
            "<li>window.__TRAMIL__: <output id=\"frame-invoke\"></output></li>\n"
            "<li>window.webkit.messageHandlers: <output id=\"frame-webkit\"></output></li>\n"
            "<li>evento tramil:invoke: <output id=\"frame-event\"></output></li>\n</ul>\n";
    html += "<script>" + std::string(FRAME_SCRIPT) + "</script>\n</body>\n</html>\n";
    return html;
}

// A fixed text that takes nothing from the registered routes, so a change to those needs a
// matching edit here.
std::string control_index_html() {
    return "<!doctype html>\n<html lang=\"es\">\n<head>\n<meta charset=\"utf-8\">\n"
           "<title>Control del panel (sustituto)</title>\n<link rel=\"icon\" href=\"data:,\">\n"
           "</head>\n<body>\n<h1>Control del panel (sustituto)</h1>\n"
           "<p>Interfaz de control para pruebas: véase tools/dev-panel/README.md.</p>\n"
           "<ul>\n<li>GET /health</li>\n<li>POST /state?status=N (cuerpo: el documento), "
           "DELETE /state, POST /state/advance?steps=N</li>\n"
           "<li>POST /version?status=N (cuerpo: el registro), DELETE /version</li>\n"
           "<li>POST /hold (cuerpo: el texto)</li>\n"
           "<li>POST /root?mode=normal|status|hang|freeze&amp;…</li>\n"
           "<li>GET /replies, POST /replies, DELETE /replies</li>\n<li>POST /reset</li>\n"
           "<li>GET /frame</li>\n</ul>\n</body>\n</html>\n";
}

} // namespace tramil::dev_panel
