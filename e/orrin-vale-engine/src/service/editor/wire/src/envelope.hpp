// The shape every payload of the transport shares: {"version": u8, <body>},
// as an object in any key order or a two-element array, within the frame limit.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

#include "orrin/json/document.hpp"
#include "orrin/json/mapping.hpp"
#include "orrin/json/writer.hpp"
#include "orrin/service/editor/wire/frame.hpp"

namespace orrin::service::editor::detail {

// The one refusal of every reader and writer of the transport.
inline std::unexpected<EditorSessionError> refused() { return std::unexpected(EditorSessionError::invalid_payload()); }

// `read_body` : json::Value -> Result<T, json::Error>. Every failure is the one
// transport refusal; the version is returned unchecked.
template <class T, class ReadBody>
Result<std::pair<std::uint8_t, T>, EditorSessionError> read_envelope(std::string_view bytes, const json::Record& record,
                                                                     ReadBody&& read_body) {
    if (bytes.empty() || bytes.size() > kFrameMaxBytes) {
        return refused();
    }
    auto document = json::Document::parse(bytes);
    if (!document) {
        return refused();
    }
    std::optional<std::uint8_t> version;
    std::optional<T> body;
    const auto read = json::read_record(document->root(), record,
                                        [&](std::size_t field, const json::Value& v) -> Status<json::Error> {
                                            if (field == 0) {
                                                ORRIN_ASSIGN_OR_RETURN(version, json::read_u8(v));
                                            } else {
                                                ORRIN_ASSIGN_OR_RETURN(body, read_body(v));
                                            }
                                            return {};
                                        });
    if (!read || !version || !body) {
        return refused();
    }
    return std::pair<std::uint8_t, T>(*version, std::move(*body));
}

// A payload envelope whose version lies in 1..=max_version and is not below
// what its body needs (T::required_version).
template <class T, class ReadBody>
Result<std::pair<std::uint8_t, T>, EditorSessionError> read_versioned(std::string_view bytes,
                                                                      const json::Record& record,
                                                                      std::uint8_t max_version, ReadBody&& read_body) {
    auto envelope = read_envelope<T>(bytes, record, read_body);
    if (!envelope || envelope->first < 1 || envelope->first > max_version) {
        return refused();
    }
    const auto required = envelope->second.required_version();
    if (!required || envelope->first < *required) {
        return refused();
    }
    return envelope;
}

// {"version": version, key: body} compact within the payload writer's cap;
// `write_body` : json::Writer& -> bool (false refuses).
template <class WriteBody>
Result<std::string, EditorSessionError> write_versioned(std::uint8_t version, std::string_view key,
                                                        WriteBody&& write_body) {
    json::Writer w(json::Layout::Compact, kPayloadWriterMaxBytes);
    w.begin_object();
    w.key("version");
    w.unsigned_integer(version);
    w.key(key);
    if (!write_body(w)) {
        return refused();
    }
    w.end_object();
    auto text = std::move(w).finish();
    if (!text) {
        return refused();
    }
    return std::move(*text);
}

// An externally tagged enumeration's tag and body: a bare string (no body) or a
// one-key object {"name": body}. `expecting` names the enumeration in messages.
struct ExternalTag {
    std::size_t variant = 0;
    std::optional<json::Value> body;
};

inline Result<ExternalTag, json::Error> read_external_tag(const json::Value& value,
                                                          std::span<const std::string_view> names,
                                                          std::string_view expecting) {
    ExternalTag tag;
    std::string_view name;
    if (value.is_string()) {
        name = value.string();
    } else if (value.is_object() && value.size() == 1) {
        const json::Member member = *value.members().begin();
        name = member.name;
        tag.body = member.value;
    } else {
        return std::unexpected(json::invalid_type(value, expecting));
    }
    const auto found = std::find(names.begin(), names.end(), name);
    if (found == names.end()) {
        return std::unexpected(value.error("unknown variant"));
    }
    tag.variant = static_cast<std::size_t>(found - names.begin());
    return tag;
}

// The variant's body: for a unit variant (`unit`) none or null, else the
// record `record` handed field by field to `read`.
inline Status<json::Error> read_variant_body(const json::Value& value, const ExternalTag& tag, bool unit,
                                             const json::Record& record, json::FieldReader read) {
    if (unit) {
        if (tag.body && !tag.body->is_null()) {
            return std::unexpected(json::invalid_type(*tag.body, "unit variant"));
        }
        return {};
    }
    if (!tag.body) {
        return std::unexpected(json::invalid_type(value, record.expecting));
    }
    return json::read_record(*tag.body, record, read);
}

}  // namespace orrin::service::editor::detail
