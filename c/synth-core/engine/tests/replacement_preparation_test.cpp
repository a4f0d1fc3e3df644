/*
 * Follows replacement instruments from request to commit. Control code prepares a group, either by
 * building new instruments (prepare_rebuild) or by staging a change the running instrument takes
 * in place (prepare). The group may wait in a ReplacementSlot, is converted with to_group() for
 * the stream that owns it, is published, and is committed by the engine. The tests check refusals
 * on this path, who owns a group at each step, and that budget claims are given back. The last
 * test covers the limit on new notes.
 */
#include "orrin/synth/replacement/preparation.hpp"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "fake_instrument.hpp"
#include "orrin/base/cpu/lanes/transcendental.hpp"
#include "orrin/synth/engine/engine.hpp"
#include "orrin/synth/engine/note_admission.hpp"
#include "orrin/synth/instrument/contract/factory.hpp"
#include "orrin/synth/modular/compile/compile.hpp"
#include "orrin/synth/modular/host/instrument/instrument.hpp"
#include "orrin/synth/replacement/group.hpp"
#include "orrin/testing/allocation_guard.hpp"
#include "small_patch.hpp"

namespace orrin::synth {
namespace {

using testing_patch::compiled;
using testing_patch::small_patch;

// The control side's view of a four-track engine, with no engine behind it. Preparation needs
// nothing but this context, so tests change single fields, such as the budget, the latency ceiling
// or the pool, to reach one refusal at a time.
struct Engine4 {
    std::array<std::uint8_t, 4> mpe{0, 1, 0, 0};  // track 1 has an MPE input
    ReplacementContext context;

