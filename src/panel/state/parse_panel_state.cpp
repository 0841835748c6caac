/*
 * Parses a JSON state document into a simdjson DOM and walks it from the top down into plain
 * structs. Each read_ function handles one level and passes the next one a Location that points
 * back to its own, so a misfit deep inside can say where it is. Misfits are thrown as Unreadable
 * and become an Error in read_document, which both parse_panel_state and PanelStateReader go
 * through. The DOM lives in the parser's buffers, so every text is copied into the result before
 * the parser is reused or destroyed.
 */
#include "panel/state/parse_panel_state.hpp"

#include "panel/state/reading_error.hpp"
#include "platform/json/parse.hpp"

#include <array>
#include <simdjson.h>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tramil {
namespace {

using simdjson::dom::element;
using simdjson::dom::element_type;
using state_reading::invalid_type;
using state_reading::Location;
using state_reading::Unreadable;

// Field names of each record, in record order (the order of the positional form).
constexpr std::array<std::string_view, 1> STATE_FIELDS{"library"};
constexpr std::array<std::string_view, 1> CHANNEL_FIELDS{"videos"};
// The readers' switches use these positions as case numbers, with the last field under default.
// Reordering or adding a name means changing the cases too.
constexpr std::array<std::string_view, 4> VIDEO_FIELDS{"file", "slug", "meta", "status"};
constexpr std::array<std::string_view, 1> META_FIELDS{"title"};
constexpr std::array<std::string_view, 4> NET_STATUS_FIELDS{"state", "error", "seen", "manual"};

// A record is an object of named fields (unknown ones skipped, a known one at most once) or an
// array of its field values in record order (missing trailing ones keep their defaults).
// `read_field` gets the field's index, its value and its location.
template <std::size_t N, class ReadField>
void read_record(element value, std::string_view record,
                 const std::array<std::string_view, N>& fields, const Location& where,
                 ReadField&& read_field) {
    if (value.type() == element_type::OBJECT) {
        std::array<bool, N> present{};
        simdjson::dom::object members = value.get_object().value_unsafe();
        for (auto member : members) {
            for (std::size_t i = 0; i < N; ++i) {
                if (member.key != fields[i]) {
                    continue;
                }
                // A repeat is refused even when both values are equal or null, since presence is
                // noted by name and not by value.
                if (present[i]) {
                    throw Unreadable("duplicate field `" + std::string(member.key) + "`", where);
                }
                present[i] = true;
                // The new Location is a temporary that points to `where`. It lives until
                // read_field returns, which covers everything read beneath it; keeping its address
                // any longer would leave a dangling pointer.
                read_field(i, member.value, where.field(fields[i]));
                break;
            }
        }
        return;
    }
    if (value.type() == element_type::ARRAY) {
        simdjson::dom::array elements = value.get_array().value_unsafe();
        std::size_t i = 0;
        for (element field_value : elements) {
            // Reached with one value too many, after the first N were read; the throw discards
            // them. Five values for a video give "invalid length 5, expected struct Video with at
            // most 4 elements".
            if (i == N) {
                throw Unreadable("invalid length " + std::to_string(elements.size()) +
                                     ", expected " + std::string(record) + " with at most " +
                                     std::to_string(N) + (N == 1 ? " element" : " elements"),
                                 where);
            }
            read_field(i, field_value, where.field(fields[i]));
            ++i;
        }
        return;
    }
    invalid_type(value, record, where);
}

// A list: null is an empty list, and null elements are skipped.
template <class ReadItem>
auto read_list(element value, const Location& where, ReadItem&& read_item) {
    using Item = decltype(read_item(value, where));
    std::vector<Item> items;
    if (value.is_null()) {
        return items;
    }
    if (value.type() != element_type::ARRAY) {
        invalid_type(value, "a list", where);
    }
    simdjson::dom::array elements = value.get_array().value_unsafe();
    std::size_t index = 0;
    for (element item : elements) {
        if (!item.is_null()) {
            items.push_back(read_item(item, where.element(index)));
        }
        // Nulls are counted though not kept, so locations follow the document and not the result:
        // in [null, 7] the misfit is reported at [1], even though the list is still empty.
        ++index;
    }
    return items;
}

// Null gives no text, while an empty string stays a present, empty one. Numbers and booleans are
// not converted.
std::optional<std::string> read_optional_text(element value, const Location& where) {
    if (value.is_null()) {
        return std::nullopt;
    }
    if (value.type() != element_type::STRING) {
        invalid_type(value, "a string", where);
    }
    return std::string(value.get_string().value_unsafe());
}

// For fields where null and an absent member mean the same: both leave an empty string.
std::string read_text(element value, const Location& where) {
    return read_optional_text(value, where).value_or(std::string{});
}

// Null is refused here, unlike in the texts: an absent `seen` keeps its false, but "seen": null
// fails the whole document.
bool read_flag(element value, const Location& where) {
    if (value.type() != element_type::BOOL) {
        invalid_type(value, "a boolean", where);
    }
    return value.get_bool().value_unsafe();
}

NetStatus read_net_status(element value, const Location& where) {
    NetStatus status;
    read_record(value, "struct NetStatus", NET_STATUS_FIELDS, where,
                [&](std::size_t field, element field_value, const Location& at) {
                    switch (field) {
                    case 0:
                        status.state = read_text(field_value, at);
                        break;
                    case 1:
                        status.error = read_optional_text(field_value, at);
                        break;
                    case 2:
                        status.seen = read_flag(field_value, at);
                        break;
                    default:
                        status.manual = read_flag(field_value, at);
                        break;
                    }
                });
    return status;
}

// A map, not a record: any key, a repeated key keeps its last value, and a null value takes the
// entry out.
std::map<std::string, NetStatus, std::less<>> read_status_map(element value,
                                                              const Location& where) {
    std::map<std::string, NetStatus, std::less<>> entries;
    if (value.is_null()) {
        return entries;
    }
    if (value.type() != element_type::OBJECT) {
        invalid_type(value, "a map", where);
    }
    simdjson::dom::object members = value.get_object().value_unsafe();
    for (auto member : members) {
        // The map's std::less<> lets the key be looked up as a string_view, with no string built
        // for it.
        auto existing = entries.find(member.key);
        if (member.value.is_null()) {
            // The last value wins, null included: {"a": {}, "a": null} ends without "a", and the
            // reverse order ends with it.
            if (existing != entries.end()) {
                entries.erase(existing);
            }
            continue;
        }
        // Every non-null value is read in full, even one that a later repeat replaces, so a misfit
        // in it still fails the document.
        NetStatus status = read_net_status(member.value, where.key(member.key));
        if (existing != entries.end()) {
            existing->second = std::move(status);
        } else {
            // `existing` is end() here, which as a hint makes insertion cheap when keys arrive in
            // ascending order. In any other order the result is the same, only found by a normal
            // search.
            entries.emplace_hint(existing, std::string(member.key), std::move(status));
        }
    }
    return entries;
}

// Null gives no Meta, while {} gives a Meta without a title. The two compare as different, so a
// Video changes when one becomes the other.
std::optional<Meta> read_meta(element value, const Location& where) {
    if (value.is_null()) {
        return std::nullopt;
    }
    Meta meta;
    read_record(value, "struct Meta", META_FIELDS, where,
                [&](std::size_t, element field_value, const Location& at) {
                    meta.title = read_optional_text(field_value, at);
                });
    return meta;
}

Video read_video(element value, const Location& where) {
    Video video;
    read_record(value, "struct Video", VIDEO_FIELDS, where,
                [&](std::size_t field, element field_value, const Location& at) {
                    switch (field) {
                    case 0:
                        video.file = read_text(field_value, at);
                        break;
                    case 1:
                        video.slug = read_text(field_value, at);
                        break;
                    case 2:
                        video.meta = read_meta(field_value, at);
                        break;
                    default:
                        video.status = read_status_map(field_value, at);
                        break;
                    }
                });
    return video;
}

Channel read_channel(element value, const Location& where) {
    Channel channel;
    read_record(value, "struct Channel", CHANNEL_FIELDS, where,
                [&](std::size_t, element field_value, const Location& at) {
                    channel.videos = read_list(field_value, at, read_video);
                });
    return channel;
}

PanelState read_state(element value) {
    PanelState state;
    // The root of every Location chain. It has no parent and adds nothing to the text, so paths
    // begin with "library".
    Location top;
    read_record(value, "struct PanelState", STATE_FIELDS, top,
                [&](std::size_t, element field_value, const Location& at) {
                    state.library = read_list(field_value, at, read_channel);
                });
    return state;
}

// The DOM keeps every member in document order, repeated ones included, and refuses text after
// the top-level value, so the walk sees the document exactly as written.
Result<PanelState> read_document(simdjson::error_code error, element document) {
    // Must come first: after a failed parse `document` refers to nothing that can be walked.
    if (error) {
        return Error{ErrorKind::Other, simdjson::error_message(error)};
    }
    try {
        // The state is returned only once the walk has finished; a throw destroys what was built
        // so far, so no partial state gets out.
        return read_state(document);
    } catch (const Unreadable& unreadable) {
        return Error{ErrorKind::Other, unreadable.what()};
    }
}

// Buffers up to this size are kept whatever the next document is.
constexpr std::size_t ALWAYS_KEPT_BYTES = 1024 * 1024;

} // namespace

