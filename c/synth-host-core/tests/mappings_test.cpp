/*
 * Checks edits that change values in a playing sound without starting a new session. The first
 * tests compare two effect documents directly: a change of structure is refused, and changed
 * parameter values become a list of commands. The rest go through an owner that is already playing
 * notes: a request is admitted against the current revisions, waits as a hand-over, and takes
 * effect when the next block is rendered. Only one hand-over may wait, so a block must be rendered
 * between two edits.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "host_input_fake.hpp"
#include "orrin/fx/graph/descriptor.hpp"
#include "orrin/synth/modular/compile/compile.hpp"
#include "orrin/synth/modular/presets/presets.hpp"
#include "orrin/synth_host/runtime/owner/mappings.hpp"
#include "orrin/synth_host/runtime/owner/owner.hpp"
#include "orrin/testing/allocation_guard.hpp"
#include "session_fixture.hpp"

namespace orrin::synth_host {
namespace {

using fx::EffectKind;
using fx::EffectKindCode;
using fx::EffectNodeSpec;
using synth::EffectParameter;

// input 0 -> equalizer 1 -> echo 2 -> gain 3 (output).
fx::EffectDocument chain() {
    // A new document already holds the input as node 0, so after the three additions `nodes[n]`
    // has id n. The cases below index nodes on that basis.
    fx::EffectDocument d;
    d.nodes.push_back(EffectNodeSpec(1, EffectKind::equalizer(fx::EqualizerMode::Peak)).with_input(0, 1.0));
    d.nodes.push_back(EffectNodeSpec(2, EffectKind::echo(500.0f)).with_input(1, 1.0));
    d.nodes.push_back(EffectNodeSpec(3, EffectKind::plain(EffectKindCode::Gain)).with_input(2, 0.5));
    d.output = 3;
    return d;
}

// An empty string means the candidate was accepted, and any other text is the refusal. Most cases
// leave out `current` and so compare with an unedited `chain()`.
std::string refusal(const fx::EffectDocument& candidate, const fx::EffectDocument& current = chain()) {
    auto deltas = output_effect_deltas(current, candidate, 48000.0f);
    return deltas ? std::string() : deltas.error().message();
}

TEST(MappingEffectDeltas, TopologyChangesAreRefused) {
    struct Case {
        const char* what;
        std::function<void(fx::EffectDocument&)> edit;
    };
    // Each edit touches something other than a parameter value: ids, kinds, kind settings,
    // connections, connection gains or the schema version. Connection gains count as structure, so
    // even a change from 0.5 to 0.25 is refused.
    const Case cases[] = {
        {"schema version", [](auto& d) { d.schema_version += 1; }},
        {"output node", [](auto& d) { d.output = 2; }},
        {"added node",
         [](auto& d) {
             d.nodes.push_back(EffectNodeSpec(4, EffectKind::plain(EffectKindCode::Gain)).with_input(3, 1.0));
         }},
        {"node id", [](auto& d) { d.nodes[3].id = 9; }},
        {"kind", [](auto& d) { d.nodes[3].kind = EffectKind::plain(EffectKindCode::Mixer); }},
        {"equalizer mode", [](auto& d) { d.nodes[1].kind = EffectKind::equalizer(fx::EqualizerMode::LowShelf); }},
        {"echo capacity", [](auto& d) { d.nodes[2].kind = EffectKind::echo(501.0f); }},
        {"rewired input", [](auto& d) { d.nodes[3].inputs[0].source = 1; }},
        {"input gain", [](auto& d) { d.nodes[3].inputs[0].gain = 0.25; }},
        {"input gain sign", [](auto& d) { d.nodes[1].inputs[0].gain = 1.0, d.nodes[3].inputs[0].gain = -0.5; }},
        {"added input",
         [](auto& d) {
             d.nodes[3].inputs.push_back({1, 1.0});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fx::EffectDocument candidate = chain();
        c.edit(candidate);
        EXPECT_EQ(refusal(candidate), kMappingTopologyChanged);
    }
    // The kinds with a setting of their own compare it too.
    for (const auto& [a, b] : {std::pair{EffectKind::soft_clipper(fx::SoftClipperMode::Cubic),
                                         EffectKind::soft_clipper(fx::SoftClipperMode::Hard)},
                               std::pair{EffectKind::phaser(4), EffectKind::phaser(6)},
                               std::pair{EffectKind::expander(fx::ExpanderLookahead::Off),
                                         EffectKind::expander(fx::ExpanderLookahead::Long)}}) {
        fx::EffectDocument current;
        current.nodes.push_back(EffectNodeSpec(1, a).with_input(0, 1.0));
        current.output = 1;
        fx::EffectDocument candidate = current;
        // The unchanged copy must pass first. That shows the refusal after the next edit comes
        // from the kind's setting and not from the kind itself.
        EXPECT_EQ(refusal(candidate, current), "");
        candidate.nodes[1].kind = b;
        EXPECT_EQ(refusal(candidate, current), kMappingTopologyChanged);
    }
    // A NaN echo capacity never matches, not even itself.
    fx::EffectDocument nan_echo = chain();
    nan_echo.nodes[2].kind = EffectKind::echo(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(refusal(nan_echo, nan_echo), kMappingTopologyChanged);
    // 0.0 and -0.0 gains differ by their bits.
    fx::EffectDocument zero = chain(), negative_zero = chain();
    zero.nodes[3].inputs[0].gain = 0.0;
    negative_zero.nodes[3].inputs[0].gain = -0.0;
    EXPECT_EQ(refusal(negative_zero, zero), kMappingTopologyChanged);
}

TEST(MappingEffectDeltas, ChangedValuesBecomeCommandsInDescriptorOrder) {
    // Equal documents succeed with an empty list, which is different from a refusal.
    EXPECT_TRUE(output_effect_deltas(chain(), chain(), 48000.0f)->empty());

    const auto echo = fx::effect_parameter_descriptors(EffectKind::echo(500.0f));
    // The order of commands can be checked only with two parameters or more, and the code below
    // reads `echo[0]` and `echo[1]`.
    ASSERT_GE(echo.size(), 2u);
    fx::EffectDocument candidate = chain();
    // Set out of order; a default written explicitly is no change.
    candidate.nodes[2].parameters[echo[1].parameter] = echo[1].default_value == 0.25 ? 0.5 : 0.25;
    // The value is chosen to differ from the default whatever that is: a default of 100 gives 200,
    // and anything else gives 100. A value equal to the default would produce no command and break
    // the count below.
    candidate.nodes[2].parameters[echo[0].parameter] = echo[0].default_value == 100.0 ? 200.0 : 100.0;
    candidate.nodes[3].parameters[EffectParameter::Level] =
        candidate.nodes[3]
            .parameter_value(EffectParameter::Level)
            .value_or(fx::effect_parameter_descriptors(EffectKind::plain(EffectKindCode::Gain))[0].default_value);
    auto deltas = output_effect_deltas(chain(), candidate, 48000.0f);
    ASSERT_TRUE(deltas) << deltas.error().message();
    // Three parameters were written but only two commands come out, because the gain's level was
    // set to the value it already had.
    ASSERT_EQ(deltas->size(), 2u);
    EXPECT_EQ((*deltas)[0].key.node, 2u);
    EXPECT_EQ((*deltas)[0].key.parameter, echo[0].parameter);
    // The command carries the value after the descriptor has clamped it for the sample rate, which
    // may differ from the number in the document. Compare with the clamped value when changing the
    // inputs above.
    EXPECT_EQ((*deltas)[0].value,
              echo[0].clamp_at_rate(candidate.nodes[2].parameters[echo[0].parameter], 48000.0f).value());
    EXPECT_EQ((*deltas)[1].key.parameter, echo[1].parameter);
    EXPECT_EQ((*deltas)[0].bus, synth::EffectBus::master());

    // A changed value that is not finite is refused.
    fx::EffectDocument broken = chain();
    broken.nodes[3].parameters[EffectParameter::Level] = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(refusal(broken), kInvalidMappingEffectParameter);
}

// ---------------------------------------------------------------------------
// Through the owner, on factory sound 0.

// Factory sound 0 with its envelope's sustain (node 5) at `sustain`.
CompiledPatchHandle sound_with_sustain(float sustain) {
    auto patch = synth::presets::factory_patch(std::size_t{0});
    // Fatal assertions work only in functions that return void, so helpers that return a value use
    // the non-fatal kind and continue.
    EXPECT_TRUE(patch.has_value());
    // Only the sustain value differs between two sounds made here. The structure stays the same,
    // which is what lets the owner take the change as a mapping edit.
    for (synth::NodeSpec& node : patch->nodes) {
        if (node.id.value == 5) {
            node.parameters.set(synth::ParameterId(synth::ParameterCode::Sustain),
                                synth::MappingValue::binary32(sustain));
        }
    }
    auto program = synth::compile::compile_patch(*patch, nullptr, nullptr);
    EXPECT_TRUE(program) << program.error().message();
    return std::move(program).value();
}

// Everything except the sound is copied from the owner's current state, so the request changes
// nothing else. Build it after the last admitted edit, or it may carry older effects.
MappingEditRequest edit_of(const Owner& owner, CompiledPatchHandle sound) {
    return MappingEditRequest{std::move(sound), output_effects_of(owner.state()), owner.state().allocation_history(),
                              new_target_selection(owner.state())};
}

// Empty text means the edit was admitted.
std::string text_of(const Result<AuthoredDocument, HostStateError>& result) {
    return result ? std::string() : result.error().message();
}

// An owner in the middle of a performance, with two notes held. The buffers hold only the latest
// block of 256 frames, so comparing them compares that block alone.
struct Played {
    std::unique_ptr<Owner> owner;
    std::vector<float> left = std::vector<float>(256), right = std::vector<float>(256);

    // The notes start in this first block and no note-off ever follows, so they are still held
    // when a test makes its edit.
    Played() : owner(Owner::create(initial_state_zero()).value()) {
        ScriptedHostInput notes;
        notes.events = {note_on(1, 0, 60), note_on(2, 0, 64)};
        EXPECT_TRUE(owner->render_block(left, right, notes));
    }
    // Renders with an empty script, which adds no events and lets any waiting hand-over be taken
    // in.
    bool block() { return owner->render_block(left, right, ScriptedHostInput{}).has_value(); }
    // Reads the revisions and setup at the time of the call, so they are never stale. A second
    // call before the next block can still be refused as pending.
    Result<AuthoredDocument, HostStateError> edit(float sustain) {
        return owner->admit_mapping_edit(owner->authoring_revision(), owner->session_revision(), owner->setup(),
                                         edit_of(*owner, sound_with_sustain(sustain)));
    }
};

TEST(MappingEdit, RevisionsAndThePendingHandOverInOrder) {
    Played p;
    Owner& owner = *p.owner;
    // The revisions are kept from before the edit, because the stale cases below need the old
    // values after the owner has moved on.
    const AuthoringRevision a1 = owner.authoring_revision();
    const SessionRevision s1 = owner.session_revision();
    const MappingEditRequest request = edit_of(owner, sound_with_sustain(0.9f));
    auto first = owner.admit_mapping_edit(a1, s1, owner.setup(), request);
    ASSERT_TRUE(first) << first.error().message();
    // Admission alone moves both revisions forward by one. No block has been rendered yet, so the
    // edit is admitted but not yet installed.
    EXPECT_EQ(first->session.number, s1.number + 1);
    EXPECT_EQ(first->authoring.number, a1.number + 1);
    EXPECT_EQ(owner.read_session_status().latest_admitted, first->session);

    // The same request again, then the new authoring revision with the old
    // session revision.
    EXPECT_EQ(text_of(owner.admit_mapping_edit(a1, s1, owner.setup(), request)), "stale or foreign authoring revision");
    // Here the authoring revision is current and only the session revision is old. The call above
    // had both old and named the authoring revision, so that one is checked first.
    EXPECT_EQ(text_of(owner.admit_mapping_edit(first->authoring, s1, owner.setup(), request)), kStaleSessionRevision);
    // Both new before the hand-over is in; admitted after the next block.
    const MappingEditRequest second = edit_of(owner, sound_with_sustain(0.1f));
    EXPECT_EQ(text_of(owner.admit_mapping_edit(first->authoring, first->session, owner.setup(), second)),
              kMappingEditPending);
    // A refused edit uses up no revision, so the same pair can be offered again once the block has
    // run.
    EXPECT_EQ(owner.authoring_revision(), first->authoring);
    ASSERT_TRUE(p.block());
    EXPECT_EQ(owner.read_session_status().installed, first->session);
    auto again = owner.admit_mapping_edit(first->authoring, first->session, owner.setup(), second);
    ASSERT_TRUE(again) << again.error().message();
    // Two edits were admitted, so the number is two on from the start. The three refusals in
    // between did not count.
    EXPECT_EQ(again->session.number, s1.number + 2);

    // Another setup, another program.
    HostProcessingSetup other = owner.setup();
    other.sample_rate = 44100.0f;
    // The second edit is still waiting here. Without this block the next refusals could be for the
    // pending hand-over instead of the setup or the program.
    ASSERT_TRUE(p.block());
    EXPECT_EQ(text_of(owner.admit_mapping_edit(owner.authoring_revision(), owner.session_revision(), other,
                                               edit_of(owner, sound_with_sustain(0.5f)))),
              kMappingSetupChanged);
    // Factory sound 1 compiles to a different program, not the same one with new values, so it
    // cannot be taken as a mapping edit.
    auto changed = synth::presets::factory_patch(std::size_t{1});
    ASSERT_TRUE(changed);
    auto unrelated = synth::compile::compile_patch(*changed, nullptr, nullptr);
    ASSERT_TRUE(unrelated);
    EXPECT_EQ(text_of(owner.admit_mapping_edit(owner.authoring_revision(), owner.session_revision(), owner.setup(),
                                               edit_of(owner, std::move(*unrelated)))),
              kMappingSourceChanged);
}

// Two owners play the same notes in step and only one is edited, so a difference in their output
// must come from the edit.
TEST(MappingEdit, AValueChangeIsHeardAtTheNextBlockInTheSameSession) {
    Played edited, reference;
    for (int i = 0; i < 8; ++i) ASSERT_TRUE(edited.block() && reference.block());
    // Exact equality is intended: both owners did the same work on the same input. It must hold
    // before the edit for the later inequality to mean anything.
    ASSERT_EQ(edited.left, reference.left);
    Session* before = &edited.owner->current_session();
    const std::uint64_t number = before->revision.number;
    ASSERT_TRUE(edited.edit(0.9f));
    {
        // The guard covers only the block that takes in the hand-over, not the admission before
        // it. Zero frees matter as much as zero allocations: data replaced by the edit must not be
        // released while the block renders.
        orrin::testing::AllocationGuard guard;
        ASSERT_TRUE(edited.block());
        EXPECT_EQ(guard.counts().allocations, 0u);
        EXPECT_EQ(guard.counts().frees, 0u);
    }
    ASSERT_TRUE(reference.block());
    // The same session object with its held notes, one revision on.
    EXPECT_EQ(&edited.owner->current_session(), before);
    // `before` still points at the live session, so this reads the revision written into the same
    // object. A new session would have failed the pointer check above.
    EXPECT_EQ(before->revision.number, number + 1);
    EXPECT_EQ(before->notes.occupied(), 2u);
    EXPECT_EQ(edited.owner->read_session_status().installed.number, number + 1);
    for (int i = 0; i < 8; ++i) ASSERT_TRUE(edited.block() && reference.block());
    // This compares the ninth block after the edit, which leaves time for the new sustain level to
    // show in held notes.
    EXPECT_NE(edited.left, reference.left);
    // The saved document carries the edit.
    auto current = edited.owner->prepare_current_state();
    ASSERT_TRUE(current) << current.error().message();
    // The state prepared from the running session must match the one the owner keeps, so saving
    // after an edit does not bring back the old value.
    EXPECT_EQ(current->state.patch, edited.owner->state().patch);
}

// Factory sound 0 through a gain whose first parameter sits at `position` of
// its range, as a session the owner plays two notes on.
std::unique_ptr<Owner> owner_with_gain(double position) {
    PreparedState initial = initial_state_zero();
    const EffectKind kind = EffectKind::plain(EffectKindCode::Gain);
    const fx::EffectParameterDescriptor first = fx::effect_parameter_descriptors(kind).front();
    fx::EffectDocument effects;
    // `position` runs from 0 at the minimum to 1 at the maximum. With a range of 0 to 2, for
    // example, 0.1 would store 0.2.
    effects.nodes.push_back(EffectNodeSpec(1, kind).with_input(0, 1.0).with_parameter(
        first.parameter, first.minimum + position * (first.maximum - first.minimum)));
    effects.output = 1;
    initial.state.output_effects = effects;
    initial.state.version = std::max<std::uint32_t>(initial.state.version, 2);
    // The effects were added after the initial state was prepared, so the changed state is
    // prepared again before an owner is built from it.
    auto prepared = prepare_host_state(std::move(initial.state), nullptr, nullptr);
    EXPECT_TRUE(prepared) << prepared.error().message();
    auto owner = Owner::create(std::move(*prepared));
    EXPECT_TRUE(owner) << owner.error().message();
    return std::move(owner).value();
}

// Adds absolute values so that the positive and negative halves of a wave do not cancel. The sum
// grows with length, so compare spans of equal size.
float loudness(std::span<const float> samples) {
    float sum = 0.0f;
    for (const float s : samples) sum += std::abs(s);
    return sum;
}

TEST(MappingEdit, AnOutputEffectValueIsHeardAtTheNextBlockInTheSameSession) {
    std::unique_ptr<Owner> edited = owner_with_gain(1.0), reference = owner_with_gain(1.0);
    std::vector<float> left(256), right(256), ref_left(256), ref_right(256);
    ScriptedHostInput notes;
    notes.events = {note_on(1, 0, 60), note_on(2, 0, 64)};
    ASSERT_TRUE(edited->render_block(left, right, notes) && reference->render_block(ref_left, ref_right, notes));
    // Keeps both owners in step, block for block. A fatal assertion in here leaves only the
    // lambda, not the whole test.
    const auto blocks = [&](int count) {
        for (int i = 0; i < count; ++i) {
            ASSERT_TRUE(edited->render_block(left, right, ScriptedHostInput{}));
            ASSERT_TRUE(reference->render_block(ref_left, ref_right, ScriptedHostInput{}));
        }
    };
    blocks(8);
    // Makes sure the session really runs an effects stage, so the gain edit has something to act
    // on.
    ASSERT_NE(edited->current_session().engine.effects_stage(), nullptr);
    ASSERT_EQ(left, ref_left);
    // Silence would make the final comparison meaningless, since nothing can be quieter than zero.
    ASSERT_GT(loudness(ref_left), 0.0f);

    Session* before = &edited->current_session();
    // The request shares the program of the current state, so the sound is unchanged and the
    // effect value is the only difference.
    MappingEditRequest request = edit_of(*edited, edited->prepare_current_state().value().program.share());
    const fx::EffectParameterDescriptor first =
        fx::effect_parameter_descriptors(EffectKind::plain(EffectKindCode::Gain)).front();
    // Moves the gain from the top of its range to a tenth of it, a drop large enough to measure by
    // loudness.
    request.effects.nodes.back().parameters[first.parameter] = first.minimum + 0.1 * (first.maximum - first.minimum);
    auto admitted =
        edited->admit_mapping_edit(edited->authoring_revision(), edited->session_revision(), edited->setup(), request);
    ASSERT_TRUE(admitted) << admitted.error().message();
    blocks(8);
    EXPECT_EQ(&edited->current_session(), before);
    EXPECT_EQ(before->notes.occupied(), 2u);
    // Both sums cover the eighth block after the edit. The reference stayed at the maximum, so the
    // edited output must be quieter.
    EXPECT_LT(loudness(left), loudness(ref_left));
    EXPECT_EQ(edited->state().output_effects, request.effects);
}

TEST(MappingEdit, OutputEffectTopologyAndObsoleteHandOvers) {
    Played p;
    Owner& owner = *p.owner;
    MappingEditRequest request = edit_of(owner, sound_with_sustain(0.9f));
    // The new gain reads from the present output and becomes the output itself. The sustain change
    // in the same request would be fine alone, but the whole request is refused.
    request.effects.nodes.push_back(
        EffectNodeSpec(1, EffectKind::plain(EffectKindCode::Gain)).with_input(request.effects.output, 1.0));
    request.effects.output = 1;
    EXPECT_EQ(
        text_of(owner.admit_mapping_edit(owner.authoring_revision(), owner.session_revision(), owner.setup(), request)),
        kMappingTopologyChanged);

    // A hand-over prepared for another session is refused as it is.
    MappingHandoff stray;
    // The identity is the owner's own and only the session number is wrong, seven ahead, so the
    // number alone must cause the refusal.
    stray.prepared_against = {owner.identity(), owner.session_revision().number + 7};
    stray.setup = owner.setup();
    // Called directly on the session, because a hand-over admitted by the owner would carry the
    // matching revision.
    const auto refused = apply_mapping_handoff(stray, owner.current_session(), 0);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(), "mapping handoff belongs to an obsolete audio session");

    // An installation after the edit supersedes its waiting hand-over.
    ASSERT_TRUE(p.edit(0.9f));
    // No block has run since the edit, so its hand-over is still waiting when the new session is
    // installed.
    auto prepared = owner.prepare_current_state();
    ASSERT_TRUE(prepared);
    auto installed = owner.install(std::move(*prepared), owner.setup());
    ASSERT_TRUE(installed) << installed.error().message();
    ASSERT_TRUE(p.block());
    // The installed revision is the one `install` returned, so the block took in the new session
    // and not the older hand-over.
    EXPECT_EQ(owner.read_session_status().installed, *installed);
    // A new session starts without the held notes. A mapping edit, in contrast, keeps them.
    EXPECT_EQ(owner.current_session().notes.occupied(), 0u);
    // Mapping edits continue the new session.
    ASSERT_TRUE(p.edit(0.2f));
    ASSERT_TRUE(p.block());
    // The installed revision has caught up with the latest one, which shows that the edit made
    // after the installation was taken in by the block.
    EXPECT_EQ(owner.read_session_status().installed, owner.session_revision());
}

}  // namespace
}  // namespace orrin::synth_host
