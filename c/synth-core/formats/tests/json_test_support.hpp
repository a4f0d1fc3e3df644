// Reads a JSON text through one of the record readers, giving the record or the
// reader's error; writes records back in compact form.
#pragma once

#include <string>
#include <string_view>

#include "orrin/json/document.hpp"
#include "orrin/json/writer.hpp"

namespace orrin::synth::testing {

template <class T, class Read>
Result<T, json::Error> read_as(std::string_view text, Read read) {
    ORRIN_ASSIGN_OR_RETURN(const auto doc, json::Document::parse(text));
    T out{};
    ORRIN_TRY(read(doc.root(), out));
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
