// Every request and result record built from each factory sound in the form
// new documents take and from the host state a processor starts with: the
// texts the plug-in's two halves really exchange.
#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <vector>

#include "orrin/fx/graph/document.hpp"
#include "orrin/service/editor/wire/codec/request.hpp"
#include "orrin/service/editor/wire/codec/result.hpp"
#include "orrin/service/editor/wire/codec/sound.hpp"
#include "orrin/sound_design/library/current/document.hpp"
#include "orrin/sound_design/library/current/startup.hpp"
#include "orrin/synth/modular/compile/compile.hpp"
#include "orrin/synth_host/state/initial/bindings.hpp"
#include "orrin/synth_host/state/validation.hpp"

namespace orrin::service::editor {
namespace {

using synth_host::HostTargetKind;
using synth_host::RevisionKind;

// Session 21 and authoring 22 share owner 11 but differ in number, so a record that swapped the
// two would not compare equal after the round trip.
const RevisionDto kFactorySession{1, RevisionKind::Session, 11, 21};
const RevisionDto kFactoryAuthoring{1, RevisionKind::Authoring, 11, 22};
const StatusDto kFactoryStatus{1, kFactorySession, kFactorySession, std::nullopt};
// The fence names the same session as the status and the documents, as a coherent fenced result
// must.
const FenceDto kFactoryFence{1, kFactorySession, 3};

// Overwrites the one character after the opening version key. It relies on the payload starting
// with exactly that key and on the version being a single digit from 0 to 9. The payload is taken
// by value, so the caller's text stays as it was.
std::string factory_payload_at(std::string payload, std::uint8_t version) {
    payload[std::string_view(R"({"version":)").size()] = static_cast<char>('0' + version);
    return payload;
}

// The updates a host would send for the state's bound slots, at their values.
std::vector<ControlWire> updates_of(const synth_host::State& state) {
    std::vector<ControlWire> updates;
    // Stops at the update limit, so a state with more bound slots still gives a request the writer
    // can take.
    for (std::size_t slot = 0; slot < state.bindings.size() && updates.size() < kMaxControlUpdates; ++slot) {
        if (!state.bindings[slot]) continue;
        const synth_host::HostTarget& target = *state.bindings[slot];
        const std::uint64_t bits = state.normalized_bits[slot];
        // The stored bits are those of a double, while parameters and macros travel as float bits,
        // so the value is converted and not the integer. For 0.5 the double bits
        // 0x3FE0000000000000 become 0x3F000000; cutting the integer to 32 bits would give 0.
        const auto narrow = std::bit_cast<std::uint32_t>(static_cast<float>(std::bit_cast<double>(bits)));
        switch (target.kind()) {
            case HostTargetKind::Parameter:
                updates.push_back({ControlWire::Parameter{target.parameter_key(), narrow}});
                break;
            case HostTargetKind::Macro: updates.push_back({ControlWire::Macro{target.macro_id(), narrow}}); break;
            case HostTargetKind::OutputEffect:
                // Output effects keep all 64 bits of the value, so nothing is rounded.
                updates.push_back({ControlWire::OutputEffect{target.effect_key(), bits}});
                break;
            // A global target yields no update, so this list can be shorter than the list of bound
            // targets.
            case HostTargetKind::Global: break;
        }
    }
    return updates;
}

// Keeps slot order and skips empty slots, up to the limit on targets in one bindings record.
std::vector<synth_host::HostTarget> bound_targets(const synth_host::State& state) {
    std::vector<synth_host::HostTarget> targets;
    for (const auto& binding : state.bindings) {
        if (binding && targets.size() < kMaxBindingTargets) targets.push_back(*binding);
    }
    return targets;
}

// Checks both sides of the version rule: the bytes carry exactly the version the record says it
// needs, and the same bytes marked one version lower are refused. The reader is passed in, so
// requests and results share the check. A failed assertion leaves only this function, and the
// caller goes on.
template <class Record, class Envelope>
void expect_travels_at_its_version(const Record& record, const Result<std::string, EditorSessionError>& bytes,
                                   Result<Envelope, EditorSessionError> (*read)(std::string_view)) {
    ASSERT_TRUE(bytes) << bytes.error().message();
    const auto needed = record.required_version();
    ASSERT_TRUE(needed);
    const auto back = read(*bytes);
    // Prints only the first 200 characters, since a payload may hold a whole host state.
    ASSERT_TRUE(back) << bytes->substr(0, 200);
    EXPECT_EQ(back->version, *needed);
    // Version 1 has no lower version to try.
    if (*needed > 1) {
        EXPECT_FALSE(read(factory_payload_at(*bytes, *needed - 1)));
    }
}

// Each sound goes through the steps in a fixed order: startup patch, compiled program, initial
// host state, digest, wire sound. Each step needs the result of the one before, so an assertion
// ends the test when one of them fails.
TEST(FactoryRoundTrips, EveryRecordOfEachFactorySoundTravelsAtExactlyItsVersion) {
    for (std::uint8_t index = 0; index < sound_design::kFactorySoundCount; ++index) {
        // Cast to int because a uint8_t would be printed as a character.
        SCOPED_TRACE(static_cast<int>(index));
        const synth::Patch patch = sound_design::prepare_startup_document(
            sound_design::current_factory_document(static_cast<sound_design::FactorySound>(index), std::nullopt));
        auto program = synth::compile::compile_patch(patch, nullptr, nullptr);
        ASSERT_TRUE(program) << program.error().message();
        const auto prepared = synth_host::initial_host_state(*program);
        ASSERT_TRUE(prepared) << prepared.error().message();
        const synth_host::State& state = prepared->state;
        // A state without output effects is digested with an empty effect document, since the
        // digest takes a document and not an optional.
        auto sound = sound_design::document_digest(*program, state.output_effects.value_or(fx::EffectDocument{}));
        ASSERT_TRUE(sound) << sound.error().message();
        const auto wire = SoundWire::from_sound(*sound);
        ASSERT_TRUE(wire);
        const auto state_text = state.write_json();
        ASSERT_TRUE(state_text);
        const DocumentWire document{*state_text, kFactorySession, kFactoryAuthoring};
        const synth_host::AllocationHistory allocations = state.allocation_history();
        const std::vector<synth_host::HostTarget> targets = bound_targets(state);
        // A processor's first document binds the sound's targets.
        ASSERT_FALSE(targets.empty());
        // Checked apart from the targets, because globals are bound but give no update. An empty
        // list would leave the two control requests below with nothing to carry.
        ASSERT_FALSE(updates_of(state).empty());

        // The order matters: the admit is read again below as requests[3]. The admit and the
        // import use different binding modes, so bindings travel both without and with a policy
        // for new targets.
        const RequestWire requests[] = {
            {RequestWire::Snapshot{}},
            {RequestWire::SnapshotFenced{}},
            {RequestWire::Status{}},
            {RequestWire::Admit{kFactoryAuthoring, *wire, *wire, allocations,
                                BindingsWire{BindingsWire::Mode::Explicit, targets}}},
            {RequestWire::Import{
                kFactoryAuthoring, *wire, allocations,
                BindingsWire{BindingsWire::Mode::ReplaceWithPolicy, targets, synth_host::NewTargetPolicy::Manual}}},
            {RequestWire::Reserve{kFactoryAuthoring, allocations}},
            {RequestWire::UnboundControls{kFactoryAuthoring, updates_of(state)}},
            {RequestWire::UnboundControlsFenced{kFactoryAuthoring, updates_of(state)}},
        };
        for (const RequestWire& request : requests) {
            SCOPED_TRACE(request.value.index());
            const auto bytes = write_request_payload(request);
            expect_travels_at_its_version(request, bytes, &read_request_payload);
            // The helper's assertion does not end this loop, so the bytes are tested again before
            // they are read.
            if (!bytes) continue;
            EXPECT_EQ(read_request_payload(*bytes)->request, request);
        }
        // The sound's own version sets the admit's; its candidate comes back
        // as the same sound, compiled into the caller's allocation history.
        EXPECT_EQ(requests[3].required_version().value(), wire->required_version().value());
        const auto admit = read_request_payload(write_request_payload(requests[3]).value());
        ASSERT_TRUE(admit);
        // A fresh history with a budget of its own, so the account check below can tell whether
        // the rebuilt sound took on the caller's budget.
        const auto history = sound_design::AllocationHistoryHandle(
            std::nullopt, sound_design::AllocationHistory{dsp::SynthesisBudget({1u << 30, 1u << 20})});
        const auto back = std::get<RequestWire::Admit>(admit->request.value).candidate.into_sound(history);
        ASSERT_TRUE(back) << back.error().message();
        // Equal digests show that the rebuilt sound is the one that was sent, although it was
        // compiled anew under another history.
        EXPECT_EQ(back->digest(), sound->digest());
        ASSERT_TRUE(back->patch()->assets.budget);
        // The rebuilt patch must share the account of the history's owner, not merely have a
        // budget of equal size.
        EXPECT_TRUE(back->patch()->assets.budget->same_account(history->owner));

        // Entries 1 and 3 are read by index below, so new results belong at the end. One snapshot
        // has a sample rate and the other has none, which covers both forms.
        const ResultWire results[] = {
            {ResultWire::Snapshot{document, kFactoryStatus, 48000.0}},
            {ResultWire::SnapshotFenced{document, kFactoryStatus, std::nullopt, kFactoryFence}},
            {ResultWire::Status{kFactoryStatus}},
            {ResultWire::Admitted{document}},
            {ResultWire::Reserved{document}},
            {ResultWire::UnboundControlsAccepted{}},
            {ResultWire::UnboundControlsFencedAccepted{kFactoryFence}},
            {ResultWire::StaleHost{}},
            {ResultWire::Rejected{}},
            {ResultWire::Invalid{}},
            {ResultWire::Unsupported{}},
        };
        for (const ResultWire& result : results) {
            SCOPED_TRACE(result.value.index());
            const auto bytes = write_result_payload(result);
            expect_travels_at_its_version(result, bytes, &read_result_payload);
            if (!bytes) continue;
            EXPECT_EQ(read_result_payload(*bytes)->result, result);
        }
        // A processor's state is of version 10 or later: every document needs
        // 5 at least; what travels is the state itself.
        EXPECT_EQ(results[3].required_version().value(), std::max<std::uint8_t>(5, wire->required_version().value()));
        EXPECT_EQ(results[1].required_version().value(), std::max<std::uint8_t>(6, wire->required_version().value()));
        const auto admitted = read_result_payload(write_result_payload(results[3]).value());
        ASSERT_TRUE(admitted);
        const auto parsed =
            synth_host::parse_host_state(std::get<ResultWire::Admitted>(admitted->result.value).document.state);
        ASSERT_TRUE(parsed) << parsed.error().message();
        // Compares the parsed state and not only its text, so the state is shown to survive both
        // the JSON form and the payload around it.
        EXPECT_EQ(*parsed, state);
    }
}

}  // namespace
}  // namespace orrin::service::editor
