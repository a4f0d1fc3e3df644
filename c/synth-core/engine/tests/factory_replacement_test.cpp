// Replacement with real instruments. A track rebuilt while its instrument
// rings keeps that instrument rendering, sample for sample as if it had been
// released in place, until it falls idle and goes home with its group; a
// modular track continued in place keeps what the performer changed live.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "factory_tracks.hpp"
#include "orrin/synth/modular/global_controls/controls.hpp"
#include "orrin/synth/modular/host/instrument/instrument.hpp"
#include "orrin/synth/observation/probe.hpp"
#include "orrin/synth/replacement/preparation.hpp"
#include "orrin/testing/allocation_guard.hpp"
#include "returned_groups.hpp"

namespace orrin::synth {
namespace {

using namespace factory_tracks;

constexpr std::uint64_t kReplacementBlock = 256;
// Long enough for the default release of every model used here.
constexpr std::uint64_t kRingLimit = 48000 * 4;

// A replaceable engine with the producer's handles and its stream position.
struct Swapping {
    Engine engine;
    ReplacementPublisher publisher;
    std::uint64_t at = 0;
    Rendered out;

    explicit Swapping(const std::vector<InstrumentSpec>& specs)
        : engine(engine_of(specs, 2)), publisher(std::move(*engine.replacement_publisher())) {}

    void publish_rebuild(std::uint64_t track, const InstrumentSpec& spec) {
        const ReplacementStream& stream = publisher.stream.get();
        const InstrumentRequest requests[] = {{spec, track}};
        auto prepared = replacement::prepare_rebuild(replacement::context_of(stream, engine.tracks().size()), requests);
        ASSERT_TRUE(prepared) << prepared.error().message();
        auto group = replacement::to_group(stream, std::move(*prepared));
        ASSERT_TRUE(group) << group.error().message();
        EXPECT_EQ(publisher.producer.publish(std::move(*group)).displaced, nullptr);
    }

    // One block with the allocation guard on around the engine's render;
    // `commands` carry absolute frames inside the block.
    void guarded_block(const std::vector<TimedCommand>& commands = {}) {
        std::vector<float> left(kReplacementBlock, 0.0f), right(kReplacementBlock, 0.0f);
        std::vector<TimedCommand> due;
        for (const TimedCommand& c : commands) due.push_back({c.command, c.frame - at});
        {
            orrin::testing::AllocationGuard guard;
            const auto outcome = render_block(engine, {.left = left, .right = right, .commands = due});
            EXPECT_EQ(guard.counts().allocations, 0u) << "block at " << at;
            EXPECT_EQ(guard.counts().frees, 0u) << "block at " << at;
            ASSERT_TRUE(outcome && outcome->complete);
        }
        out.left.insert(out.left.end(), left.begin(), left.end());
        out.right.insert(out.right.end(), right.begin(), right.end());
        at += kReplacementBlock;
    }

    bool slot_held(std::size_t slot) const { return engine.tracks()[0].old_tails[slot].lease.has_value(); }