    Engine4() {
        context.track_count = 4;
        context.max_group = 4;
        context.latency_ceiling = 64.0f;
        context.mpe_tracks = mpe;
    }
};

InstrumentRequest modular_request(std::uint64_t track, const Patch& patch = small_patch()) {
    return InstrumentRequest{InstrumentSpec{ModularInstrumentSpec{compiled(patch)}, 4}, track};
}

// The envelope moves the cutoff by `scale`.
Patch modulated(float scale) {
    // Patches from this function differ in nothing but the scale, which is what lets a running
    // instrument go from one to another in place.
    Patch p = small_patch();
    p.modulations = {ParameterModulation{Endpoint{NodeId{3}, 0},
                                         ParameterKey{NodeId{2}, ParameterId(ParameterCode::Cutoff)},
                                         MappingValue::binary32(scale), MappingValue::binary32(0.0f)}};
    return p;
}

// Planned from the program `installed` runs (the continuation's source).
ContinuationRequest continuation_request(std::uint64_t track, const ModularInstrument& installed, const Patch& to) {
    // The plan is tied to the installed program, so the request carries that same handle. The
    // generation is fixed at 7; a test that commits to a real engine must overwrite it with the
    // track's actual generation.
    auto planned = rebind_admission::plan(installed.program_handle(), compiled(to));
    EXPECT_TRUE(planned) << planned.error().message();
    return ContinuationRequest{installed.program_handle(), std::move(*planned), installed.voices().size(), 7, track};
}

template <class Prepared>
std::string refusal(const Prepared& prepared) {
    EXPECT_FALSE(prepared.has_value());
    return prepared ? std::string() : prepared.error().message();
}

TEST(ReplacementPreparation, RefusesTheGroupShapeBeforeBuildingAnything) {
    Engine4 engine;
    dsp::SynthesisBudget budget(dsp::kEngineResourceLimits);
    engine.context.budget = &budget;
    EXPECT_EQ(refusal(replacement::prepare_rebuild(engine.context, {})),
              "replacement group has 0 tracks; expected 1..=4");
    EXPECT_EQ(refusal(replacement::prepare(engine.context, {})), "replacement group has 0 tracks; expected 1..=4");
    // Track 0 also appears twice here, but the size is judged first, so the message is about 5
    // tracks and not about the repeat.
    const std::vector<InstrumentRequest> five{modular_request(0), modular_request(1), modular_request(2),
                                              modular_request(3), modular_request(0)};
    EXPECT_EQ(refusal(replacement::prepare_rebuild(engine.context, five)),
              "replacement group has 5 tracks; expected 1..=4");

    // A repeated track is refused before the first instrument is built.
    const std::vector<InstrumentRequest> repeated{modular_request(2), modular_request(0), modular_request(2)};
    EXPECT_EQ(refusal(replacement::prepare_rebuild(engine.context, repeated)), "replacement group repeats track 2");
    EXPECT_EQ(budget.retained(), (dsp::StorageSize{0, 0}));

    // Track 0 is valid and comes first, so its instrument can already exist when track 7 is
    // refused; the budget shows whether it was released.
    const std::vector<InstrumentRequest> missing{modular_request(0), modular_request(7)};
    EXPECT_EQ(refusal(replacement::prepare_rebuild(engine.context, missing)), "track 7 does not exist");
    // Everything built for track 0 was released with the refusal.
    EXPECT_EQ(budget.retained(), (dsp::StorageSize{0, 0}));
}

TEST(ReplacementPreparation, BuildsEachTracksInstrumentInRequestOrder) {
    Engine4 engine;
    engine.context.sample_rate = 44100.0;
    // Deliberately not in ascending order: the group must keep the order of the requests, not sort
    // by track.
    const std::vector<InstrumentRequest> requests{modular_request(3), modular_request(1)};
    auto group = replacement::prepare_rebuild(engine.context, requests);
    ASSERT_TRUE(group) << group.error().message();
    ASSERT_EQ((*group)->tracks.size(), 2u);
    EXPECT_EQ((*group)->tracks[0].track, 3u);
    // Track 1 has an MPE input: a modular instrument answers both questions.
    EXPECT_EQ((*group)->tracks[1].track, 1u);
    for (const PreparedTrack& t : (*group)->tracks) {
        ASSERT_NE(t.instrument, nullptr);
        EXPECT_EQ(t.outcome, PreparedOutcome::Pending);
        EXPECT_EQ(t.smoother_value, 1.0);
        // The smoothing time is 0.015 s, so at 44100 Hz the divisor is 661.5 frames. Using a rate
        // other than 48000 shows that the context's rate is taken.
        EXPECT_EQ(t.smoother_coefficient, -math::expm1(-1.0 / (44100.0 * 0.015)));
        EXPECT_TRUE(t.delay.has_value());
    }
}

TEST(ReplacementPreparation, RefusesLatencyAboveTheCeilingAndInstrumentsWithoutMpe) {
    Engine4 engine;
    Patch x2 = small_patch();
    x2.quality = RenderQuality::X2;
    // The X2 patch reports a latency of 19, which the default ceiling of 64 would let through;
    // lowering it to 4 provokes the refusal.
    engine.context.latency_ceiling = 4.0f;
    const InstrumentRequest slow[] = {modular_request(0, x2)};
    EXPECT_EQ(refusal(replacement::prepare_rebuild(engine.context, slow)),
              "instrument latency 19 exceeds reserved native ceiling 4");

    // The ceiling is restored so that the piano can fail on nothing but MPE. The two piano
    // requests differ only in their track: 1 has an MPE input and 2 has none.
    engine.context.latency_ceiling = 64.0f;
    const InstrumentSpec piano{PianoInstrumentSpec{}, 1};
    const InstrumentRequest mpe[] = {InstrumentRequest{piano, 1}};
    EXPECT_EQ(refusal(replacement::prepare_rebuild(engine.context, mpe)),
              "prepared instrument does not support this track's MPE input");
    const InstrumentRequest plain[] = {InstrumentRequest{piano, 2}};
    EXPECT_TRUE(replacement::prepare_rebuild(engine.context, plain));
}

// Non-finite rates give 1.0, which means no smoothing. A rate of 0 is treated as 1, giving a
// divisor of 0.015 instead of a division by zero. At 48000 the divisor is 48000 * 0.015 = 720.
TEST(ReplacementPreparation, SmootherCoefficient) {
    EXPECT_EQ(replacement::smoother_coefficient(std::nan("")), 1.0);
    EXPECT_EQ(replacement::smoother_coefficient(INFINITY), 1.0);
    EXPECT_EQ(replacement::smoother_coefficient(0.0), -math::expm1(-1.0 / 0.015));
    EXPECT_EQ(replacement::smoother_coefficient(48000.0), -math::expm1(-1.0 / 720.0));
}

TEST(ReplacementPreparation, StagesAContinuationTheRunningInstrumentTakesInPlace) {
    Engine4 engine;
    const auto running = ModularInstrument::build(compiled(modulated(50.0f)), 3, 48000.0f);
    const ContinuationRequest requests[] = {continuation_request(2, *running, modulated(80.0f))};
    auto group = replacement::prepare(engine.context, requests);
    ASSERT_TRUE(group) << group.error().message();
    const PreparedTrack& t = (*group)->tracks.at(0);
    ASSERT_NE(t.continuation, nullptr);
    EXPECT_EQ(t.generation, 7u);
    // The group holds track 2 at generation 7, so entry 2 is the one that decides; the zeros for
    // the other tracks do not matter. With 6 there, the group is stale and no longer matches.
    const std::optional<std::uint64_t> generations[] = {0, 0, 7, 0};
    EXPECT_TRUE((*group)->owner_matches(nullptr, generations));
    const std::optional<std::uint64_t> stale[] = {0, 0, 6, 0};
    EXPECT_FALSE((*group)->owner_matches(nullptr, stale));
    const PreparedMappingContinuation& c = *t.continuation;
    // One record for each of the 3 voices the running instrument was built with.
    EXPECT_EQ(c.records.size(), 3u);
    EXPECT_EQ(running->apply_mapping_continuation(c), MappingContinuationStatus::Accepted);
    // Compares addresses: the instrument now runs the very program object the plan aimed at, not
    // an equal one.
    EXPECT_EQ(&running->program(), &c.plan.target.get());
}

// A paid instrument, with and without cold twins: the staged claim covers
// every side and the install moves the credits; all of it goes back with the
// group and the instrument.
TEST(ReplacementPreparation, APaidContinuationClaimsEverySideAndReleasesWithTheGroup) {
    for (const bool twins : {false, true}) {
        Engine4 engine;
        dsp::SynthesisBudget budget(dsp::kEngineResourceLimits);
        engine.context.budget = &budget;
        // An engine that keeps cold twins builds its instruments with them.
        engine.context.cold_twins = twins;
        {
            auto running = std::move(*ModularInstrument::build(compiled(modulated(50.0f)), 3, budget, twins, 48000.0f));
            // Taken once the instrument is built, so the later comparison sees what staging alone
            // adds.
            const dsp::StorageSize before = budget.retained();
            const ContinuationRequest requests[] = {continuation_request(0, *running, modulated(80.0f))};
            auto group = replacement::prepare(engine.context, requests);
            ASSERT_TRUE(group) << group.error().message();
            const PreparedMappingContinuation& c = *(*group)->tracks[0].continuation;
            // Cold twins double the claim: one side without them and two with them, each needing
            // the incoming bytes.
            EXPECT_EQ(c.sides(), twins ? 2u : 1u);
            EXPECT_EQ(c.mapping_claim->size().bytes, c.incoming.bytes * c.sides());
            EXPECT_GT(budget.retained().bytes, before.bytes);
            EXPECT_EQ(running->apply_mapping_continuation(c), MappingContinuationStatus::Accepted);
        }
        // The inner scope has ended, so the group and the instrument are both destroyed. The
        // budget was declared outside it because it must outlive them.
        EXPECT_EQ(budget.retained(), (dsp::StorageSize{0, 0})) << twins;
    }
}

TEST(ReplacementPreparation, ContinuationRefusals) {
    Engine4 engine;
    const auto running = ModularInstrument::build(compiled(modulated(50.0f)), 4, 48000.0f);
    // Planned against another installed program: same patch, one scale changed.
    const auto other = ModularInstrument::build(compiled(modulated(60.0f)), 4, 48000.0f);
    // The plan starts from running's program while the handle names other's. Nearly equal contents
    // do not help; the two have to refer to the same program.
    ContinuationRequest elsewhere = continuation_request(0, *running, modulated(80.0f));
    elsewhere.installed = other->program_handle();
    const ContinuationRequest wrong[] = {elsewhere};
    EXPECT_EQ(refusal(replacement::prepare(engine.context, wrong)),
              "mapping continuation belongs to a different installed source");
    // Without any installed handle the source cannot be confirmed, and the refusal is the same as
    // for a wrong one.
    ContinuationRequest none = continuation_request(0, *running, modulated(80.0f));
    none.installed.reset();
    const ContinuationRequest absent[] = {none};
    EXPECT_EQ(refusal(replacement::prepare(engine.context, absent)),
              "mapping continuation belongs to a different installed source");
    // The first request's staging succeeds; the repeat is still refused.
    const ContinuationRequest twice[] = {continuation_request(2, *running, modulated(80.0f)),
                                         continuation_request(2, *running, modulated(80.0f))};
    EXPECT_EQ(refusal(replacement::prepare(engine.context, twice)), "replacement group repeats track 2");
    const ContinuationRequest missing[] = {continuation_request(7, *running, modulated(80.0f))};
    EXPECT_EQ(refusal(replacement::prepare(engine.context, missing)), "track 7 does not exist");
    // A budget too small for the new program's storage.
    dsp::SynthesisBudget tiny(dsp::ResourceLimits{16, 1});
    // Kept for last, because the context is shared by the whole test and no later preparation
    // would fit this budget. The instrument itself was built without one.
    engine.context.budget = &tiny;
    const ContinuationRequest one[] = {continuation_request(0, *running, modulated(80.0f))};
    const auto refused = replacement::prepare(engine.context, one);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().mapping()->kind(), MappingContinuationError::Kind::Resource);
}

// An engine playing for a stream continues only programs admitted to it, the
// running one and the target alike.
TEST(ReplacementPreparation, ContinuedProgramsMustBelongToTheEnginesStream) {
    // Compiles the patch for the given stream; the pool number set in the context further down is
    // compared with that identity.
    const auto for_stream = [](const Patch& p, StreamIdentity stream) {
        auto program = compile::compile_patch(p, nullptr, nullptr, stream);
        EXPECT_TRUE(program) << program.error().message();
        return *program;
    };
    // The running program belongs to stream 1. With pool 1 the unadmitted request can fail only on
    // its target; with pool 2 neither program belongs.
    const auto running = ModularInstrument::build(for_stream(modulated(50.0f), 1), 3, 48000.0f);
    const auto plan = [&](const compile::CompiledPatchHandle& target) {
        auto planned = rebind_admission::plan(running->program_handle(), target);
        EXPECT_TRUE(planned) << planned.error().message();
        return ContinuationRequest{running->program_handle(), std::move(*planned), running->voices().size(), 7, 0};
    };
    const ContinuationRequest admitted[] = {plan(for_stream(modulated(80.0f), 1))};
    const ContinuationRequest unadmitted[] = {plan(for_stream(modulated(80.0f), kNoStream))};
    Engine4 engine;
    EXPECT_TRUE(replacement::prepare(engine.context, unadmitted));  // no pool: nothing to check
    engine.context.pool = 1;
    EXPECT_TRUE(replacement::prepare(engine.context, admitted));
    EXPECT_EQ(refusal(replacement::prepare(engine.context, unadmitted)),
              "compiled patch and document have not been admitted to this resource pool");
    engine.context.pool = 2;
    EXPECT_EQ(refusal(replacement::prepare(engine.context, admitted)),
              "compiled patch and document have not been admitted to this resource pool");
}

// Two replaceable modular tracks and the control side's handles; the
// context is read off the engine's stream.
struct ModularEngine {
    // The order of the members matters: the publisher is obtained from the engine, and the context
    // is filled from the publisher's stream, so each needs the one before it.
    Engine engine;
    ReplacementPublisher publisher;
    ReplacementContext context;

