/*
 * Converts preset metadata to and from JSON. It checks only shape and value types; lengths,
 * duplicates and control characters are left to validate_metadata.
 */
#include "orrin/sound_design/preset/document/metadata_json.hpp"

#include "orrin/json/mapping.hpp"

namespace orrin::sound_design {

namespace {

// The positions match the case numbers in read_metadata, and write_metadata emits the keys in the
// same order. None is marked optional, so a new field added this way would be demanded of older
// presets too.
constexpr json::Field kFields[] = {{"title"}, {"description"}, {"tags"}, {"favorite"}};
constexpr json::Record kRecord{"struct Metadata", kFields};

}  // namespace

Result<Metadata, json::Error> read_metadata(const json::Value& value) {
    Metadata out;
    ORRIN_TRY(json::read_record(value, kRecord, [&](std::size_t field, const json::Value& v) -> Status<json::Error> {
        switch (field) {
            case 0: return json::store(out.title, json::read_string(v));
            case 1: return json::store(out.description, json::read_string(v));
            case 2:
                // Tags are appended in the order they appear, and the first element that is not a
                // string ends the read with its error.
                return json::read_elements(v, [&](const json::Value& tag) -> Status<json::Error> {
                    ORRIN_ASSIGN_OR_RETURN(std::string text, json::read_string(tag));
                    out.tags.push_back(std::move(text));
                    return {};
                });
            default: return json::store(out.favorite, json::read_bool(v));
        }
    }));
    return out;
}

void write_metadata(json::Writer& writer, const Metadata& metadata) {
    writer.begin_object();
    writer.key("title");
    writer.string(metadata.title);
    writer.key("description");
    writer.string(metadata.description);
    writer.key("tags");
    writer.begin_array();
    for (const std::string& tag : metadata.tags) writer.string(tag);
    writer.end_array();
    writer.key("favorite");
    writer.boolean(metadata.favorite);
    writer.end_object();
}

}  // namespace orrin::sound_design
