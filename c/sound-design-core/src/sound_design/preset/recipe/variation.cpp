/*
 * Reads and writes the JSON record of a variation recipe. The baseline and effects pass through as
 * raw JSON text, while the request and candidate are decoded into typed values.
 */
#include "orrin/sound_design/preset/recipe/variation.hpp"

#include "orrin/json/document.hpp"
#include "orrin/json/mapping.hpp"

namespace orrin::sound_design {

namespace {

// The positions are the case numbers in the reader below. Only effects may be absent.
constexpr json::Field kVariationFields[] = {{"baseline"}, {"request"}, {"candidate"}, {"effects", false}};
constexpr json::Record kVariationWire{"struct Wire", kVariationFields};

}  // namespace

Result<VariationRecipe, json::Error> read_variation_recipe(std::string_view text) {
    ORRIN_ASSIGN_OR_RETURN(const json::Document document, json::Document::parse(text));
    VariationRecipe recipe;
    ORRIN_TRY(json::read_record(document.root(), kVariationWire,
                                [&](std::size_t field, const json::Value& v) -> Status<json::Error> {
                                    switch (field) {
                                        // The baseline is copied without being decoded, so a bad
                                        // patch inside it is not noticed here.
                                        case 0: recipe.baseline = std::string(v.raw()); return {};
                                        case 1: return json::store(recipe.request, read_variation_request(v));
                                        // Read as an 8-bit value, so a candidate of 256 does not
                                        // fit and is refused.
                                        case 2: return json::store(recipe.candidate, json::read_u8(v));
                                        default:
                                            if (v.is_null()) {
                                                recipe.effects.reset();
                                            } else {
                                                recipe.effects = std::string(v.raw());
                                            }
                                            return {};
                                    }
                                }));
    // Tested after the whole record is read, so a malformed field is reported ahead of an
    // unsupported version.
    if (recipe.request.version != kVariationRequestVersion) {
        return fail(json::Error::data("unsupported variation version"));
    }
    return recipe;
}

void write_variation_recipe(json::Writer& w, const VariationRecipe& recipe) {
    w.begin_object();
    w.key("baseline");
    w.raw(recipe.baseline);
    w.key("request");
    write_variation_request(w, recipe.request);
    w.key("candidate");
    w.unsigned_integer(recipe.candidate);
    // Left out when empty, never written as null, although the reader takes both to mean no
    // effects.
    if (recipe.effects) {
        w.key("effects");
        w.raw(*recipe.effects);
    }
    w.end_object();
}

}  // namespace orrin::sound_design