    static Engine build() {
        EngineSpec spec;
        for (const float scale : {50.0f, 50.0f}) {
            TrackSpec track;
            track.instrument = factory_instrument(InstrumentSpec{ModularInstrumentSpec{compiled(modulated(scale))}, 3});
            spec.tracks.push_back(std::move(track));
        }
        return std::move(*Engine::enable_track_replacement(Engine::build_unlimited(std::move(spec), 48000), 2, 64.0f));
    }

    ModularEngine() : engine(build()), publisher(std::move(*engine.replacement_publisher())) {
        const ReplacementStream& stream = publisher.stream.get();
        // Groups prepared with this context carry the stream as their owner, and to_group()
        // refuses a group whose owner is another one.
        context.owner = &stream;
        context.track_count = 2;
        context.max_group = 2;
        context.latency_ceiling = stream.compensated_latency;
        context.mpe_tracks = stream.mpe_tracks;
    }

    // The track must hold a modular instrument, as the result is dereferenced unchecked. The
    // reference names the instrument installed at the time of the call, so it does not follow a
    // later rebuild of the track.
    const ModularInstrument& running(std::size_t track) const {
        return *instrument_factory::modular_of(*engine.tracks()[track].instrument);
    }

    // Publishes the converted group and lets the engine commit it.
    std::optional<CommitOutcome> commit(PreparedGroup prepared) {
        auto group = replacement::to_group(publisher.stream.get(), std::move(prepared));
        EXPECT_TRUE(group) << group.error().message();
        if (!group) return std::nullopt;
        // Nothing may be displaced here: each call commits its own group right after publishing
        // it, so none is still pending when the next one arrives.
        EXPECT_EQ(publisher.producer.publish(std::move(*group)).displaced, nullptr);
        return ReplacementGroup::commit(engine, nullptr, 0);
    }
};

TEST(ReplacementPreparation, APreparedGroupCommitsThroughTheEnginesGroup) {
    ModularEngine f;
    // A new instrument for track 0.
    const InstrumentRequest rebuild[] = {modular_request(0)};
    auto built = replacement::prepare_rebuild(f.context, rebuild);
    ASSERT_TRUE(built) << built.error().message();
    // Taken before the group is moved away. The later comparison shows that the engine installed
    // this very object.
    const Instrument* incoming = (*built)->tracks[0].instrument.get();
    auto outcome = f.commit(std::move(*built));
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->tracks[0], (CommittedTrack{1, 0, 1}));
    EXPECT_EQ(f.engine.tracks()[0].instrument.get(), incoming);

