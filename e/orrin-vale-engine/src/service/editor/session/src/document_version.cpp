/*
 * Reads the optional version number from the header of a JSON document, given either as an object
 * with a version field or as an array that starts with the version. Both forms go through the same
 * value reader.
 */
#include "orrin/service/editor/session/document_version.hpp"

#include "orrin/json/document.hpp"
#include "orrin/json/mapping.hpp"

namespace orrin::service::editor {

namespace {
constexpr json::Field kHeaderFields[] = {{"version", false}};
constexpr json::Record kHeader{"struct Header", kHeaderFields, true};
}  // namespace

Result<std::optional<std::uint32_t>, json::Error> read_document_version(std::string_view bytes) {
    ORRIN_ASSIGN_OR_RETURN(auto document, json::Document::parse_borrowed(bytes));
    const json::Value root = document.root();
    // Must precede the array branch below, which dereferences the first element.
    if (root.is_array() && root.size() == 0)
        return std::unexpected(
            json::Error::data("invalid length 0, expected struct Header with 1 element", root.position()));
    std::optional<std::uint32_t> version;
    const auto read = [&](const json::Value& value) -> Status<json::Error> {
        // A null succeeds and leaves the version empty, while a value that read_u32 refuses is an
        // error.
        if (value.is_null()) return {};
        ORRIN_ASSIGN_OR_RETURN(version, json::read_u32(value));
        return {};
    };
    if (root.is_array()) {
        // The sequence form: the first element is the version, the rest is skipped.
        ORRIN_TRY(read(*root.elements().begin()));
        return version;
    }
    ORRIN_TRY(json::read_record(root, kHeader, [&](std::size_t, const json::Value& value) { return read(value); }));
    return version;
}

}  // namespace orrin::service::editor