Result<PanelState> parse_panel_state(std::string_view text) {
    simdjson::dom::parser parser;
    element document;
    simdjson::error_code error = json::parse(parser, text, document);
    return read_document(error, document);
}

// Defined here, where simdjson's parser is a complete type, because the header only declares it
// and unique_ptr needs the full type to delete it. A moved-from reader has no parser and makes a
// new one at its next read.
PanelStateReader::PanelStateReader() = default;
PanelStateReader::~PanelStateReader() = default;
PanelStateReader::PanelStateReader(PanelStateReader&&) noexcept = default;
PanelStateReader& PanelStateReader::operator=(PanelStateReader&&) noexcept = default;

Result<PanelState> PanelStateReader::read(std::string& body) {
    if (!parser_) {
        parser_ = std::make_unique<simdjson::dom::parser>();
    }
    // Asks for a quarter more than needed: an 8 MiB body gives room for 10 MiB, so later bodies up
    // to that size allocate nothing here.
    if (body.size() > parser_->capacity()) {
        // Room for a library that grows a little from one cycle to the next. When this cannot be
        // had, the parse below allocates what it needs itself, or says why it cannot.
        [[maybe_unused]] simdjson::error_code roomy =
            parser_->allocate(body.size() + body.size() / 4);
    }
    element document;
    simdjson::error_code error = json::parse_in_place(*parser_, body, document);
    // The result holds its own copies, so the next read may overwrite the parser's buffers.
    return read_document(error, document);
}

void PanelStateReader::fit(std::size_t document_bytes) {
    std::size_t held = capacity();
    // Both conditions must hold. With a 1 MiB document, 3 MiB of room is let go (1.5 is more than
    // 1) and 2 MiB is kept. With 0 bytes, whatever exceeds ALWAYS_KEPT_BYTES goes. The quarter
    // added by read never triggers this for the same document.
    if (held > ALWAYS_KEPT_BYTES && held / 2 > document_bytes) {
        parser_.reset();
    }
}

std::size_t PanelStateReader::capacity() const {
    return parser_ ? parser_->capacity() : 0;
}

} // namespace tramil