    // A continuation of track 1 in place, at the generation it was asked for.
    const ModularInstrument& running = f.running(1);
    ContinuationRequest request = continuation_request(1, running, modulated(80.0f));
    // Track 1 has not been replaced yet, so its generation is 0 and not the 7 that the helper
    // fills in.
    request.generation = 0;
    const ContinuationRequest requests[] = {std::move(request)};
    auto staged = replacement::prepare(f.context, requests);
    ASSERT_TRUE(staged) << staged.error().message();
    // The staged group is moved into commit() on the next line, so the address of its target has
    // to be read first.
    const compile::CompiledPatch* target = &(*staged)->tracks[0].continuation->plan.target.get();
    outcome = f.commit(std::move(*staged));
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->tracks[0], (CommittedTrack{1, 1, 1}));
    EXPECT_EQ(&running.program(), target);
    EXPECT_EQ(&f.running(1), &running) << "continued in place";
    // Both groups came back, the continuation consumed and holding the old program.
    std::size_t returned = 0;
    // Groups travel back to the control side after a commit, and the lambda destroys them here,
    // off the render path. The check is conditional because a member that was rebuilt need not
    // hold a continuation.
    f.publisher.producer.reclaim([&](std::unique_ptr<ReplacementGroup> g) {
        for (const ReplacementMember& m : g->members) {
            if (m.held_continuation) {
                EXPECT_TRUE(m.held_continuation->consumed);
            }
        }
        ++returned;
    });
    EXPECT_EQ(returned, 2u);
}

