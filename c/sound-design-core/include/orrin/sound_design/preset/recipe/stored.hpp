// A saved recipe as a preset carries it: the exact JSON text read from the
// file, never parsed on the read path, or a record made in this run. The
// record kind supplies the reader and writer:
//
//   struct Kind {
//       using Record = ...;
//       static Result<Record, json::Error> read(std::string_view text);
//       static void write(json::Writer& writer, const Record& record);
//   };
//
// A text this version cannot read still travels through every read and
// write unchanged; only restoring it fails.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "orrin/base/error.hpp"
#include "orrin/json/error.hpp"
#include "orrin/json/writer.hpp"
#include "orrin/sound_design/session/editing/error.hpp"

namespace orrin::sound_design {

template <class Kind>
class StoredRecipe {
public:
    using Record = typename Kind::Record;

    static StoredRecipe text(std::string json_text) { return StoredRecipe(std::move(json_text)); }
    static StoredRecipe record(Record value) { return StoredRecipe(std::move(value)); }

    const std::string* text_form() const noexcept { return std::get_if<std::string>(&form_); }
    const Record* record_form() const noexcept { return std::get_if<Record>(&form_); }

    // The record: a copy of the Record form, or the Text form read. A text the
    // reader refuses gives `kind_word` + " recipe cannot be restored by this
    // version: " + the reader's text + "; the saved sound can still be applied".
    Result<Record, PresetError> restore(std::string_view kind_word) const {
        if (const Record* r = record_form()) return *r;
        auto read = Kind::read(*text_form());
        if (!read) {
            return fail(PresetError::invalid(std::string(kind_word) + " recipe cannot be restored by this version: " +
                                             read.error().message() + "; the saved sound can still be applied"));
        }
        return std::move(*read);
    }

    // The Text form unchanged, the Record form through the kind's writer.
    void write(json::Writer& writer) const {
        if (const std::string* t = text_form()) {
            writer.raw(*t);
        } else {
            Kind::write(writer, *record_form());
        }
    }

private:
    explicit StoredRecipe(std::string json_text) : form_(std::move(json_text)) {}
    explicit StoredRecipe(Record value) : form_(std::in_place_type<Record>, std::move(value)) {}

    std::variant<std::string, Record> form_;
};

}  // namespace orrin::sound_design
