// Reads a JSON text through one of the record readers, giving the record or the
// reader's message (without position); writes records back in compact form.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "orrin/json/document.hpp"
#include "orrin/json/writer.hpp"

namespace orrin::synth::testing {

template <class T, class Read>
std::expected<T, std::string> read_as(std::string_view text, Read read) {
    auto doc = json::Document::parse(text);
    if (!doc) return std::unexpected(doc.error().message());
    T out{};
    if (auto ok = read(doc->root(), out); !ok) return std::unexpected(ok.error().text());
    return out;
}

// Writes a record through one of the record writers in the compact layout.
template <class T, class Write>
std::string compact(const T& value, Write write) {
    json::Writer w(json::Layout::Compact);
    (void)write(w, value);
    return *std::move(w).finish();
}

}  // namespace orrin::synth::testing