TEST(ReplacementPreparation, AGroupOfAnotherStreamOrSupersededIsNotConverted) {
    ModularEngine f;
    const InstrumentRequest rebuild[] = {modular_request(0)};
    ReplacementContext elsewhere = f.context;
    // The context is otherwise the engine's own, so the missing owner is the one reason for the
    // refusal.
    elsewhere.owner = nullptr;
    auto foreign = replacement::prepare_rebuild(elsewhere, rebuild);
    ASSERT_TRUE(foreign);
    EXPECT_EQ(refusal(replacement::to_group(f.publisher.stream.get(), std::move(*foreign))),
              ReplacementError::of(ReplacementError::Kind::WrongEngine).message());

    ReplacementSlot slot;
    auto first = replacement::prepare_rebuild(f.context, rebuild);
    auto second = replacement::prepare_rebuild(f.context, rebuild);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(slot.replace_pending(std::move(*first)).displaced, nullptr);
    // Handing over the second group pushes the first out and marks it superseded. That mark makes
    // to_group() refuse it, while the group left in the slot still converts.
    ReplacementSlot::Handover handed = slot.replace_pending(std::move(*second));
    EXPECT_EQ(refusal(replacement::to_group(f.publisher.stream.get(), std::move(handed.displaced))),
              "a newer pending replacement superseded this request");
    EXPECT_TRUE(replacement::to_group(f.publisher.stream.get(), slot.take()));
}

