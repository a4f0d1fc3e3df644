// The shape every payload of the transport shares: {"version": u8, <body>},
// as an object in any key order or a two-element array, within the frame limit.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include "orrin/json/document.hpp"
#include "orrin/json/mapping.hpp"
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

}  // namespace orrin::service::editor::detail
