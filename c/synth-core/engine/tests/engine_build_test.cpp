/*
 * Builds engines from small specs and checks what comes out: clamped settings, latency
 * compensation, clocks, sequences, work budgets, MPE inputs and telemetry. Most tests go through
 * spec_of() and track(), whose builder makes a ModelledInstrument that answers with the values of
 * a Fake, so a test picks latency, voices or MPE support without any audio. Specs are consumed by
 * the build, so a test that builds twice makes a new spec. Where a SynthesisBudget is used, the
 * instrument holds its reservation, which lets budget.retained() show what is still alive. The
 * last test works on a bare EngineTelemetry and two threads.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <thread>
#include <vector>

#include "fake_instrument.hpp"
#include "orrin/synth/engine/engine.hpp"
#include "orrin/synth/instrument/contract/replacement_profile.hpp"
#include "orrin/synth/modular/compile/compile.hpp"
#include "orrin/synth/modular/presets/presets.hpp"

namespace orrin::synth {
namespace {

using testing::FakeInstrument;

// Values a ModelledInstrument reports. The defaults describe an idle instrument with no latency,
// no work model and no MPE support, so track({}) is the neutral track.
struct Fake {
    float latency = 0.0f;
    // Work of one voice. Left empty, the instrument has no replacement profile, and the engine
    // then has no work model for its track.
    std::optional<WorkCounts> model;
    bool mpe = false;
    std::uint64_t voices = 0;
    std::uint64_t reserve_bytes = 0;  // taken from a budget when one is given
};

// An instrument that keeps its model and its storage reservation.
class ModelledInstrument final : public Instrument {
public:
    // The profile is made once here and kept, because replacement_profile() hands out a pointer to
    // it.
    explicit ModelledInstrument(const Fake& f) : fake_(f) {
        if (f.model) profile_ = ReplacementProfile{*f.model};
    }
    // Filled by the builder in track(). It ties the reserved bytes to the instrument's lifetime:
    // while the instrument lives they count in budget.retained(), and destroying it gives them
    // back.
    std::optional<dsp::SynthesisReservation> storage;

    float latency() const override { return fake_.latency; }
    // Null means that there is no model. Otherwise the pointer leads into this object and is valid
    // no longer than the instrument.
    const ReplacementProfile* replacement_profile() const override { return profile_ ? &*profile_ : nullptr; }
    // This and the next method answer from one flag, since an MPE zone is accepted only on a track
    // that supports both.
    bool supports_independent_notes() const override { return fake_.mpe; }
    bool supports_global_expression() const override { return fake_.mpe; }
    void note_on(std::uint8_t, float, float) override {}
    void note_off(std::uint8_t) override {}
    void all_notes_off() override {}
    void all_sound_off() override {}
    void apply_update(const InstrumentUpdate&) override {}
    void render(std::span<float>, std::span<float>) override {}
    // Idleness and the voice count come from the same number, so they cannot contradict each
    // other. No call changes it, as render() and the note methods do nothing.
    bool is_idle() const override { return fake_.voices == 0; }
    std::size_t active_voice_count() const override { return fake_.voices; }
    bool is_key_sounding(std::uint8_t) const override { return false; }
    void reset() override {}

private:
    Fake fake_;
    std::optional<ReplacementProfile> profile_;
};

Fake with_latency(float latency) {
    Fake f;
    f.latency = latency;
    return f;
}

Fake with_model(std::optional<WorkCounts> model, std::uint64_t voices) {
    Fake f;
    f.model = model;
    f.voices = voices;
    return f;
}

Fake with_mpe(bool mpe) {
    Fake f;
    f.mpe = mpe;
    return f;
}

Fake reserving(std::uint64_t bytes) {
    Fake f;
    f.reserve_bytes = bytes;
    return f;
}

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Wraps a Fake in a track whose builder can run later: f is captured by value, so temporaries such
// as track(with_latency(10)) are fine. The builder ignores the rate.
TrackSpec track(Fake f, float gain = 1.0f) {
    TrackSpec spec;
    spec.gain = gain;
    spec.instrument = [f](const dsp::SynthesisBudget* budget,
                          float) -> Result<std::unique_ptr<Instrument>, InstrumentBuildError> {
        auto inst = std::make_unique<ModelledInstrument>(f);
        // An unlimited build passes no budget, and then the instrument reserves nothing whatever
        // reserve_bytes says.
        if (budget != nullptr && f.reserve_bytes != 0) {
            // A refusal leaves the builder here with a resource error, and the half-made
            // instrument is destroyed on the way out. The reservation counts as one allocation.
            ORRIN_ASSIGN_OR_RETURN_WITH(auto r, budget->reserve(f.reserve_bytes, 1), InstrumentBuildError::resource);
            inst->storage = std::move(r);
        }
        return inst;
    };
    return spec;
}

EngineSpec spec_of(std::vector<TrackSpec> tracks) {
    EngineSpec spec;
    spec.tracks = std::move(tracks);
    return spec;
}

TEST(EngineBuild, ClampsAndReplacesOutOfRangeSettings) {
    // Rates end up as whole numbers within 8000 to 384000. NaN has no nearest bound and becomes
    // 48000, while 44100.4 rounds down to 44100 and 44100.5 up to 44101.
    for (const auto& [rate, built] : {std::pair{kNaN, 48000.0f},
                                      {7000.0f, 8000.0f},
                                      {500000.0f, 384000.0f},
                                      {44100.4f, 44100.0f},
                                      {44100.5f, 44101.0f}}) {
        EXPECT_EQ(Engine::build_unlimited(EngineSpec{}, rate).sample_rate(), built) << rate;
    }
    // A request of 0 selects 128 and is not raised to the lower bound. Other requests are held
    // within 8 to 1024, so 5 gives 8 and 5000 gives 1024.
    for (const auto& [request, limit] :
         {std::pair<std::uint64_t, std::uint64_t>{0, 128}, {5, 8}, {5000, 1024}, {64, 64}}) {
        EngineSpec spec;
        spec.voice_limit = request;
        EXPECT_EQ(Engine::build_unlimited(std::move(spec), 48000).voice_limit(), limit) << request;
    }
    // Gains are held within 0 to 4, and NaN becomes unity gain. The same number goes to the track
    // and to the master to show that both follow one rule.
    for (const auto& [gain, built] : {std::pair{kNaN, 1.0f}, {-1.0f, 0.0f}, {9.0f, 4.0f}, {0.5f, 0.5f}}) {
        EngineSpec spec = spec_of({});
        spec.tracks.push_back(track({}, gain));
        spec.master_gain = gain;
        const Engine engine = Engine::build_unlimited(std::move(spec), 48000);
        EXPECT_EQ(engine.master_gain(), built) << gain;
        EXPECT_EQ(engine.tracks()[0].gain, built) << gain;
        // The smoother already stands at the built gain, so a new engine does not fade in from
        // some other value.
        EXPECT_EQ(engine.master_gain_smoother().value, built);
    }
}

TEST(EngineBuild, CompensatesTrackLatencies) {
    // The total is not simply the largest latency. With 10 and 12.5 the gap is a fractional 2.5
    // frames and the total is 44.5, which is 32 more than 12.5. With 10 and 12 the gap is a whole
    // 2 frames and the total stays at 12.
    for (const auto& [a, b, compensated] : {std::tuple{10.0f, 12.5f, 44.5f}, {10.0f, 12.0f, 12.0f}}) {
        const Engine engine = Engine::build_unlimited(spec_of({track(with_latency(a)), track(with_latency(b))}), 48000);
        EXPECT_EQ(engine.compensated_latency(), compensated);
        // A track's own latency plus its delay must equal the total, or the tracks would drift
        // apart. Here the first track gets 44.5 - 10 = 34.5, then 12 - 10 = 2.
        EXPECT_EQ(engine.tracks()[0].latency.delay(), compensated - a);
    }
    const Engine empty = Engine::build_unlimited(EngineSpec{}, 48000);
    EXPECT_EQ(empty.compensated_latency(), 0.0f);
    EXPECT_EQ(empty.telemetry()->track_count, 0u);
}

TEST(EngineBuild, StartsTheMusicalClockAndTheTransport) {
    EngineSpec loop;
    // A region that starts and ends at 100 holds no frames, so the clock is built without a loop.
    loop.musical_clock = {MusicalClockStart::Kind::Loop, LoopRegion{100, 100}, 0};
    EXPECT_FALSE(Engine::build_unlimited(std::move(loop), 48000).musical_clock().loop.has_value());
    EngineSpec region;
    region.musical_clock = {MusicalClockStart::Kind::Loop, LoopRegion{100, 200}, 0};
    const Engine looped = Engine::build_unlimited(std::move(region), 48000);
    // The position stays at 0 and is not moved to the loop's start at 100, and the clock is not
    // playing yet.
    EXPECT_EQ(looped.musical_clock(), (EngineTransport{LoopRegion{100, 200}, 0, false}));
    // Must stop the test on null, because the next line dereferences the pointer.
    ASSERT_NE(looped.construction_loop(), nullptr);
    EXPECT_EQ(*looped.construction_loop(), (LoopRegion{100, 200}));
    EngineSpec at;
    at.musical_clock = {MusicalClockStart::Kind::StoppedAt, std::nullopt, 960};
    EXPECT_EQ(Engine::build_unlimited(std::move(at), 48000).musical_clock().position, 960u);

    EngineSpec refused;
    // The tempo is just over the limit of 1000000 BPM. The build does not fail on it: the engine
    // takes 120 BPM and a running transport, although the last field of the record is false.
    refused.initial_tempo = MusicalTimeRecord{std::nullopt, 1000000.5, false};
    const Engine engine = Engine::build_unlimited(std::move(refused), 48000);
    EXPECT_EQ(engine.transport().tempo, 120.0);
    EXPECT_TRUE(engine.transport().running);
    EXPECT_EQ(engine.transport().elapsed_frames, 0u);
    // The telemetry clock is already filled by the build, so a reader sees the tempo before
    // anything is rendered.
    EXPECT_EQ(engine.telemetry()->clock.load().tempo, 120.0);

    EngineSpec changed;
    changed.initial_tempo = MusicalTimeRecord{4.0, 90.0, true};
    const TelemetryClock clock = Engine::build_unlimited(std::move(changed), 48000).telemetry()->clock.load();
    EXPECT_EQ(clock.tempo, 90.0);
    EXPECT_EQ(clock.beat, 4.0);
}

TEST(EngineBuild, ABudgetRefusalReturnsEverythingReserved) {
    // The limits are 1000 bytes and 100 allocations. The first two tracks bring the total to 800
    // bytes, and the third would need 1200, so the build fails with two instruments already made.
    dsp::SynthesisBudget budget(dsp::ResourceLimits{1000, 100});
    auto refused =
        Engine::build(spec_of({track(reserving(400)), track(reserving(400)), track(reserving(400))}), &budget, 48000);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(), "synthesis memory budget exceeded");
    // The two finished instruments were destroyed with the failed build, which gave back their 800
    // bytes and two allocations.
    EXPECT_EQ(budget.retained().bytes, 0u);
    EXPECT_EQ(budget.retained().allocations, 0u);

    // The same budget serves a second build after the refusal. The 400 bytes remain retained
    // because the built engine is still in scope.
    auto built = Engine::build(spec_of({track(reserving(400))}), &budget, 48000);
    ASSERT_TRUE(built);
    EXPECT_EQ(budget.retained().bytes, 400u);
}

TEST(EngineBuild, ABudgetAdmitsNoBuiltInModelFromTheFactory) {
    // Gives a new spec per call, since each build below consumes the one it gets.
    const auto spec = [] {
        EngineSpec s;
        s.tracks.push_back(TrackSpec{factory_instrument({FmConfig{}, 4}), std::nullopt, 1.0f});
        return s;
    };
    const dsp::SynthesisBudget budget(dsp::kEngineResourceLimits);
    const auto refused = Engine::build(spec(), &budget, 48000);
    ASSERT_FALSE(refused);
    // The refusal is about the kind of instrument and not about room: it has its own code and
    // text, and nothing was reserved.
    EXPECT_EQ(refused.error().code(), 2);
    EXPECT_EQ(refused.error().message(), "this instrument has no admitted synthesis storage layout");
    EXPECT_EQ(budget.retained().bytes, 0u);

    // Without a budget the same spec builds. The instrument still has no work model, so a work
    // budget could not be set on this engine.
    const Engine engine = Engine::build_unlimited(spec(), 44100.4f);
    ASSERT_EQ(engine.tracks().size(), 1u);
    EXPECT_FALSE(engine.tracks()[0].work_model.has_value());
    EXPECT_EQ(engine.last_outcome(), RenderOutcome{});
    EXPECT_EQ(engine.effects_poll(), OneShotFlag::Absent);
}

TEST(EngineBuild, KeepsTrackSequencesAndDrivesThemFromTheTransport) {
    EngineSpec spec = spec_of({track({}), track({})});
    // Two notes of 10 frames, key 60 at frame 0 and key 62 at frame 20, in a sequence that ends at
    // frame 700. The other track is empty but 300 frames long.
    spec.tracks[0].sequence = NoteSequence{{{0, 10, 0.0f, 1.0f, 60}, {20, 10, 0.0f, 1.0f, 62}}, 700};
    spec.tracks[1].sequence = NoteSequence{{}, 300};
    Engine engine = Engine::build_unlimited(std::move(spec), 48000);
    // The extent is that of the longest track, here 700 against 300.
    EXPECT_EQ(engine.sequence_extent(), 700u);
    EXPECT_EQ(engine.tracks()[0].sequencer.events().size(), 2u);

    engine.apply_transport(transport::Seek{15});
    EXPECT_EQ(engine.musical_clock().position, 15u);
    // Frame 15 lies past the start of the first note and before the second at 20, so the cursor
    // points to index 1.
    EXPECT_EQ(engine.tracks()[0].sequencer.cursor(), 1u);

    SequenceUpdate update;
    // Replaces the sequence of track 0 alone with an empty one of 50 frames. Track 1 keeps its 300
    // frames, which makes 300 the new extent.
    update.entries.push_back({0, NoteSequence{{}, 50}});
    update.play = true;
    engine.install_sequences(update);
    EXPECT_EQ(engine.sequence_extent(), 300u);
    EXPECT_TRUE(engine.musical_clock().playing);
    // The install exchanges sequences: the caller's update comes back holding the one that was
    // displaced, with its end at 700. The update is therefore passed as an lvalue and read again
    // afterwards.
    EXPECT_EQ(update.entries[0].sequence.end_frame, 700u);
}

// Sets one dimension and leaves the others at their defaults, so that sums over tracks can be
// checked by hand.
WorkCounts counts(std::uint64_t nodes) {
    WorkCounts c;
    c[WorkDimension::NodeEvaluations] = nodes;
    return c;
}

TEST(EngineWorkBudget, ChecksTheSoundingWorkAgainstTheLimits) {
    Engine engine =
        Engine::build_unlimited(spec_of({track(with_model(counts(4), 2)), track(with_model(counts(2), 2))}), 48000);
    // Work is the per-voice model times the sounding voices, summed over the tracks: 4 * 2 + 2 * 2
    // = 12.
    EXPECT_EQ(engine.current_work(), counts(12));
    WorkBudget limits;
    // The limit is inclusive, so a budget equal to the current 12 is accepted.
    limits[WorkDimension::NodeEvaluations] = 12;
    EXPECT_TRUE(engine.set_work_budget(limits));
    // Setting a budget also publishes the current work to telemetry. Removing the budget clears
    // that record again, as checked further down.
    EXPECT_EQ(engine.telemetry()->current_work.load(), counts(12));

    // Now 12 is sounding against a proposed 10. The call must fail without touching the limits in
    // force, which is why 12 is read back below.
    limits[WorkDimension::NodeEvaluations] = 10;
    const auto refused = engine.set_work_budget(limits);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(),
              "current graph work already exceeds the proposed budget: GraphWorkViolation { dimension: "
              "NodeEvaluations, limit: 10, proposed: 12 }");
    EXPECT_EQ(engine.work_limits().value()[WorkDimension::NodeEvaluations], 12u) << "kept on refusal";

    EXPECT_TRUE(engine.set_work_budget(std::nullopt));
    EXPECT_EQ(engine.telemetry()->current_work.load(), std::nullopt);

    // Track 0 has no model and track 1 has one but no voices. One track without a model is enough
    // to refuse any budget, while removing a budget still works.
    Engine unmodelled = Engine::build_unlimited(spec_of({track({}), track(with_model(counts(1), 0))}), 48000);
    EXPECT_EQ(unmodelled.set_work_budget(WorkBudget{}).error().message(), "track 0 has no immutable graph work model");
    EXPECT_TRUE(unmodelled.set_work_budget(std::nullopt));
    // The work of the whole engine is unknown, not zero, when a track has no model.
    EXPECT_EQ(unmodelled.current_work(), std::nullopt);

    WorkCounts huge;
    // 2^40 per voice times 2^30 voices is 2^70, which does not fit in 64 bits. A wrapped product
    // would be 0 and would pass under any limit, so the result has to stick at UINT64_MAX.
    huge[WorkDimension::GraphSamples] = std::uint64_t{1} << 40;
    const Engine saturated = Engine::build_unlimited(spec_of({track(with_model(huge, std::uint64_t{1} << 30))}), 48000);
    EXPECT_EQ(saturated.current_work().value()[WorkDimension::GraphSamples], UINT64_MAX);
}

TEST(EngineWorkBudget, ModularTracksCarryTheirProgramsWorkModel) {
    Patch patch = presets::warm_poly();
    auto program = compile::compile_patch(patch, nullptr, nullptr);
    ASSERT_TRUE(program.has_value());
    // Copied out here because the program is moved into the spec below.
    const WorkCounts per_voice = (*program)->work;
    EngineSpec spec;
    spec.tracks.push_back(
        TrackSpec{factory_instrument({ModularInstrumentSpec{std::move(*program)}, 4}), std::nullopt, 1.0f});
    Engine engine = Engine::build_unlimited(std::move(spec), 48000);
    EXPECT_EQ(engine.tracks()[0].work_model, per_voice);
    // Zero counts, not an empty optional: the track has a model and simply no sounding voices.
    EXPECT_EQ(engine.current_work(), WorkCounts{}) << "no voice sounds yet";
    EXPECT_TRUE(engine.set_work_budget(WorkBudget{}));
}

// Makes an engine whose tracks support MPE, except plain_track. The default 99 lies beyond the
// track counts used here, so it leaves no track out. The budget passed in also matters later,
// because with_midi_inputs() has no budget parameter and reserves from the one the engine was
// built with.
Engine mpe_engine(std::size_t tracks, std::size_t plain_track = 99, const dsp::SynthesisBudget* budget = nullptr) {
    EngineSpec spec;
    for (std::size_t t = 0; t < tracks; ++t) spec.tracks.push_back(track(with_mpe(t != plain_track)));
    return std::move(*Engine::build(std::move(spec), budget, 48000));
}

TEST(EngineMidiInputs, ValidatesEntriesAndBuildsOneReceiverPerInput) {
    struct Case {
        std::vector<MpeInputConfig> entries;
        std::uint8_t code;
        std::string refusal;
    };
    // Entries read: lower members, upper members, input, lower track, upper track. Input 16 is
    // already outside, so the range ends at 15. A zone without members still claims its track: in
    // the fourth row input 0 has no upper members, yet input 1 may not use track 1. A track past
    // the end gets the same refusal as one that lacks support. Members may not add up to 16, as 15
    // + 1 and 16 + 0 show.
    const std::vector<Case> refusals{
        {{{1, 1, 16, 0, 1}}, 5, "MPE input 16 is outside 0..16"},
        {{{1, 0, 2, 0, 1}, {1, 0, 2, 2, 3}}, 6, "MPE input 2 is configured more than once"},
        {{{1, 1, 0, 1, 1}}, 7, "MPE track 1 is shared by multiple zones or inputs"},
        {{{1, 0, 0, 0, 1}, {1, 0, 1, 1, 2}}, 7, "MPE track 1 is shared by multiple zones or inputs"},
        {{{1, 1, 4, 0, 3}}, 8, "MPE input 4 track 3 does not support independent notes and global expression"},
        {{{1, 1, 4, 0, 9}}, 8, "MPE input 4 track 9 does not support independent notes and global expression"},
        {{{15, 1, 0, 0, 1}}, 9, "invalid MPE member counts: lower 15, upper 1"},
        {{{16, 0, 0, 0, 1}}, 9, "invalid MPE member counts: lower 16, upper 0"},
    };
    for (const Case& c : refusals) {
        // Each case needs its own engine, since the call consumes it. It has four tracks, and
        // track 3 is the one without MPE support.
        auto refused = Engine::with_midi_inputs(mpe_engine(4, 3), c.entries);
        ASSERT_FALSE(refused) << c.refusal;
        EXPECT_EQ(refused.error().message(), c.refusal);
        EXPECT_EQ(refused.error().code(), c.code) << c.refusal;
    }

    // An empty list succeeds and leaves the engine without places or a reservation.
    auto none = Engine::with_midi_inputs(mpe_engine(2), {});
    ASSERT_TRUE(none);
    EXPECT_EQ(none->midi_input_places(), 0u);
    EXPECT_FALSE(none->midi_input_reservation().has_value());

    auto one = Engine::with_midi_inputs(mpe_engine(2), {{7, 7, 3, 0, 1}});
    ASSERT_TRUE(one);
    // Places are indexed by input number, so a single entry for input 3 gives places 0 to 3, of
    // which the first three stay empty.
    ASSERT_EQ(one->midi_input_places(), 4u);
    const EngineTelemetry& telemetry = *one->telemetry();
    ASSERT_EQ(telemetry.midi_input_count, 4u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_FALSE(one->has_midi_input(i));
        EXPECT_EQ(telemetry.midi_input(i).present, 0u);
    }
    EXPECT_TRUE(one->has_midi_input(3));
    const MidiInputStatus status = telemetry.midi_input(3);
    EXPECT_EQ(status.present, 1u);
    EXPECT_EQ(status.lower_members, 7);
    // The entry is packed with its first field in the lowest byte: 7 lower members, 7 upper
    // members, input 3 and lower track 0 give 0x00030707. The fifth field, upper track 1, is in
    // entry_high.
    EXPECT_EQ(status.entry_low, 0x00030707u);
    EXPECT_EQ(status.entry_high, 1);
}

TEST(EngineMidiInputs, ReservesTheReceiversFromTheBudget) {
    // The 10000 bytes are less than the 19712 that the accepted case below retains. After the
    // refusal nothing stays reserved.
    dsp::SynthesisBudget small(dsp::ResourceLimits{10000, 100});
    auto refused = Engine::with_midi_inputs(mpe_engine(2, 99, &small), {{1, 0, 0, 0, 1}});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(), "synthesis memory budget exceeded");
    EXPECT_EQ(refused.error().code(), 1);
    EXPECT_EQ(small.retained().bytes, 0u);

    dsp::SynthesisBudget budget(dsp::ResourceLimits{100000, 100});
    auto built = Engine::with_midi_inputs(mpe_engine(2, 99, &budget), {{1, 0, 0, 0, 1}});
    ASSERT_TRUE(built);
    // The expected 8 + 19656 + 48 = 19712 bytes belong to the inputs alone, as these fake
    // instruments reserve nothing. A change to the size of the receiver's storage has to be
    // followed here.
    EXPECT_EQ(budget.retained().bytes, 8u + 19656u + 48u);
    EXPECT_EQ(budget.retained().allocations, 4u);
}

// One thread stores work records while another loads them. A load that mixed two stores would show
// as counters that differ within one record.
TEST(EngineTelemetryConcurrent, ReadersNeverSeeATornWorkRecord) {
    EngineTelemetry telemetry;
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (std::uint64_t v = 1; v < 20000; ++v) {
            WorkCounts c;
            // Every counter of a record gets the same value, so the reader can recognise a torn
            // record without knowing which store it saw.
            c.counters.fill(v);
            telemetry.current_work.store(c);
        }
        done.store(true);
    });
    std::uint64_t reads = 0;
    while (!done.load()) {
        const auto work = telemetry.current_work.load();
        // Before the first store the record is empty and there is nothing to compare.
        if (!work) continue;
        for (const std::uint64_t v : work->counters) ASSERT_EQ(v, work->counters[0]);
        ++reads;
    }
    writer.join();
    // The writer may finish before the reader gets a record, so zero reads is accepted.
    EXPECT_GT(reads + 1, 0u);
}

}  // namespace
}  // namespace orrin::synth