// Only a bare group takes an owner; the commit marks a carried recording's
// snapshot applied.
TEST(ReplacementPreparation, OwnersBindOnlyToBareGroupsAndRecordingsReachTheCommit) {
    ModularEngine f;
    const InstrumentRequest rebuild[] = {modular_request(0)};
    const auto owner = [&] { return ReplacementOwner{f.publisher.stream.share(), 7}; };
    // The group has no owner, attachment or recording yet, so it accepts one. The cases that
    // follow each add one of these and must be refused.
    auto bound = PreparedReplacement::take_if_ready(*replacement::prepare_rebuild(f.context, rebuild), owner());
    ASSERT_TRUE(bound);
    EXPECT_EQ((*bound)->owner->effects_identity, 7u);
    EXPECT_EQ(refusal(PreparedReplacement::take_if_ready(std::move(*bound), owner())),
              "source publication has incompatible effects or recording owners");
    auto attached = *replacement::prepare_rebuild(f.context, rebuild);
    attached->attachment = std::make_shared<int>(1);
    EXPECT_FALSE(PreparedReplacement::take_if_ready(std::move(attached), owner()));

    // The flag is shared, so a test that keeps a copy can read it after the group and its
    // recording have been moved away or destroyed.
    struct Stored final : GroupRecording {
        std::shared_ptr<std::atomic<bool>> applied = std::make_shared<std::atomic<bool>>(false);
        RecordedReplacement recorded() const override { return {applied, 3, 5}; }
    };
    auto recorded = *replacement::prepare_rebuild(f.context, rebuild);
    auto stored = std::make_unique<Stored>();
    const auto applied = stored->applied;
    recorded->recording = std::move(stored);
    EXPECT_FALSE(PreparedReplacement::take_if_ready(std::move(recorded), owner())) << "a recording needs rebinding";
    // The refused group was moved from, so a fresh one is prepared with its own recording and its
    // own flag.
    recorded = *replacement::prepare_rebuild(f.context, rebuild);
    recorded->recording = std::make_unique<Stored>();
    const auto flag = static_cast<Stored&>(*recorded->recording).applied;
    const auto outcome = f.commit(std::move(recorded));
    ASSERT_TRUE(outcome);
    EXPECT_TRUE(outcome->event.present);
    EXPECT_EQ(outcome->event.recording, 3u);
    EXPECT_EQ(outcome->event.snapshot, 5u);
    // The commit sets the flag of the recording it carried. The flag from the refused group stays
    // false because that group was never committed.
    EXPECT_TRUE(flag->load());
    EXPECT_FALSE(applied->load());
}

