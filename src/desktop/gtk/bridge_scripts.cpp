/*
 * Holds the script that gives a page its invoke function, and prepares a content security policy
 * under which that script may run. In the page, invoke files a promise under a new id and
 * dispatches a cancelable event; a reply event with the same id settles the promise later. The
 * policy side hashes a script's exact bytes and adds the result to the script-src directive, so
 * the text that runs must be the text that was hashed.
 */
#include "desktop/gtk/bridge_scripts.hpp"

#include "desktop/gtk/glib_holders.hpp"

#include <glib.h>

namespace tramil::desktop::gtk {
namespace {

// Replies are {"ok": bool, "text": string}: the JSON text of the result, or the rejection text
// handed to the page unchanged. A call that no relay took (its event not cancelled) fails at once.
constexpr std::string_view PAGE_SCRIPT = R"JS((() => {
  if (window.__TRAMIL__) return;
  const parse = JSON.parse, stringify = JSON.stringify;
  const pending = new Map();
  let last = 0;
  document.addEventListener('tramil:reply', (event) => {
    let answer;
    try { answer = parse(String(event.detail)); } catch (_) { return; }
    const call = pending.get(answer.id);
    if (!call) return;
    pending.delete(answer.id);
    if (!answer.ok) { call.reject(String(answer.text)); return; }
    try { call.resolve(parse(answer.text)); } catch (error) { call.reject(String(error)); }
  });
  const invoke = (command, args) => new Promise((resolve, reject) => {
    let text;
    try { text = args === undefined ? '{}' : stringify(args); } catch (error) { reject(String(error)); return; }
    if (text === undefined) { reject('arguments are not JSON'); return; }
    const id = ++last;
    pending.set(id, { resolve, reject });
    const taken = !document.dispatchEvent(new CustomEvent('tramil:invoke',
      { detail: stringify({ id, command: String(command), args: text }), cancelable: true }));
    if (!taken && pending.delete(id)) reject('command ' + String(command) + ' failed');
  });
  Object.defineProperty(window, '__TRAMIL__', {
    value: Object.freeze({ invoke }), writable: false, configurable: false, enumerable: false,
  });
})();
)JS";

bool is_policy_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

} // namespace

// The text is built on the first call and the reference stays good until the program ends. The
// script does nothing when window.__TRAMIL__ exists, so a second run in one document does not
// replace the first one's pending calls. It also takes JSON.parse and JSON.stringify at the start,
// so a page that later replaces them does not change how calls are encoded.
const std::string& page_bridge_script() {
    static const std::string text(PAGE_SCRIPT);
    return text;
}

std::string script_hash_source(std::string_view script) {
    GChecksumHolder checksum(g_checksum_new(G_CHECKSUM_SHA256));
    g_checksum_update(checksum.get(), reinterpret_cast<const guchar*>(script.data()),
                      static_cast<gssize>(script.size()));
    guint8 digest[32];
    // Goes in as the size of the buffer and comes back as the number of bytes written: 32 for
    // SHA-256, which base64 turns into 44 characters.
    gsize length = sizeof digest;
    g_checksum_get_digest(checksum.get(), digest, &length);
    GText encoded(g_base64_encode(digest, length));
    // The single quotes are part of the policy syntax; without them the value would not be read as
    // a hash.
    return "'sha256-" + std::string(encoded.get()) + "'";
}

// Copies the policy directive by directive and adds the sources to script-src, leaving the other
// text and spacing as they were. With one source X, "default-src 'self'; script-src 'self' ;
// img-src *" becomes "default-src 'self'; script-src 'self' X ; img-src *". A policy without
// script-src comes back unchanged.
std::string policy_with_script_sources(std::string_view policy,
                                       const std::vector<std::string>& sources) {
    std::string result;
    bool changed = false;
    std::size_t start = 0;
    while (start <= policy.size()) {
        std::size_t end = policy.find(';', start);
        if (end == std::string_view::npos) {
            end = policy.size();
        }
        std::string_view directive = policy.substr(start, end - start);
        std::string piece(directive);
        std::size_t name_start = 0;
        while (name_start < directive.size() && is_policy_space(directive[name_start])) {
            ++name_start;
        }
        std::size_t name_end = name_start;
        while (name_end < directive.size() && !is_policy_space(directive[name_end])) {
            ++name_end;
        }
        std::string name(directive.substr(name_start, name_end - name_start));
        // Directive names match in any case. Only this copy is lowered, so the output keeps the
        // policy's own spelling.
        for (char& c : name) {
            c = static_cast<char>(g_ascii_tolower(c));
        }
        // Only the first script-src is extended, since browsers ignore a repeated directive.
        if (!changed && name == "script-src") {
            std::size_t content_end = directive.size();
            // Steps back over trailing space so that the sources follow the last value directly;
            // the space is put back after them.
            while (content_end > name_end && is_policy_space(directive[content_end - 1])) {
                --content_end;
            }
            piece = std::string(directive.substr(0, content_end));
            for (const std::string& source : sources) {
                piece += ' ' + source;
            }
            piece += directive.substr(content_end);
            changed = true;
        }
        result += piece;
        // The last directive has no semicolon after it, so the loop ends before one is added. A
        // policy that does end in ";" takes one more turn with an empty directive, which adds
        // nothing.
        if (end == policy.size()) {
            break;
        }
        result += ';';
        start = end + 1;
    }
    return result;
}

} // namespace tramil::desktop::gtk
