/*
 * Checks which top-level fields a patch writes and in what order. Patches are serialised, parsed
 * again as plain JSON and reduced to their list of keys, which is compared with a fixed list for
 * the default patch. Further cases change one property each and expect its field to join the
 * always-written ones at its place in the full order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "orrin/json/document.hpp"
#include "orrin/synth/modular/patch/patch_json.hpp"

namespace orrin::synth {
namespace {

// Returns the keys in document order, so comparing the result checks position as well as presence.
// If writing fails it records the failure and returns an empty list instead of reading a missing
// text.
std::vector<std::string> top_level_keys(const Patch& patch) {
    const auto text = patch_to_json(patch);
    EXPECT_TRUE(text) << text.error().message();
    if (!text) return {};
    const auto document = json::Document::parse(*text);
    EXPECT_TRUE(document);
    std::vector<std::string> keys;
    for (const auto& member : document->root().members()) keys.emplace_back(member.name);
    return keys;
}

// Must follow the same relative order as `order` below, because the default patch is compared with
// this list directly.
const std::vector<std::string> kAlwaysWritten = {"schema_version", "name",   "nodes",   "cables",    "output",
                                                 "voice",          "macros", "quality", "wavetables"};

TEST(PatchWriting, DefaultPolyphonicPatchWritesOnlyTheAlwaysWrittenFields) {
    Patch patch;
    patch.name = "p";
    EXPECT_EQ(top_level_keys(patch), kAlwaysWritten);
}

// Each change leaves every always-written field in place and adds exactly one,
// at its position in field order.
TEST(PatchWriting, OptionalFieldsAppearOnlyWhenSet) {
    struct Case {
        // Names the one field that `change` should bring in, and labels the case when it fails.
        std::string key;
        std::function<void(Patch&)> change;
    };
    // clang-format off
    const Case cases[] = {
        {"control_precision", [](Patch& p) { p.control_precision = ControlPrecision::Precise; }},
        {"signal_precision", [](Patch& p) { p.signal_precision = PrecisionLaw::Binary64; }},
        {"parameter_precision", [](Patch& p) { p.parameter_precision = ParameterPrecision::Binary64; }},
        {"target_precision", [](Patch& p) { p.target_precision = PrecisionLaw::Binary64; }},
        {"mapping_precision", [](Patch& p) { p.mapping_precision = PrecisionLaw::Binary64; }},
        {"modulations", [](Patch& p) { p.modulations.emplace_back(); }},
        {"voice_envelope_law", [](Patch& p) { p.voice_envelope_law = AccuracyLaw::Accurate; }},
        {"play_mode", [](Patch& p) { p.play_mode.mono = default_mono_config(); }},
        {"tuning", [](Patch& p) { p.tuning = tuning::KeyFrequencies{"k", 69, {440.0}}; }},
        // Compared bit for bit: a negative zero is not the default.
        {"tuning_controls", [](Patch& p) { p.tuning_controls.transpose_semitones = -0.0f; }},
        {"tuning_controls", [](Patch& p) { p.tuning_controls.fine_cents = -0.0f; }},
        {"tuning_controls", [](Patch& p) { p.tuning_controls.reference_hz = 440.0; }},
        {"control_memory", [](Patch& p) { p.control_memory = ControlMemory{}; }},
        {"spectra", [](Patch& p) { p.spectra.emplace_back(); }},
        {"samples", [](Patch& p) { p.samples.emplace_back(); }},
    };
    // The full field order. A new field has to be entered here at the position where the writer
    // emits it, otherwise its case cannot match.
    const std::vector<std::string> order = {
        "schema_version", "control_precision", "signal_precision", "parameter_precision", "target_precision",
        "mapping_precision", "name", "nodes", "cables", "modulations", "output", "voice", "voice_envelope_law",
        "play_mode", "macros", "quality", "wavetables", "tuning", "tuning_controls", "control_memory", "spectra",
        "samples"};
    // clang-format on
    for (const Case& c : cases) {
        Patch patch;
        patch.name = "p";
        c.change(patch);
        std::vector<std::string> expected;
        // Walking `order` rather than appending the key puts it in the right place: for "tuning"
        // the expected list ends with "wavetables", "tuning".
        for (const std::string& key : order) {
            if (key == c.key || std::find(kAlwaysWritten.begin(), kAlwaysWritten.end(), key) != kAlwaysWritten.end())
                expected.push_back(key);
        }
        EXPECT_EQ(top_level_keys(patch), expected) << c.key;
    }
}

}  // namespace
}  // namespace orrin::synth