TEST(ReplacementPreparationConcurrent, OfflineWorkSumsTheNewInstrumentsBuffers) {
    Engine4 engine;
    const InstrumentRequest requests[] = {modular_request(0), modular_request(2)};
    auto group = replacement::prepare_rebuild(engine.context, requests);
    ASSERT_TRUE(group);
    // The context has no offline execution yet, so the new instruments have no work buffers to add
    // up.
    EXPECT_EQ((*group)->offline_work(), (OfflineDemand{0, 0, 0})) << "nothing attached yet";

    VoiceExecution execution;
    ASSERT_TRUE(execution.configure(3, true));
    // The context refers to this execution, so it has to stay alive while groups are prepared with
    // it.
    engine.context.offline = &execution;
    group = replacement::prepare_rebuild(engine.context, requests);
    ASSERT_TRUE(group);
    const OfflineWorkBuffer one = (*group)->tracks[0].instrument->offline_work_buffer();
    ASSERT_TRUE(one.present);
    const OfflineDemand demand = (*group)->offline_work();
    // Both instruments share one pool, so the worker count is that of a single buffer, while the
    // scratch bytes of the two are added.
    EXPECT_EQ(demand.max_workers, one.workers);
    EXPECT_EQ(demand.instruments, 2u);
    EXPECT_EQ(demand.scratch_bytes, 2 * one.bytes);
}

// Tracks without instruments are enough for the slot tests, which look at track numbers and
// outcomes alone.
PreparedGroup group_of(std::initializer_list<std::uint64_t> tracks) {
    auto group = std::make_unique<PreparedReplacement>();
    for (const std::uint64_t t : tracks) {
        PreparedTrack track;
        track.track = t;
        group->tracks.push_back(std::move(track));
    }
    return group;
}

TEST(ReplacementSlot, AClosedSlotHandsTheGroupBackAndANewerGroupSupersedesTheOlder) {
    ReplacementSlot slot;
    // The raw pointer is kept to recognise the group when it comes back; wrapping it again in the
    // call below restores ownership, so it must not be deleted here.
    PreparedReplacement* first = group_of({0, 1}).release();
    EXPECT_EQ(slot.replace_pending(PreparedGroup(first)).displaced, nullptr);
    ReplacementSlot::Handover second = slot.replace_pending(group_of({2}));
    ASSERT_EQ(second.displaced.get(), first);
    for (const PreparedTrack& t : second.displaced->tracks) {
        EXPECT_EQ(t.outcome, PreparedOutcome::Superseded);
        EXPECT_EQ(t.refusal()->message(), "a newer pending replacement superseded this request");
    }
    EXPECT_EQ(second.displaced->outcome, PreparedOutcome::Pending);  // still in its initial state
    EXPECT_EQ(second.refused, nullptr);

    slot.close();
    PreparedReplacement* late = group_of({3}).release();
    // A handover returns a group in one of two ways: displaced is an older group pushed out by a
    // newer one, refused is the caller's own group that a closed slot would not take.
    ReplacementSlot::Handover closed = slot.replace_pending(PreparedGroup(late));
    EXPECT_EQ(closed.refused.get(), late);
    EXPECT_EQ(closed.displaced, nullptr);
    // The group handed before closing is still the one the render takes.
    PreparedGroup taken = slot.take();
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(taken->tracks[0].track, 2u);
    // take() empties the slot, so the same group cannot be taken twice.
    EXPECT_EQ(slot.take(), nullptr);
}