    testing::ReturnedCodes returned() { return testing::returned_codes(publisher.producer); }
};

using Codes = testing::ReturnedCodes;

// Key 60 held on track 0, rebuilt to FM at block k: the parked instrument
// rings out exactly as the same engine would play it after a release of
// everything at that frame, and its track stays busy until it is dropped.
TEST(FactoryOldTails, ARebuiltTrackRingsOutAsIfReleasedInPlace) {
    constexpr std::uint64_t k = 16 * kReplacementBlock;
    struct Case {
        const char* name;
        InstrumentSpec spec;
        EngineCommand start;
        bool claims;  // the held note has an identity the track can be asked about
    };
    const Case cases[] = {
        {"subtractive, keyed", subtractive(), note_on(0, 60), false},
        {"warm poly, identified", warm_poly(), command::Note{0, identified::On{NoteStart{60, 60, 0.0f, 0.8f, {}}}},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Swapping swapped({c.spec, c.spec});
        Engine alike = engine_of({c.spec, c.spec}, 2);
        std::uint64_t alike_at = 0;
        Rendered reference;
        render(swapped.engine, swapped.at, k, {{c.start, 0}}, swapped.out);
        render(alike, alike_at, k, {{c.start, 0}}, reference);
        ASSERT_GT(peak(swapped.out.left), 0.01f);
        EXPECT_EQ(swapped.engine.track_claims_key(0, 60), c.claims);

        swapped.publish_rebuild(0, fm());
        swapped.guarded_block();
        const Track& track = swapped.engine.tracks()[0];
        ASSERT_EQ(track.generation, 1u);
        ASSERT_TRUE(swapped.slot_held(0));
        EXPECT_FALSE(swapped.slot_held(1));
        EXPECT_TRUE(track.instrument->is_idle()) << "the new instrument plays nothing yet";
        EXPECT_TRUE(swapped.engine.track_is_busy(0));
        EXPECT_EQ(swapped.engine.track_claims_key(0, 60), c.claims);
        EXPECT_GT(track.old_tail_voice_count(), 0u);
        EXPECT_TRUE(swapped.returned().empty()) << "the parked member keeps its group";

        // Ring out block by block; the tail stays only while it sounds.
        while (swapped.slot_held(0) && swapped.at < k + kRingLimit) {
            EXPECT_TRUE(swapped.engine.track_is_busy(0));
            EXPECT_EQ(swapped.engine.track_claims_key(0, 60), c.claims);
            EXPECT_GT(track.old_tail_voice_count(), 0u);
            swapped.guarded_block();
            if (swapped.slot_held(0)) {
                const ReplacementMember& m = *track.old_tails[0].member();
                EXPECT_TRUE(!m.instrument->is_idle() || (m.latency && delay_holds_sound(*m.latency)))
                    << "kept at " << swapped.at;
            }
        }
        ASSERT_FALSE(swapped.slot_held(0)) << "the tail never fell idle";
        EXPECT_EQ(swapped.returned(), (Codes{{ReplacementStatus::kCommitted}}));
        EXPECT_FALSE(swapped.engine.track_is_busy(0));
        EXPECT_FALSE(swapped.engine.track_claims_key(0, 60));
        EXPECT_EQ(track.old_tail_voice_count(), 0u);

        const std::vector<TimedCommand> released = {{note_off(0, 60), k}, {pedal(0, false), k}, {all_notes_off(0), k}};
        render(alike, alike_at, swapped.at - k, released, reference);
        ASSERT_EQ(swapped.out.left.size(), reference.left.size());
        EXPECT_EQ(swapped.out.left, reference.left);
        EXPECT_EQ(swapped.out.right, reference.right);
        EXPECT_GT(peak(std::span(swapped.out.left).subspan(k, 4 * kReplacementBlock)), 0.01f) << "the tail was heard";
    }
}

// A second rebuild while the first tail rings parks the ringing FM
// instrument in the next slot; each group goes home when its tail drops.
TEST(FactoryOldTails, ASecondSwapWhileTheFirstTailRingsParksInTheNextSlot) {
    Swapping f({subtractive(), subtractive()});
    render(f.engine, f.at, 8 * kReplacementBlock, {{note_on(0, 60), 0}}, f.out);
    f.publish_rebuild(0, fm());
    f.guarded_block();
    ASSERT_TRUE(f.slot_held(0));
    f.guarded_block({{note_on(0, 64), f.at}});
    ASSERT_FALSE(f.engine.tracks()[0].instrument->is_idle()) << "the FM instrument plays key 64";

    f.publish_rebuild(0, subtractive());
    f.guarded_block();
    EXPECT_EQ(f.engine.tracks()[0].generation, 2u);
    ASSERT_TRUE(f.slot_held(0));
    ASSERT_TRUE(f.slot_held(1));
    EXPECT_FALSE(f.engine.tracks()[0].old_tails[1].member()->instrument->is_idle());

    std::size_t groups = 0;
    while ((f.slot_held(0) || f.slot_held(1)) && f.at < kRingLimit) {
        f.guarded_block();
        for (const auto& codes : f.returned()) {
            EXPECT_EQ(codes, (std::vector<std::optional<std::uint32_t>>{ReplacementStatus::kCommitted}));
            ++groups;
        }
    }
    EXPECT_EQ(groups, 2u);
    EXPECT_FALSE(f.engine.track_is_busy(0));
    EXPECT_TRUE(all_finite(f.out.left));
}

// Hostile values reach a replaced track while its tail rings: a NaN track
// gain, a NaN velocity and a key above 127. Once every key is released
// nothing sounds and nothing is claimed.
TEST(FactoryOldTails, HostileCommandsLeaveNothingSoundingAfterRelease) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    Swapping f({subtractive(), subtractive()});
    render(f.engine, f.at, 4 * kReplacementBlock, {{note_on(0, 60), 0}}, f.out);
    f.publish_rebuild(0, fm());
    f.guarded_block({{command::TrackGain{0, nan}, f.at}, {note_on(0, 61, nan), f.at}, {note_on(0, 200), f.at + 10}});
    EXPECT_EQ(f.engine.tracks()[0].gain, 1.0f) << "a NaN gain is refused";
    EXPECT_FALSE(f.engine.tracks()[0].instrument->is_key_sounding(61)) << "a NaN velocity starts nothing";
    f.guarded_block({{note_off(0, 200), f.at + 5}, {note_off(0, 61), f.at + 6}});
    while (f.engine.track_is_busy(0) && f.at < kRingLimit) f.guarded_block();
    EXPECT_FALSE(f.engine.track_is_busy(0));
    EXPECT_TRUE(f.engine.is_quiescent());
    for (const std::uint8_t key : {60, 61, 127}) EXPECT_FALSE(f.engine.track_claims_key(0, key)) << int(key);
    EXPECT_TRUE(all_finite(f.out.left));
    EXPECT_EQ(f.returned(), (Codes{{ReplacementStatus::kCommitted}}));
}

// The performer set Attack to 40 ms after the program was compiled; a
// continuation through the engine that changes only the filter cutoff keeps
// the 40 ms and takes the cutoff, in place and without a tail.
TEST(FactoryContinuation, KeepsTheLiveAttackAndTakesTheEditedCutoff) {
    Swapping f({warm_poly(), warm_poly()});
    const EngineCommand attack = command::Params{0, ModularUpdate{modular_update::GlobalControl{0, 40.0}}};
    render(f.engine, f.at, kReplacementBlock, {{note_on(0, 60), 0}, {attack, 0}}, f.out);
    Instrument& track = *f.engine.tracks()[0].instrument;
    const ModularInstrument* running = instrument_factory::modular_of(track);
    ASSERT_NE(running, nullptr);
    ASSERT_EQ(global_controls::value(running->project_state(), GlobalControl::Attack), 40.0);

    Patch target = presets::warm_poly();
    for (NodeSpec& n : target.nodes) {
        if (n.id == NodeId{4}) n.parameters.set(ParameterId(ParameterCode::Cutoff), MappingValue::binary32(1234.0f));
    }
    auto compiled = compile::compile_patch(target, nullptr, nullptr);
    ASSERT_TRUE(compiled) << compiled.error().message();
    auto planned = rebind_admission::plan(running->program_handle(), *compiled);
    ASSERT_TRUE(planned) << planned.error().message();
    const ContinuationRequest requests[] = {
        {running->program_handle(), std::move(*planned), running->voices().size(), 0, 0}};
    const ReplacementStream& stream = f.publisher.stream.get();
    auto prepared = replacement::prepare(replacement::context_of(stream, 2), requests);
    ASSERT_TRUE(prepared) << prepared.error().message();
    auto group = replacement::to_group(stream, std::move(*prepared));
    ASSERT_TRUE(group) << group.error().message();
    f.publisher.producer.publish(std::move(*group));
    f.guarded_block();

    EXPECT_EQ(f.engine.tracks()[0].generation, 1u);
    EXPECT_EQ(f.engine.tracks()[0].instrument.get(), &track) << "continued in place";
    EXPECT_FALSE(f.slot_held(0));
    EXPECT_EQ(&running->program(), &compiled->get());
    EXPECT_EQ(global_controls::value(running->project_state(), GlobalControl::Attack), 40.0);
    ProbeRequest cutoff;
    cutoff.rows[0].kind = ProbeRow::Kind::Parameter;
    cutoff.rows[0].parameter = ParameterKey{NodeId{4}, ParameterId(ParameterCode::Cutoff)};
    ProbeObservation seen;
    ASSERT_TRUE(track.probe_observation(cutoff, seen));
    EXPECT_EQ(seen.rows[0].base, 1234.0);
    EXPECT_TRUE(track.is_key_sounding(60));
    EXPECT_EQ(f.returned(), (Codes{{ReplacementStatus::kCommitted}}));
}

}  // namespace
}  // namespace orrin::synth
