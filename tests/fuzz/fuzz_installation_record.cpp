// The installation record: any document resolves to a usable record (a label of the allowed
// characters, absolute folders).
#include "fuzz_check.hpp"
#include "panel/installation_record.hpp"
#include "platform/text/unicode.hpp"

using namespace tramil;

// Resolves the raw input against a fixed home folder and aborts at the first property that fails.
// The label and the library and sessions folders must be present whatever the input.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Note note = resolve_installation_record("/home/usuario", fuzz::as_text(data, size));
    fuzz::require(!note.service.empty() && note.service.size() <= SERVICE_LABEL_MAX,
                  "an unusable service label");
    for (const std::string* folder : {&note.library, &note.sessions}) {
        fuzz::require(!folder->empty() && folder->front() == '/' && text::is_valid_utf8(*folder),
                      "a folder that is not absolute UTF-8");
    }
    // These two may be absent, which passes; `*folder` is the optional itself and `**folder` its
    // text.
    for (const auto* folder : {&note.project, &note.workdir}) {
        fuzz::require(!*folder || ((*folder)->front() == '/' && text::is_valid_utf8(**folder)),
                      "a folder that is not absolute UTF-8");
    }
    return 0;
}
