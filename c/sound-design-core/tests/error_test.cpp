/*
 * Checks the text, the underlying cause and the diagnostic form of the authoring, preset,
 * variation and creation errors. Each table row builds an error, often by wrapping another, and
 * shown reduces it to two strings for comparison. Later checks follow the cause chain to the
 * wrapped object itself and read its kind and position.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "orrin/sound_design/session/editing/error.hpp"

namespace orrin::sound_design {
namespace {

using synth::NodeId;
using synth::ParameterCode;
using synth::ParameterId;

// Shared by the rows where a stale error appears alone, behind a prefix or as a cause, so that the
// wording is kept in one place.
constexpr std::string_view kStale =
    "authoring result belongs to a different document or an older revision or allocation history";

// What a case shows: its text, and the text of its underlying error ("" for none).
struct Shown {
    // Both fields own their text, so a row can be filled from a temporary error that is gone once
    // the table is built.
    std::string text;
    std::string cause;
};

// Works for any error type with message() and cause(), which lets one table cover all four
// families.
template <class E>
Shown shown(const E& error) {
    const ErrorCause cause = error.cause();
    // A cause must convert to true exactly when it has text, so "" in a row reliably means that
    // there is no cause.
    EXPECT_EQ(static_cast<bool>(cause), !cause.message().empty());
    return {error.message(), cause.message()};
}

TEST(SoundDesignErrors, TextsAndUnderlyingErrors) {
    const json::Error json_error = json::Error::data("missing field `nodes`", json::Position{3, 9});
    const std::string json_text = "missing field `nodes` at line 3 column 9";
    const PatchError patch_json = PatchError::json(json_error);
    const PatchError patch_plain = PatchError::invalid("no output");
    const EffectGraphError graph = EffectGraphError::invalid("unknown effect track");
    const AuthoringError x = AuthoringError::message("x");
    const ParameterKey cutoff{NodeId{4}, ParameterId(ParameterCode::Cutoff)};

    // Wrappers come in two sorts. Some pass the inner text through unchanged and also take over
    // its cause: a preset design error around a patch JSON error shows the patch text, with the
    // JSON text as cause. Candidate wrappers add a prefix and report the inner error as the cause,
    // so "Candidate 2: sound design: x" has the cause "sound design: x".
    const struct {
        std::string name;
        Shown got;
        Shown want;
    } cases[] = {
        {"authoring invalid", shown(x), {"sound design: x", ""}},
        {"authoring stale", shown(AuthoringError::stale()), {std::string(kStale), ""}},
        {"authoring patch json", shown(AuthoringError::patch(patch_json)), {patch_json.message(), json_text}},
        {"authoring patch", shown(AuthoringError::patch(patch_plain)), {patch_plain.message(), ""}},
        {"authoring effects",
         shown(AuthoringError::effects(graph)),
         {"invalid effect graph: unknown effect track", ""}},

        {"preset invalid",
         shown(PresetError::message("unsupported preset version")),
         {"preset: unsupported preset version", ""}},
        {"preset patch json", shown(PresetError::patch(patch_json)), {patch_json.message(), json_text}},
        {"preset patch", shown(PresetError::patch(patch_plain)), {patch_plain.message(), ""}},
        {"preset json", shown(PresetError::json(json_error)), {json_text, ""}},
        {"preset design", shown(PresetError::design(x)), {"sound design: x", ""}},
        {"preset design patch",
         shown(PresetError::design(AuthoringError::patch(patch_json))),
         {patch_json.message(), json_text}},
        {"preset variation",
         shown(PresetError::variation(VariationError::candidate(3, AuthoringError::stale()))),
         {"variation candidate 3: " + std::string(kStale), std::string(kStale)}},
        {"preset candidate",
         shown(PresetError::candidate(CandidateError::Count)),
         {"candidate count must be within 1..8", ""}},
        {"preset creation",
         shown(PresetError::creation(CreationError::candidate(2, x))),
         {"Candidate 2: sound design: x", "sound design: x"}},
        {"preset creation message", shown(PresetError::creation(CreationError::message("y"))), {"y", ""}},
        {"preset effects", shown(PresetError::effects(graph)), {"invalid effect graph: unknown effect track", ""}},

        {"variation invalid", shown(VariationError::invalid("v")), {"variation: v", ""}},
        {"variation selection",
         shown(VariationError::selection(CandidateError::Missing)),
         {"candidate does not exist", ""}},
        {"variation design",
         shown(VariationError::design(AuthoringError::patch(patch_json))),
         {patch_json.message(), json_text}},
        {"variation target",
         shown(VariationError::target(cutoff, "t")),
         {"variation target ParameterKey { node: NodeId(4), parameter: Cutoff }: t", ""}},
        {"variation candidate",
         shown(VariationError::candidate(3, AuthoringError::stale())),
         {"variation candidate 3: " + std::string(kStale), std::string(kStale)}},

        {"creation message", shown(CreationError::message("y")), {"y", ""}},
        {"creation selection",
         shown(CreationError::selection(CandidateError::Budget)),
         {"candidate batch exceeds the 128 MiB cold ownership budget", ""}},
        {"creation candidate",
         shown(CreationError::candidate(2, x)),
         {"Candidate 2: sound design: x", "sound design: x"}},
    };
    // Expectations rather than assertions, so one wrong row does not hide the rest; the row's name
    // identifies it.
    for (const auto& c : cases) {
        EXPECT_EQ(c.got.text, c.want.text) << c.name;
        EXPECT_EQ(c.got.cause, c.want.cause) << c.name;
    }
    EXPECT_EQ(message(CandidateError::Missing), "candidate does not exist");

    // The chain reaches the wrapped error itself, not a copy of its text.
    const PresetError creation = PresetError::creation(CreationError::candidate(2, x));
    // Checked first because the next line dereferences the pointer. The chain here runs from the
    // preset error through the creation error to the authoring error.
    ASSERT_NE(creation.cause().authoring(), nullptr);
    EXPECT_EQ(creation.cause().authoring()->kind(), AuthoringError::Kind::Invalid);
    // All in one expression, so the temporary error lives until the comparison is done. The
    // parentheses around Position keep its comma from splitting the macro's arguments.
    EXPECT_EQ(AuthoringError::patch(patch_json).cause().json()->position(), (json::Position{3, 9}));
}

// debug() gives the variant's name and raw contents, without the prefixes message() adds: "x"
// appears as Invalid("x") and not as "sound design: x". Wrapped errors are printed recursively, as
// in Design(Invalid("x")).
TEST(SoundDesignErrors, DiagnosticFormsNameVariants) {
    EXPECT_EQ(AuthoringError::message("x").debug(), "Invalid(\"x\")");
    EXPECT_EQ(AuthoringError::stale().debug(), "StaleTransaction");
    EXPECT_EQ(VariationError::candidate(3, AuthoringError::stale()).debug(),
              "Candidate { index: 3, source: StaleTransaction }");
    EXPECT_EQ(PresetError::design(AuthoringError::message("x")).debug(), "Design(Invalid(\"x\"))");
    EXPECT_EQ(PresetError::candidate(CandidateError::Budget).debug(), "Candidate(Budget)");
}

}  // namespace
}  // namespace orrin::sound_design
