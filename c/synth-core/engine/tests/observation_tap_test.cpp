/*
 * Drives an observation tap by hand against engines whose tracks hold fake instruments, and checks
 * the records its client receives. A test selects a node to watch through the client, calls
 * serve() with chosen stream positions and reads the answers with next(). What comes out depends
 * on state kept between calls: the selection, the highest position so far and the next due frame.
 * The positions within a test therefore build on one another, and changing or reordering one
 * shifts what the later calls should give.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <variant>

#include "fake_instrument.hpp"
#include "orrin/synth/observation/tap.hpp"
#include "orrin/testing/allocation_guard.hpp"

namespace orrin::synth {
namespace {

using testing::FakeInstrument;
using ObservationKind = ObservationError::Kind;

// Each track gets its own FakeInstrument, which is what makes the downcast in instrument() valid.
Engine engine_with(std::size_t tracks, float rate) {
    EngineSpec spec;
    for (std::size_t i = 0; i < tracks; ++i) {
        TrackSpec track;
        track.instrument = [](const dsp::SynthesisBudget*,
                              float) -> Result<std::unique_ptr<Instrument>, InstrumentBuildError> {
            return std::make_unique<FakeInstrument>();
        };
        spec.tracks.push_back(std::move(track));
    }
    return Engine::build_unlimited(std::move(spec), rate);
}

// The cast is unchecked: the engine must come from engine_with(), and track must be below the
// count given there.
FakeInstrument& instrument(Engine& engine, std::size_t track) {
    return static_cast<FakeInstrument&>(*engine.tracks()[track].instrument);
}

// Two calls with the same arguments give equal selections, so a test can compare a record with a
// fresh watch(). The generation has to match the track's current one for the probe to be answered;
// the default 0 fits a newly built engine.
ObservationSelection watch(std::uint8_t track, std::uint64_t generation = 0) {
    ObservationSelection s;
    s.kind = 0;
    s.track = track;
    s.generation = generation;
    s.identity = 77;
    s.probe.rows[0].kind = ProbeRow::Kind::NodeOutput;
    s.probe.rows[0].node = NodeId{4};
    s.probe.rows[0].port = 1;
    return s;
}

// The record's content as its error, or none for a probe answer.
std::optional<ObservationError> error_of(const ObservationRecord& r) {
    // Returns a copy, so the result stays usable when the record was a temporary, as in
    // error_of(*client.next()).
    if (const auto* e = std::get_if<ObservationError>(&r.content)) return *e;
    return std::nullopt;
}

TEST(ObservationTap, CreationChecksPolicyThenRate) {
    struct Case {
        std::uint32_t rate;
        std::uint64_t packets;
        std::uint64_t interval;
        std::optional<ObservationKind> refusal;
        std::uint64_t frames;
    };
    // The interval is in microseconds and its length in frames is rounded up: 1000 us at 44100 Hz
    // is 44.1 frames and gives 45. The refused rows sit just past the limits, such as 65 packets
    // against the accepted 64. The row with rate 0 and 0 packets breaks both rules and expects
    // InvalidPolicy, which pins the order of the two checks.
    const Case cases[] = {
        {48000, 64, 1000, std::nullopt, 48},
        {44100, 1, 1000, std::nullopt, 45},
        {8000, 4, 1'000'000, std::nullopt, 8000},
        {48000, 65, 1000, ObservationKind::InvalidPolicy, 0},
        {48000, 0, 1000, ObservationKind::InvalidPolicy, 0},
        {48000, 4, 0, ObservationKind::InvalidPolicy, 0},
        {48000, 4, 1'000'001, ObservationKind::InvalidPolicy, 0},
        {0, 0, 1000, ObservationKind::InvalidPolicy, 0},
        {7999, 4, 1000, ObservationKind::InvalidRate, 0},
        {384001, 4, 1000, ObservationKind::InvalidRate, 0},
    };
    for (const Case& c : cases) {
        auto tap = ObservationTap::create(c.rate, 512, c.packets, c.interval);
        if (c.refusal) {
            ASSERT_FALSE(tap.has_value()) << c.rate << " " << c.packets << " " << c.interval;
            EXPECT_EQ(tap.error().kind(), *c.refusal);
            continue;
        }
        ASSERT_TRUE(tap.has_value()) << tap.error().message();
        const ObservationTap& t = tap->first;
        EXPECT_EQ(t.frames_per_interval(), c.frames);
        EXPECT_EQ(t.highest_position(), 512u);
        // The first due frame is the starting position itself, yet due() is false on a fresh tap
        // that has no selection.
        EXPECT_EQ(t.due_frame(), 512u);
        EXPECT_FALSE(t.due());
        EXPECT_EQ(t.selection_state(), ObservationTap::kNoSelection);
    }
    EXPECT_EQ(ObservationTap::create(7999, 0, 4, 1000).error().message(), "observation sample rate must be 8..=384kHz");
}

TEST(ObservationTap, PublishesProbesOncePerIntervalAndOnlyForNewAudio) {
    Engine engine = engine_with(2, 48000.0f);
    auto [tap, client] = *ObservationTap::create(48000, 0, 8, 1000);
    tap.serve(engine, 64, std::nullopt);  // nothing selected yet
    EXPECT_FALSE(client.next().has_value());

    client.select(watch(1));
    tap.serve(engine, 128, std::nullopt);
    auto first = client.next();
    ASSERT_TRUE(first.has_value());
    ASSERT_FALSE(error_of(*first).has_value()) << error_of(*first)->message();
    EXPECT_EQ(std::get<ProbeObservation>(first->content).activation, 1u);
    EXPECT_EQ(first->selection, watch(1));
    EXPECT_EQ(first->generation, std::optional<std::uint64_t>{0});
    // serve() is given the position just after the block, 128, while the record names the last
    // frame the block contains, 127.
    EXPECT_EQ(first->position, 127u);
    EXPECT_EQ(first->sample_rate, 48000u);
    EXPECT_EQ(instrument(engine, 1).last_probe, watch(1).probe);
    EXPECT_EQ(client.channel->selection_sequence.load(), 1u);

    tap.serve(engine, 128, std::nullopt);  // same position: nothing new
    tap.serve(engine, 170, std::nullopt);  // before the due frame 176
    EXPECT_FALSE(client.next().has_value());
    // Reaching the due frame exactly is enough: 128 plus the 48 frames of 1000 us at 48 kHz is
    // 176. The following one is then 224.
    tap.serve(engine, 176, std::nullopt);
    EXPECT_TRUE(client.next().has_value());
    EXPECT_EQ(client.channel->published.load(), 2u);

    // The track was replaced since the selection was made.
    engine.track(1).generation = 5;
    // 300 is past the due frame, so a record is published, but the selection still asks for
    // generation 0. The record carries the track's current generation, not the selected one.
    tap.serve(engine, 300, std::nullopt);
    const auto changed = client.next();
    ASSERT_TRUE(changed.has_value());
    EXPECT_EQ(error_of(*changed)->message(), "audio graph changed to generation 5");
    EXPECT_EQ(changed->generation, std::optional<std::uint64_t>{5});

    // An incomplete block reports its status at once and leaves the next
    // observation due immediately.
    const auto unsafe = ObservationError::of(ObservationKind::SourceUnavailable);
    tap.serve(engine, 310, unsafe);
    EXPECT_EQ(error_of(*client.next()), unsafe);
    // The regular due frame after 300 would have been 348. The status record did not wait for it,
    // and it pulled the due frame back to its own position instead of adding an interval.
    EXPECT_EQ(tap.due_frame(), 310u);
}

// After the record at 2000 the next one is due at 2048. Position 1500 is the step back; 2001 and
// 2002 move past 2000 again but still yield the clock error, and do so before 2048. The fault
// therefore stays with the tap once it has been seen.
TEST(ObservationTap, BackwardsClockIsReportedByEveryLaterRecord) {
    Engine engine = engine_with(1, 48000.0f);
    auto [tap, client] = *ObservationTap::create(48000, 1000, 8, 1000);
    client.select(watch(0));
    tap.serve(engine, 2000, std::nullopt);
    ASSERT_TRUE(client.next().has_value());
    // Then far before the next due frame.
    for (const std::uint64_t position : {1500u, 2001u, 2002u}) {
        tap.serve(engine, position, std::nullopt);
        const auto r = client.next();
        ASSERT_TRUE(r.has_value()) << position;
        EXPECT_EQ(error_of(*r)->message(), "observation source clock moved backwards");
    }
    // The step back to 1500 does not lower this value; it is the maximum of all positions served.
    EXPECT_EQ(tap.highest_position(), 2002u);
}

TEST(ObservationTap, RefusalsOfTheTrackAndTheEngine) {
    // A track index past the engine, an instrument refusal and a rate other
    // than the tap's.
    Engine engine = engine_with(1, 48000.0f);
    instrument(engine, 0).probe_refusal = ProbeError::of(ProbeError::Kind::AwaitingRender);
    auto [tap, client] = *ObservationTap::create(48000, 0, 4, 1000);
    client.select(watch(3));
    tap.serve(engine, 64, std::nullopt);
    const auto missing = client.next();
    EXPECT_EQ(error_of(*missing), ObservationError::of(ObservationKind::TrackUnavailable));
    // There is no track 3 to read a generation from, so the record leaves it empty.
    EXPECT_EQ(missing->generation, std::nullopt);

    client.select(watch(0));
    tap.serve(engine, 128, std::nullopt);
    EXPECT_EQ(error_of(*client.next()), ObservationError::probe(ProbeError::of(ProbeError::Kind::AwaitingRender)));

    Engine other = engine_with(1, 44100.0f);
    // Despite the name, tap44 is created for 48000 Hz and the engine is the one running at 44100.
    // The error names the tap's rate first and the engine's second.
    auto [tap44, client44] = *ObservationTap::create(48000, 0, 4, 1000);
    client44.select(watch(0));
    tap44.serve(other, 64, std::nullopt);
    EXPECT_EQ(error_of(*client44.next()), ObservationError::sample_rate_mismatch(48000, 44100));
}

TEST(ObservationTap, ClosedChannelStopsServingAndServingAllocatesNothing) {
    Engine engine = engine_with(1, 48000.0f);
    // One microsecond is 0.048 frames at 48 kHz and rounds up to 1, so each 64-frame block is due
    // and the two-record ring soon overflows.
    auto [tap, client] = *ObservationTap::create(48000, 0, 2, 1);
    client.select(watch(0));
    {
        orrin::testing::AllocationGuard guard;
        for (std::uint64_t block = 1; block <= 1000; ++block) {
            tap.serve(engine, block * 64, std::nullopt);
            if (block % 3 == 0)
                tap.serve(engine, block * 64 + 1, ObservationError::of(ObservationKind::SourceUnavailable));
        }
    }
    // The ring holds two records; the rest were dropped uncounted.
    EXPECT_EQ(tap.published(), 2u);
    client.close();
    while (client.next()) {
    }
    // The last block ended at 64000, so this position is both new and long past due. The missing
    // record is thus the effect of the closed channel, not of timing.
    tap.serve(engine, 1'000'000, std::nullopt);
    EXPECT_EQ(tap.selection_state(), ObservationTap::kNoSelection);
    EXPECT_FALSE(client.next().has_value());
}

}  // namespace
}  // namespace orrin::synth
