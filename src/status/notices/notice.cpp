/*
 * Supplies the wording that change_notice puts together: subject, a colon, then a success or
 * failure detail. Names and panel errors pass through shorten_text, while the fixed phrases are
 * used whole.
 */
#include "status/notices/notice.hpp"

#include "panel/state/state_words.hpp"
#include "status/notices/shorten_text.hpp"

namespace tramil {

std::string network_display_name(std::string_view key) {
    if (key == network_key::YOUTUBE) {
        return "YouTube";
    }
    if (key == network_key::INSTAGRAM) {
        return "Instagram";
    }
    if (key == network_key::TIKTOK) {
        return "TikTok";
    }
    return std::string(key);
}

std::optional<std::string_view> success_detail(std::string_view state, std::string_view network) {
    if (state == state_word::SENT) {
        return "enviado";
    }
    if (state == state_word::DRAFT) {
        // Every network but YouTube, an unknown key included, gets the drafts wording.
        return network == network_key::YOUTUBE ? "subido en privado"
                                               : "en la bandeja de borradores";
    }
    if (state == state_word::SCHEDULED) {
        return "programado en YouTube";
    }
    if (state == state_word::PUBLISHED) {
        return "publicado";
    }
    // An empty result is how change_notice learns that the state is no success.
    return std::nullopt;
}

std::string failure_detail(const UploadView& view) {
    if (view.state == state_word::MISPOSTED) {
        return "se publicó en otra cuenta";
    }
    // An error of nothing but white space falls through to the plain sentence, so some text
    // follows the colon.
    if (view.error && !is_blank(*view.error)) {
        return shorten_text(*view.error, ERROR_LIMIT);
    }
    return "la subida falló";
}

std::string notice_subject(const UploadKey& key, const UploadView& view) {
    return "«" + shorten_text(view.name, NAME_LIMIT) + "» · " + network_display_name(key.network);
}

std::string notice_log_line(const Notice& notice) {
    return "aviso: " + notice.title + " — " + notice.body;
}

} // namespace tramil
