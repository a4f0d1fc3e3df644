/*
 * Exercises a StoredRecipe in its two forms, as raw JSON text and as a typed record. Text is
 * written back byte for byte and parsed when restore() is called, so a recipe with unknown fields
 * can still be saved again even though restoring it fails. SeedKind supplies the record type and
 * its reader and writer.
 */
#include <gtest/gtest.h>

#include <string>

#include "orrin/json/json.hpp"
#include "orrin/sound_design/preset/recipe/stored.hpp"

namespace orrin::sound_design {
namespace {

// A recipe of one seed, standing in for the variation and creation recipes.
struct SeedRecipe {
    std::uint64_t seed = 0;
    friend bool operator==(const SeedRecipe&, const SeedRecipe&) = default;
};

// The hooks StoredRecipe is instantiated with: Record, a read() that may fail, and a write() that
// emits one complete JSON value.
struct SeedKind {
    using Record = SeedRecipe;
    static Result<Record, json::Error> read(std::string_view text) {
        ORRIN_ASSIGN_OR_RETURN(const json::Document document, json::Document::parse(text));
        // The one known field. An extra key such as "shape" makes read() fail, which the refusal
        // test depends on.
        static constexpr json::Field kFields[] = {{"seed"}};
        Record out;
        ORRIN_TRY(json::read_record(
            document.root(), json::Record{"struct SeedRecipe", kFields},
            [&](std::size_t, const json::Value& v) { return json::store(out.seed, json::read_u64(v)); }));
        return out;
    }
    static void write(json::Writer& writer, const Record& record) {
        writer.begin_object();
        writer.key("seed");
        writer.unsigned_integer(record.seed);
        writer.end_object();
    }
};

std::string written(const StoredRecipe<SeedKind>& recipe) {
    json::Writer w(json::Layout::Pretty);
    w.begin_object();
    w.key("recipe");
    recipe.write(w);
    w.end_object();
    return std::move(w).finish().value();
}

TEST(StoredRecipe, TextTravelsUnchangedAndRestoresOnDemand) {
    // The two spaces before 7 are deliberate: they would vanish if the text were parsed and
    // written anew.
    const auto known = StoredRecipe<SeedKind>::text(R"({"seed":  7})");
    EXPECT_EQ(known.restore("Variation").value(), SeedRecipe{7});
    EXPECT_EQ(written(known), "{\n  \"recipe\": {\"seed\":  7}\n}");

    const auto unknown = StoredRecipe<SeedKind>::text(R"({"seed":7,"shape":"new"})");
    EXPECT_EQ(written(unknown), "{\n  \"recipe\": {\"seed\":7,\"shape\":\"new\"}\n}");
    const auto refused = unknown.restore("Variation");
    ASSERT_FALSE(refused);
    // The middle of the message comes from running the reader on the same text, so the test does
    // not fix the JSON library's wording.
    EXPECT_EQ(refused.error().message(), "preset: Variation recipe cannot be restored by this version: " +
                                             SeedKind::read(*unknown.text_form()).error().message() +
                                             "; the saved sound can still be applied");
    EXPECT_TRUE(unknown.restore("Creation").error().message().starts_with("preset: Creation recipe cannot"));

    // A record made in this run is written in the surrounding layout.
    const auto made = StoredRecipe<SeedKind>::record(SeedRecipe{9});
    EXPECT_EQ(written(made), "{\n  \"recipe\": {\n    \"seed\": 9\n  }\n}");
    EXPECT_EQ(made.restore("Variation").value(), SeedRecipe{9});
    // A recipe made from a record has no text, so callers must check this pointer before using it.
    EXPECT_EQ(made.text_form(), nullptr);
}

}  // namespace
}  // namespace orrin::sound_design
