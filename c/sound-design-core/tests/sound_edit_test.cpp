/*
 * Runs edits against small sounds and checks both the results and the refusals. apply_effect_edit
 * is tried directly on an EffectDocument; the other tests open a session, hand session.begin() and
 * a list to apply_sound_edit, and receive a PreparedEdit or an error. The session moves on when
 * that PreparedEdit is given to commit(), so a refused list has to leave its current sound and
 * revision alone. The random test replays accepted lists on a plain Patch through
 * apply_wiring_edit and compares the two outcomes.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "edit_fixtures.hpp"
#include "orrin/sound_design/edit/palette.hpp"
#include "orrin/synth/modular/patch/patch_json.hpp"

namespace orrin::sound_design {
namespace {

using namespace testing;
using synth::NodeKindCode;

// The default effects are the echo graph, which gives effect edits on node 1 and its connection 0
// something to act on.
EditSession open_session(const Patch& patch, fx::EffectDocument effects = echo_effects()) {
    return EditSession::from_document(sound(patch, std::move(effects)), 64, 134'217'728);
}

// Returns "" when the list is accepted. The prepared edit is then dropped without a commit, so
// calling this does not advance the session.
std::string first_refusal(EditSession& session, const std::vector<SoundEdit>& list) {
    auto prepared = apply_sound_edit(session.begin("Edit"), list);
    return prepared ? "" : prepared.error().message();
}

// ---- Effect edits ----------------------------------------------------------------

TEST(ApplyEffectEdit, NamedNodeAndConnectionMustExist) {
    // The echo graph has node 1 with a single connection at index 0. Node 7 is therefore missing,
    // and connection 1 is the first index past the end; the largest 64-bit index checks the same
    // bound at its extreme.
    const fx::EffectDocument base = echo_effects();
    // clang-format off
    const std::vector<std::pair<EffectEdit, std::string>> cases{
        {effect_edits::SetParameter{7, fx::EffectParameter::DelayMs, 1.0}, "unknown effect node"},
        {effect_edits::ReplaceNode{fx::EffectNodeSpec(7, fx::EffectKind())}, "unknown effect node"},
        {effect_edits::RemoveNode{7}, "unknown effect node"},
        {effect_edits::AddConnection{7, 0, 1.0}, "unknown effect node"},
        {effect_edits::RemoveConnection{1, 1}, "unknown effect connection"},
        {effect_edits::SetConnection{1, std::numeric_limits<std::uint64_t>::max(), 0, 1.0}, "unknown effect connection"},
        {effect_edits::RemoveConnection{7, 0}, "unknown effect node"},
    };
    // clang-format on
    for (const auto& [edit, text] : cases) {
        // A fresh copy per case keeps the cases independent and lets the comparison with base show
        // that a refused edit wrote nothing.
        fx::EffectDocument doc = base;
        const auto status = apply_effect_edit(edit, doc);
        // ASSERT rather than EXPECT, because error() is read on the next line and needs a failed
        // status.
        ASSERT_FALSE(status) << text;
        EXPECT_EQ(status.error().text(), text);
        EXPECT_EQ(doc, base);
    }
}

TEST(ApplyEffectEdit, EditsKeepOrderAndNeverLowerTheSchema) {
    // The document already holds node 0 at index 0 and the echo at index 1, so the nodes added
    // here land at indexes 2 and 3.
    fx::EffectDocument doc = echo_effects();
    doc.nodes.push_back(fx::EffectNodeSpec(2, fx::EffectKind::plain(fx::EffectKindCode::Gain)).with_input(1, 0.5));
    doc.nodes.push_back(
        fx::EffectNodeSpec(3, fx::EffectKind::plain(fx::EffectKindCode::Mixer)).with_input(0, 1.0).with_input(1, 0.5));
    doc.output = 3;
    ASSERT_TRUE(apply_effect_edit(
        effect_edits::ReplaceNode{fx::EffectNodeSpec(2, fx::EffectKind::plain(fx::EffectKindCode::Saturation))}, doc));
    EXPECT_EQ(doc.nodes[2].kind.code(), fx::EffectKindCode::Saturation);
    // Kept to compare at the end: the later edits take things out of the graph, and the version
    // must stay where the replacement left it.
    const std::uint32_t raised = doc.schema_version;
    EXPECT_GE(raised, 1u);
    // Removing the echo also removes the connections that read from it. The nodes become 0, 2, 3,
    // so index 2 is now the mixer, whose inputs shrink from sources 0 and 1 to source 0 alone.
    ASSERT_TRUE(apply_effect_edit(effect_edits::RemoveNode{1}, doc));
    ASSERT_EQ(doc.nodes.size(), 3u);
    ASSERT_EQ(doc.nodes[2].inputs.size(), 1u);
    EXPECT_EQ(doc.nodes[2].inputs[0].source, 0u);
    // An empty value clears a parameter. Node 2 was replaced by a spec without parameters, so this
    // also shows that clearing one that is not set is accepted.
    ASSERT_TRUE(apply_effect_edit(effect_edits::SetParameter{2, fx::EffectParameter::DelayMs, std::nullopt}, doc));
    ASSERT_TRUE(apply_effect_edit(effect_edits::RemoveConnection{3, 0}, doc));
    EXPECT_TRUE(doc.nodes[2].inputs.empty());
    EXPECT_EQ(doc.schema_version, raised);
}

// ---- Whole lists on a transaction ------------------------------------------------

TEST(ApplySoundEdit, CompilesOnceForPatchEditsAndNeverForEffectsOnly) {
    EditSession session = open_session(small_patch("list", 2));
    // Read after the session is open, so that compiles made while opening it stay out of the
    // difference.
    const std::uint64_t before = sound_compile_count();
    const std::vector<SoundEdit> mixed{edits::Rename{"renamed"},
                                       EffectEdit{effect_edits::SetParameter{1, fx::EffectParameter::DelayMs, 120.0}},
                                       edits::SetQuality{synth::RenderQuality::X2}, edits::RemoveCable{1}};
    PreparedEdit edit = apply_sound_edit(session.begin("Mixed"), mixed).value();
    // The list holds three patch edits and one effect edit, yet the count rises by one: the
    // compile happens once for the list, not once per edit.
    EXPECT_EQ(sound_compile_count(), before + 1);
    ASSERT_TRUE(edit.has_document());
    EXPECT_EQ(edit.document()->patch()->document.name, "renamed");
    EXPECT_EQ(edit.document()->effects()->nodes[1].parameters.at(fx::EffectParameter::DelayMs), 120.0);
    // commit() takes the edit by move, so the document has to be inspected before this line. True
    // means the session took a new sound.
    EXPECT_TRUE(session.commit(std::move(edit)).value());

    const std::vector<SoundEdit> effects_only{EffectEdit{effect_edits::SetConnection{1, 0, 0, 0.5}}};
    PreparedEdit effect = apply_sound_edit(session.begin("Effect"), effects_only).value();
    EXPECT_EQ(sound_compile_count(), before + 1);
    // An effect-only edit reuses the compiled patch of the current sound instead of building an
    // equal one. This is compared before the commit, while current() is still the sound the edit
    // began from.
    EXPECT_TRUE(effect.document()->patch().same_block(session.current().patch()));
    EXPECT_TRUE(session.commit(std::move(effect)).value());
}

TEST(ApplySoundEdit, EmptyOrRestoringListsCommitNothing) {
    EditSession session = open_session(small_patch("same"));
    // Three ways to end where the session began: no edits, a rename away from "same" and back, and
    // a connection set to the gain of 1.0 it already has.
    const std::vector<std::vector<SoundEdit>> lists{
        {},
        {edits::Rename{"other"}, edits::Rename{"same"}},
        {EffectEdit{effect_edits::SetConnection{1, 0, 0, 1.0}}},
    };
    for (const auto& list : lists) {
        PreparedEdit edit = apply_sound_edit(session.begin("Nothing"), list).value();
        EXPECT_FALSE(edit.has_document());
        // Committing an edit without a document is not an error; it yields false and adds neither
        // a revision nor an undo step.
        EXPECT_FALSE(session.commit(std::move(edit)).value());
    }
    EXPECT_EQ(session.revision(), 0u);
    EXPECT_TRUE(session.undo_history().empty());
}

TEST(ApplySoundEdit, TheFirstFailingEditLeavesTheSessionAsItWas) {
    EditSession session = open_session(small_patch("kept"));
    const SoundDocument before = session.current();
    // The first two edits are valid and the third names connection 1 of an echo that has only
    // connection 0. The refusal must discard the gain of 0.25 and the new name along with it.
    const std::vector<SoundEdit> list{EffectEdit{effect_edits::SetConnection{1, 0, 0, 0.25}}, edits::Rename{"lost"},
                                      EffectEdit{effect_edits::RemoveConnection{1, 1}}, edits::RemoveCable{0}};
    EXPECT_EQ(first_refusal(session, list), "sound design: unknown effect connection");
    EXPECT_EQ(*session.current().effects(), echo_effects());
    EXPECT_EQ(session.current().digest(), before.digest());
    // The compile after the list refuses a cable from a missing node.
    const std::vector<SoundEdit> broken{edits::AddCable{cable(9, 0)}};
    auto prepared = apply_sound_edit(session.begin("Broken"), broken);
    ASSERT_FALSE(prepared);
    EXPECT_EQ(prepared.error().kind(), AuthoringError::Kind::Patch);
    // A graph that breaks a rule fails when the sound is made.
    const std::vector<SoundEdit> missing_output{EffectEdit{effect_edits::SetOutput{5}}};
    EXPECT_EQ(apply_sound_edit(session.begin("Output"), missing_output).error().kind(), AuthoringError::Kind::Effects);
    EXPECT_EQ(session.revision(), 0u);
}

// Random lists of edits of every sort, many of them refused, on a small patch:
// each list ends with a prepared edit whose patch is the list applied to a
// copy, or with the first refusal and the session unchanged.
TEST(ApplySoundEdit, RandomListsApplyWholeOrNotAtAll) {
    const Patch base = wired_patch();
    EditSession session = open_session(base);
    // A fixed seed makes a failing round repeat on the same standard library.
    std::mt19937_64 random(90);
    // Yields 0 to n - 1. n must be at least 1, since n - 1 would wrap around for 0.
    const auto pick = [&](std::uint64_t n) { return std::uniform_int_distribution<std::uint64_t>(0, n - 1)(random); };
    const float values[] = {0.5f, -1.0f, std::nanf(""), std::numeric_limits<float>::infinity(), 1e30f};
    const auto random_edit = [&]() -> SoundEdit {
        const std::uint32_t id = static_cast<std::uint32_t>(pick(6));
        // One index in three is the largest 64-bit value and the rest are 0 to 5, mixing valid
        // positions with ones past the end.
        const std::uint64_t index = pick(3) == 0 ? std::numeric_limits<std::uint64_t>::max() : pick(6);
        const float value = values[pick(std::size(values))];
        switch (pick(12)) {
            case 0: return edits::RemoveNode{NodeId{id}};
            case 1: return edits::RemoveCable{index};
            case 2: return edits::AddCable{cable(id, static_cast<std::uint32_t>(pick(4)))};
            case 3:
                return edits::SetParameter{edits::ParameterOperation::Set, value, NodeId{id},
                                           ParameterId(ParameterCode::Level)};
            case 4: return edits::SetMacroValue{synth::MappingValue::binary32(value), id};
            case 5:
                return edits::SelectPrecision{static_cast<edits::PrecisionChoice>(pick(6)),
                                              static_cast<std::uint8_t>(pick(3))};
            case 6: return edits::SelectNumericLaw{static_cast<edits::NumericLaw>(pick(4)), NodeId{id}, 1};
            // Draws 0 to 23. Controls from 20 up are past the last one, so some of these edits are
            // refused.
            case 7: return edits::SetGlobalControl{value, static_cast<std::uint32_t>(pick(24))};
            case 8:
                return EffectEdit{effect_edits::SetConnection{static_cast<std::uint32_t>(pick(3)), index, 0, value}};
            // Added nodes get ids 10 to 15, apart from the 0 to 5 that the other edits address.
            case 9: return edits::AddNode{default_node(NodeKind(NodeKindCode::Mixer), NodeId{id + 10}, base)};
            case 10: return edits::ReplaceNode{node(id, NodeKind(NodeKindCode::Wavefolder))};
            default: return edits::RemoveModulation{index};
        }
    };
    int applied = 0;
    for (int round = 0; round < 150; ++round) {
        std::vector<SoundEdit> list(1 + pick(4));
        for (SoundEdit& edit : list) edit = random_edit();
        // Holds the starting sound of this round, because a commit below replaces the current one.
        const SoundDocument before = session.current();
        auto prepared = apply_sound_edit(session.begin("Random"), list);
        if (!prepared) {
            EXPECT_EQ(session.current().digest(), before.digest());
            continue;
        }
        // The expected patch is built without the session: the same edits, in the same order, on a
        // copy of the starting patch. Effect edits are skipped, as they do not touch the patch and
        // apply_wiring_edit refuses them.
        Patch expected = before.patch()->document;
        for (const SoundEdit& edit : list) {
            if (!std::holds_alternative<EffectEdit>(edit)) {
                ASSERT_TRUE(apply_wiring_edit(expected, edit));
            }
        }
        // A list that changes nothing prepares no document, and the starting sound then serves as
        // its result.
        const SoundDocument after = prepared->document().value_or(before);
        // As texts: a NaN value stored for the compiler never compares equal.
        EXPECT_EQ(synth::patch_to_json(after.patch()->document).value(), synth::patch_to_json(expected).value());
        // Commits accumulate, so later rounds start from an already edited sound.
        applied += session.commit(std::move(*prepared)).value() ? 1 : 0;
    }
    // Guards against a run in which no round commits a change, which would leave the loop passing
    // with little tested.
    EXPECT_GT(applied, 0);
}

}  // namespace
}  // namespace orrin::sound_design
