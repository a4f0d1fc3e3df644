/*
 * Checks that preset files survive decoding and encoding, and that bad ones are refused with the
 * right kind of error. Text goes through decode_preset to a document holding metadata, a compiled
 * sound and optional recipe, creation and replay texts; encode_preset turns it back into text.
 * Recipe, creation and replay are kept as raw text, so even shapes that cannot be restored come
 * back unchanged. Fixed golden texts pin the exact bytes, and a seeded random test covers
 * combinations of the same parts.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "golden_presets.hpp"
#include "orrin/fx/graph/document_json.hpp"
#include "orrin/sound_design/preset/document/codec.hpp"
#include "orrin/synth/modular/patch/patch_json.hpp"
#include "sound_fixtures.hpp"

namespace orrin::sound_design {
namespace {

using namespace testing;

// Gives a pointer rather than a copy, so callers keep the document in a named variable while they
// use it.
const std::string* recipe_text(const PresetDocument& d) {
    return d.recipe() ? d.recipe()->recipe.text_form() : nullptr;
}
const std::string* creation_text(const PresetDocument& d) { return d.creation() ? d.creation()->text_form() : nullptr; }

// The text, or "-" for none, so that absent and present compare.
std::string or_none(const std::string* text) { return text ? *text : "-"; }
std::string or_none(const std::optional<std::string>& text) { return text ? *text : "-"; }
// A replay is stored inside the saved recipe, so a document without a recipe has none to ask for.
std::string replay_text(const PresetDocument& d) { return d.recipe() ? or_none(d.recipe()->replay) : "-"; }

// The defaults satisfy the metadata rules; tests pass an empty title to provoke a refusal.
Metadata metadata(std::string title = "Pad") { return Metadata{std::move(title), "", {"warm"}, false}; }

// Each golden text must come back identical, which covers member order, spacing, escapes and the
// version number as well as the values.
TEST(PresetCodec, GoldenPresetsDecodeAndEncodeByteForByte) {
    const std::string pass_through = fx::effect_document_to_json(fx::EffectDocument::pass_through()).value();
    const struct {
        const char* name;
        const std::string& text;
        std::uint32_t version;
        bool custom_effects;
        const std::string* recipe;
        const std::string* creation;
        const std::string* replay;
    } cases[] = {
        {"plain", kGoldenPlain, 1, false, nullptr, nullptr, nullptr},
        {"custom effects", kGoldenEffectsPreset, 2, true, nullptr, nullptr, nullptr},
        {"unknown-shape recipe", kGoldenUnknownRecipe, 1, false, &kUnknownRecipe, nullptr, nullptr},
        {"creation", kGoldenCreation, 1, false, nullptr, &kCreation, nullptr},
        {"version 3 with replay", kGoldenReplay, 3, true, &kReplayedRecipe, nullptr, &kReplay},
    };
    // Reference digest: every case below holds the same patch, so a digest can differ from this
    // one only through the effects.
    const Digest plain = decode_preset(kGoldenPlain).value().sound().digest();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto document = decode_preset(c.text);
        ASSERT_TRUE(document) << document.error().message();
        EXPECT_EQ(document->version(), c.version);
        EXPECT_EQ(document->metadata().title, "Glass pad");
        // The quotes and the tab need JSON escapes, so this checks unescaping here and escaping in
        // the byte comparison below.
        EXPECT_EQ(document->metadata().description, "Slow \"airy\" pad\twith a tab");
        EXPECT_EQ(document->sound().custom_effects(), c.custom_effects);
        // Equal exactly when there are no custom effects. The recipe and creation cases match the
        // plain digest, so these texts are no part of the sound's identity.
        EXPECT_EQ(document->sound().digest() == plain, !c.custom_effects);
        EXPECT_EQ(or_none(recipe_text(*document)), or_none(c.recipe));
        EXPECT_EQ(or_none(creation_text(*document)), or_none(c.creation));
        EXPECT_EQ(replay_text(*document), or_none(c.replay));
        const auto written = encode_preset(*document);
        ASSERT_TRUE(written) << written.error().message();
        EXPECT_EQ(*written, c.text);
    }
    // The sound's digest is computed anew from what was read.
    const Patch patch = synth::parse_patch_json(kGoldenPatch).value();
    EXPECT_EQ(plain, sound(patch).digest());
    EXPECT_EQ(decode_preset(kGoldenEffectsPreset).value().sound().digest(), sound(patch, echo_effects()).digest());
    // Makes sure the golden effects differ from pass-through ones; otherwise the custom effects
    // cases would test nothing.
    EXPECT_NE(pass_through, kGoldenEffects);
}

// Pass-through effects count as no custom effects. The encoder drops them and picks the version
// from what is left, so a version 2 text is written back as version 1.
TEST(PresetCodec, PassThroughEffectsAreWrittenBackAsNone) {
    const std::string pass_through = fx::effect_document_to_json(fx::EffectDocument::pass_through()).value();
    const std::string effects = "  \"recipe\": null,\n  \"effects\": " + pass_through;
    const auto document = decode_preset(golden(2, effects)).value();
    EXPECT_FALSE(document.sound().custom_effects());
    EXPECT_EQ(document.version(), 2u);
    EXPECT_EQ(encode_preset(document).value(), kGoldenPlain);
    EXPECT_EQ(document.version(), 2u);  // the document is not changed

    // With a recipe the version stays 2, still without effects.
    const std::string with_recipe = "  \"recipe\": " + kUnknownRecipe + ",\n  \"effects\": " + pass_through;
    EXPECT_EQ(encode_preset(decode_preset(golden(2, with_recipe)).value()).value(),
              golden(2, "  \"recipe\": " + kUnknownRecipe));
    // A new document is version 1 or 2 by its effects alone.
    EXPECT_EQ(PresetDocument::create(metadata(), sound(small_patch())).value().version(), 1u);
    EXPECT_EQ(PresetDocument::create(metadata(), sound(small_patch(), echo_effects())).value().version(), 2u);
}

// Decoding only stores the recipe text. Its shape is interpreted on restoring, so a preset with an
// unknown recipe still opens and its sound stays usable.
TEST(PresetCodec, UnknownRecipesAreRefusedOnlyWhenRestored) {
    const auto document = decode_preset(kGoldenUnknownRecipe).value();
    const auto& stored = document.recipe()->recipe;
    const auto refused = restore_variation_recipe(stored);
    ASSERT_FALSE(refused);
    // The reader's own error is embedded in the middle of the message, so it is taken from a
    // direct read of the same text instead of being copied here.
    EXPECT_EQ(refused.error().message(), "preset: Variation recipe cannot be restored by this version: " +
                                             VariationRecipeKind::read(kUnknownRecipe).error().message() +
                                             "; the saved sound can still be applied");
    const auto creation = decode_preset(kGoldenCreation).value();
    EXPECT_TRUE(restore_creation_recipe(*creation.creation())
                    .error()
                    .message()
                    .starts_with("preset: Creation recipe cannot be restored by this version: "));
}

TEST(PresetCodec, DocumentsChangeOnlyThroughValidMetadata) {
    const auto refused = PresetDocument::create(metadata(""), sound(small_patch()));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(), "preset: title must be nonempty and at most 512 UTF-8 bytes");

    auto document = PresetDocument::create(metadata("Pad"), sound(small_patch())).value();
    // The title is valid and only the tags clash, "Pad" and "pad" being equal when case is
    // ignored. The refused call must leave the old title in place, so nothing is applied in part.
    const auto bad = document.set_metadata(Metadata{"Lead", "", {"Pad", "pad"}, false});
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().message(),
              "preset: tags must be nonempty, unique ignoring case, and at most 128 UTF-8 bytes");
    EXPECT_EQ(document.metadata().title, "Pad");
    ASSERT_TRUE(document.set_metadata(metadata("Lead")));
    EXPECT_EQ(document.metadata().title, "Lead");
    EXPECT_FALSE(document.recipe());
    EXPECT_FALSE(document.creation());

    // A recipe with a replay text is written as version 3; one that is not a
    // JSON value is refused rather than written into the file.
    const auto recipe = StoredVariationRecipe::text(kUnknownRecipe);
    auto replayed = PresetDocument::with_recipe(metadata(), sound(small_patch()), SavedVariation{recipe, kReplay});
    EXPECT_TRUE(encode_preset(replayed.value()).value().starts_with("{\n  \"version\": 3,\n"));
    // Creating the document succeeds even with a broken replay text; the check happens in
    // encode_preset.
    auto broken = PresetDocument::with_recipe(metadata(), sound(small_patch()), SavedVariation{recipe, "{"});
    EXPECT_EQ(encode_preset(broken.value()).error().kind(), PresetError::Kind::Json);
    // Metadata is checked on this path too, not only in create and set_metadata.
    EXPECT_FALSE(PresetDocument::with_recipe(metadata(""), sound(small_patch()), SavedVariation{recipe, {}}));

    // A creation read from a file stays with a new sound, written as it was read.
    const auto read = decode_preset(kGoldenCreation).value();
    // The new document combines the stored creation with a sound that was not read from the file.
    const auto kept = PresetDocument::with_creation(read.metadata(), sound(small_patch()), *read.creation()).value();
    const auto again = decode_preset(encode_preset(kept).value()).value();
    EXPECT_EQ(or_none(creation_text(again)), kCreation);
    EXPECT_FALSE(again.recipe());
}

TEST(PresetCodec, TextsWrittenAsTheyStandMustReadBackAsThemselves) {
    // A recipe or replay text goes into the file unchanged, so anything but one
    // JSON value with nothing around it would give a file that does not read,
    // or reads back as another text.
    const auto recipe = StoredVariationRecipe::text(kUnknownRecipe);
    // All of these documents can be created; each is refused at encoding. Blanks at either end
    // matter because a reader would drop them and return a shorter text.
    const struct {
        const char* name;
        SavedVariation saved;
    } cases[] = {
        {"recipe not JSON", {StoredVariationRecipe::text("{"), std::nullopt}},
        {"recipe of two values", {StoredVariationRecipe::text("1 2"), kReplay}},
        {"recipe after a blank", {StoredVariationRecipe::text(" {}"), std::nullopt}},
        {"replay before a line break", {recipe, kReplay + "\n"}},
    };
    for (const auto& c : cases) {
        const auto document = PresetDocument::with_recipe(metadata(), sound(small_patch()), c.saved).value();
        const auto written = encode_preset(document);
        // The message may dereference the result because it is evaluated only when the assertion
        // fails, that is, when a text was written.
        ASSERT_FALSE(written) << c.name << ":\n" << *written;
        EXPECT_EQ(written.error().kind(), PresetError::Kind::Json) << c.name << ": " << written.error().message();
    }
}

// The error kind tells which part failed: valid JSON that is no valid patch or effect document
// gets its own kind, while a stray brace or an unknown key is a Json error of the file itself.
TEST(PresetCodec, RefusalsOfTheEmbeddedTexts) {
    // Assembled by hand because golden() takes only a version and the closing members, not a
    // patch.
    const std::string bad_patch = "{\n  \"version\": 1,\n" + kGoldenMetadata + "  \"patch\": {\"name\":1}\n}";
    const std::string bad_effects = golden(2, "  \"recipe\": null,\n  \"effects\": {\"output\":9}");
    const struct {
        const char* name;
        std::string text;
        PresetError::Kind kind;
    } cases[] = {
        {"patch", bad_patch, PresetError::Kind::Patch},
        {"effects", bad_effects, PresetError::Kind::Effects},
        {"json", kGoldenPlain + "}", PresetError::Kind::Json},
        {"misspelt key", golden(1, "  \"recipes\": null"), PresetError::Kind::Json},
    };
    for (const auto& c : cases) {
        const auto read = decode_preset(c.text);
        ASSERT_FALSE(read) << c.name;
        EXPECT_EQ(read.error().kind(), c.kind) << c.name << ": " << read.error().message();
    }
}

TEST(PresetCodec, FileBornePatchesAreCompiledAgainstABudget) {
    // Without a history, against an account of the engine's limits.
    const auto plain = decode_preset(kGoldenPlain).value();
    ASSERT_TRUE(plain.sound().patch()->assets.budget);
    EXPECT_EQ(plain.sound().patch()->assets.budget->limits(), dsp::kEngineResourceLimits);
    // A nonzero amount shows that compiling the patch was really charged to the account.
    EXPECT_NE(plain.sound().patch()->assets.budget->retained().bytes, 0u);

    // Against a history, its budget and stream; a budget too small refuses.
    const auto roomy =
        AllocationHistoryHandle(std::nullopt, AllocationHistory{dsp::SynthesisBudget({1u << 30, 1u << 20})});
    const auto document = decode_preset(kGoldenPlain, roomy);
    ASSERT_TRUE(document) << document.error().message();
    EXPECT_NE(roomy->owner.retained().bytes, 0u);
    // The compiled patch must share the history's account, not hold a separate one with equal
    // limits.
    EXPECT_TRUE(document->sound().patch()->assets.budget->same_account(roomy->owner));
    // Limits of 1 cannot hold even this small patch. The failure is reported as a Patch error,
    // since it arises while the patch is compiled.
    const auto tiny = AllocationHistoryHandle(std::nullopt, AllocationHistory{dsp::SynthesisBudget({1, 1})});
    const auto refused = decode_preset(kGoldenPlain, tiny);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind(), PresetError::Kind::Patch);
    EXPECT_TRUE(refused.error().message().ends_with("synthesis memory budget exceeded")) << refused.error().message();
}

// Builds 60 random documents from a fixed seed and checks that one round trip loses nothing.
TEST(PresetCodec, EncodedDocumentsDecodeToTheSameSoundAndTexts) {
    std::mt19937_64 random(89);
    // Uniform in 0 to n - 1, so n must be at least 1; pick(3) gives 0, 1 or 2.
    const auto pick = [&](std::uint64_t n) { return std::uniform_int_distribution<std::uint64_t>(0, n - 1)(random); };
    // Each is one JSON value with nothing around it, as the encoder demands. The blanks inside the
    // array must survive, which shows that the text is not reformatted.
    const std::string texts[] = {kUnknownRecipe, kCreation, "[ 1, {\"a\" :null} ]", "\"text\"", "0"};
    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE(round);
        Metadata m{"Sound " + std::to_string(pick(1000)), std::string(pick(3), '\t'), {}, pick(2) == 1};
        // Counting down makes the tags distinct, as the metadata rules require: for 3 they are
        // numbered 3, 2, 1. The accented letter adds a character of two UTF-8 bytes.
        for (std::uint64_t t = pick(4); t > 0; --t) m.tags.push_back("tag " + std::to_string(t) + "é");
        const SoundDocument s = pick(2)
                                    ? sound(small_patch("p", 1 + static_cast<std::uint32_t>(pick(4))), echo_effects())
                                    : sound(small_patch("q", 1 + static_cast<std::uint32_t>(pick(4))));
        std::optional<PresetDocument> document;
        // 0 builds a recipe, with or without a replay; 1 a creation; 2 neither.
        const std::uint64_t origin = pick(3);
        if (origin == 0) {
            std::optional<std::string> replay;
            if (pick(2)) replay = texts[pick(5)];
            document.emplace(
                PresetDocument::with_recipe(m, s, SavedVariation{StoredVariationRecipe::text(texts[pick(5)]), replay})
                    .value());
        } else {
            // A creation comes only from a file; read one back from its text.
            std::string text = encode_preset(PresetDocument::create(m, s).value()).value();
            if (origin == 1) {
                const std::string plain_end = "\"recipe\": null";
                // Searches from the end, so the match is the member near the end of the file and
                // not a similar text earlier on. The creation is then spliced in behind the null
                // recipe.
                text.replace(text.rfind(plain_end), plain_end.size(),
                             plain_end + ",\n  \"creation\": " + texts[pick(5)]);
            }
            document.emplace(decode_preset(text).value());
        }
        const auto written = encode_preset(*document);
        ASSERT_TRUE(written) << written.error().message();
        const auto read = decode_preset(*written);
        ASSERT_TRUE(read) << read.error().message() << "\n" << *written;
        EXPECT_EQ(read->sound().digest(), document->sound().digest());
        EXPECT_EQ(read->metadata(), document->metadata());
        EXPECT_EQ(or_none(recipe_text(*read)), or_none(recipe_text(*document)));
        EXPECT_EQ(or_none(creation_text(*read)), or_none(creation_text(*document)));
        EXPECT_EQ(replay_text(*read), replay_text(*document));
        // Encoding again must give the same bytes, so repeated saving does not alter a file.
        EXPECT_EQ(encode_preset(*read).value(), *written);
    }
}

}  // namespace
}  // namespace orrin::sound_design