// Two control threads hand groups over while the render thread takes them:
// every group ends exactly once, taken whole or displaced with every track
// superseded.
TEST(ReplacementSlot, EveryGroupEndsOnceUnderConcurrentHandOvers) {
    constexpr int kPerThread = 500;
    ReplacementSlot slot;
    std::atomic<bool> done{false};
    std::atomic<int> taken{0};
    std::atomic<int> displaced{0};
    std::thread render([&] {
        while (!done.load()) {
            // A group taken from the slot must still be pending; a superseded one here would mean
            // that it was both displaced and taken.
            if (PreparedGroup g = slot.take()) {
                EXPECT_EQ(g->tracks[0].outcome, PreparedOutcome::Pending);
                taken.fetch_add(1);
            }
        }
    });
    auto control = [&](std::uint64_t track) {
        for (int i = 0; i < kPerThread; ++i) {
            // The threads use tracks 0 and 2 or 1 and 3, so each group has two tracks. Checking
            // both of them shows that a displaced group is marked as a whole.
            ReplacementSlot::Handover h = slot.replace_pending(group_of({track, track + 2}));
            EXPECT_EQ(h.refused, nullptr);
            if (h.displaced) {
                for (const PreparedTrack& t : h.displaced->tracks) EXPECT_EQ(t.outcome, PreparedOutcome::Superseded);
                displaced.fetch_add(1);
            }
        }
    };
    std::thread a(control, 0);
    std::thread b(control, 1);
    a.join();
    b.join();
    // Set after both control threads have joined. The render thread may stop before it has seen
    // the last group, so what remains in the slot is counted below.
    done.store(true);
    render.join();
    const int left = slot.take() != nullptr ? 1 : 0;
    // With 500 handovers per thread the three counts must add up to 1000. A lost group would lower
    // the sum and one that ended twice would raise it.
    EXPECT_EQ(taken.load() + displaced.load() + left, 2 * kPerThread);
}

TEST(NoteAdmission, NoteOnPassesReleasesAndDropsAndCountsAtTheCeiling) {
    testing::FakeInstrument inner;
    inner.idle = false;  // one voice sounding
    // The fake stores the notes it receives, and this room keeps its vector from growing while the
    // allocation guard is active.
    inner.notes.reserve(8);
    NoteAdmission full(inner, 3, 4);
    {
        orrin::testing::AllocationGuard guard;
        full.note_on(60, 0.0f, 0.0f);    // velocity 0: always passed on
        // 0.001 * 127 is 0.127, which rounds to 0, so the note acts as a release and needs no
        // voice.
        full.note_on(61, 0.0f, 0.001f);  // rounds to byte 0 as well
        full.note_on(62, 0.0f, 0.8f);    // needs a voice: 3 + 1 reaches 4
        std::array<float, 16> l{}, r{};
        full.render(l, r);
        EXPECT_FALSE(full.is_idle());
        full.note_off(60);
        full.reset();
    }
    // The three entries are the notes 60 and 61 and the release of 60. Note 62 never reached the
    // inner instrument.
    ASSERT_EQ(inner.notes.size(), 3u);
    EXPECT_EQ(inner.notes[0].key, 60);
    EXPECT_EQ(inner.notes[1].key, 61);
    EXPECT_FALSE(inner.notes[2].on);
    // Read after reset(), so the count of refused notes survives a reset.
    EXPECT_EQ(full.refusals().refused, 1u);
    // With 2 instead of 3 the sum is 2 + 1 = 3, below the ceiling of 4, and the same kind of note
    // is passed on.
    NoteAdmission room(inner, 2, 4);
    room.note_on(63, 0.0f, 0.8f);
    EXPECT_EQ(inner.notes.back().key, 63);
    EXPECT_EQ(room.refusals().refused, 0u);
}

}  // namespace
}  // namespace orrin::synth
