/*
 * Writes and reads a creation recipe, a request plus the index of the chosen candidate, as JSON,
 * and validates a stored one by generating its batch again. Reading checks the form alone; whether
 * the index fits the request and the request can be carried out is settled in
 * validate_creation_recipe.
 */
#include "orrin/sound_design/preset/recipe/creation.hpp"

#include "orrin/base/assert.hpp"
#include "orrin/json/document.hpp"
#include "orrin/json/mapping.hpp"
#include "orrin/sound_design/generation/request/batch.hpp"
#include "orrin/synth/modular/presets/presets.hpp"

namespace orrin::sound_design {

namespace {

// The order matters: read_creation_recipe tells the fields apart by position, with 0 the request
// and 1 the candidate.
constexpr json::Field kWireFields[] = {{"request"}, {"candidate"}};
constexpr json::Record kWire{"struct Wire", kWireFields};

}  // namespace

// An error from the request returns at once and leaves the object open, so the writer's output is
// then incomplete.
Status<json::Error> write_creation_recipe(json::Writer& w, const CreationRecipe& recipe) {
    w.begin_object();
    w.key("request");
    ORRIN_TRY(write_creation_request(w, recipe.request));
    w.key("candidate");
    w.unsigned_integer(recipe.candidate);
    w.end_object();
    return {};
}

Result<CreationRecipe, json::Error> read_creation_recipe(std::string_view text) {
    ORRIN_ASSIGN_OR_RETURN(const json::Document document, json::Document::parse(text));
    CreationRecipe recipe;
    ORRIN_TRY(
        json::read_record(document.root(), kWire, [&](std::size_t field, const json::Value& v) -> Status<json::Error> {
            if (field == 0) return json::store(recipe.request, read_creation_request(v));
            return json::store(recipe.candidate, json::read_u8(v));
        }));
    return recipe;
}

void CreationRecipeRecordKind::write(json::Writer& writer, const Record& record) {
    // A record is made from a request that was read or built with its sources in bound.
    check(write_creation_recipe(writer, record).has_value(), "a creation recipe record writes");
}

Result<CreationRecipe, PresetError> validate_creation_recipe(const StoredCreationRecipe& stored,
                                                             const std::optional<AllocationHistoryHandle>& history) {
    // The preset reader carries no creation record: only its text reaches here.
    const std::string* text = stored.text_form();
    check(text != nullptr, "a stored creation recipe is text");
    ORRIN_ASSIGN_OR_RETURN(CreationRecipe recipe,
                           StoredRecipe<CreationRecipeRecordKind>::text(*text).restore("Creation"));
    // The index counts from zero: with 4 candidates, 0 to 3 pass and 4 is refused. A count of zero
    // refuses every index.
    if (recipe.candidate >= recipe.request.candidates) {
        return fail(PresetError::invalid("invalid creation candidate index"));
    }
    // A temporary session on a built-in patch gives the generation a base to run against. The
    // batch is discarded, as only its success matters here.
    ORRIN_ASSIGN_OR_RETURN_WITH(
        const EditSession session,
        EditSession::open(synth::presets::warm_poly(), 0, 0, IdentityReservations::fresh(), history),
        PresetError::design);
    const EditTransaction transaction = session.begin("Validate creation recipe");
    ORRIN_TRY_WITH(generate_creation_batch(transaction, recipe.request), PresetError::creation);
    return recipe;
}

}  // namespace orrin::sound_design
