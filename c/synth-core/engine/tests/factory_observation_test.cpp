// Observing a factory-built modular track: the tap's records are the
// instrument's own probe answers, and a rebuilt track is reported as such.
#include <gtest/gtest.h>

#include <cmath>
#include <variant>

#include "factory_tracks.hpp"
#include "orrin/synth/observation/tap.hpp"
#include "orrin/synth/replacement/preparation.hpp"

namespace orrin::synth {
namespace {

using namespace factory_tracks;

// Selects three probe rows on track 0 at generation 0, the generation a newly built engine
// reports. The selection is fixed to that generation, so it goes stale once the track is rebuilt.
ObservationSelection watch_filter() {
    ObservationSelection s;
    s.kind = 0;
    s.track = 0;
    s.generation = 0;
    s.identity = 5;
    // warm_poly: the filter (node 4), the envelope (node 5) and the cutoff.
    s.probe.rows[0].kind = ProbeRow::Kind::NodeOutput;
    s.probe.rows[0].node = NodeId{4};
    s.probe.rows[1].kind = ProbeRow::Kind::NodeOutput;
    s.probe.rows[1].node = NodeId{5};
    s.probe.rows[2].kind = ProbeRow::Kind::Parameter;
    s.probe.rows[2].parameter = ParameterKey{NodeId{4}, ParameterId(ParameterCode::Cutoff)};
    return s;
}

TEST(FactoryObservation, RecordsAreTheInstrumentsProbeUntilTheTrackIsRebuilt) {
    Engine engine = engine_of({warm_poly()}, 2);
    ReplacementPublisher publisher = std::move(*engine.replacement_publisher());
    auto created = ObservationTap::create(48000, 0, 64, 1000);
    ASSERT_TRUE(created) << created.error().message();
    // These names refer into `created`, which must stay alive as long as the tap and client are
    // used.
    auto& [tap, client] = *created;
    const ObservationSelection selection = watch_filter();
    client.select(selection);

    // A second instrument driven alike, outside any engine.
    const std::unique_ptr<Instrument> twin = instrument_factory::build(warm_poly(), 48000.0f);
    // Key and velocity must match the engine's note, or the exact comparison below fails.
    twin->note_on(60, 0.0f, 0.8f);
    std::vector<float> l(256), r(256);

    std::uint64_t at = 0;
    Rendered out;
    std::size_t records = 0;
    for (int block = 0; block < 12; ++block) {
        // Command frames count from the start of the stream, so frame 0 falls in the first block
        // alone and the note starts once, as on the twin.
        render(engine, at, 256, {{note_on(0, 60), 0}}, out);
        // The twin advances by the same 256 frames before either side is probed, so both answers
        // describe the same moment.
        twin->render(l, r);
        tap.serve(engine, at, std::nullopt);
        ProbeObservation expected;
        ASSERT_TRUE(twin->probe_observation(selection.probe, expected));
        while (const auto record = client.next()) {
            const auto* seen = std::get_if<ProbeObservation>(&record->content);
            ASSERT_NE(seen, nullptr) << std::get<ObservationError>(record->content).message();
            // Two all-zero observations would also compare equal, so at least one row must be
            // nonzero.
            bool sounding = false;
            for (std::size_t row = 0; row < 3; ++row) {
                EXPECT_TRUE(std::isfinite(seen->rows[row].value)) << row;
                sounding = sounding || seen->rows[row].value != 0.0;
            }
            EXPECT_TRUE(sounding) << "block " << block;
            EXPECT_EQ(*seen, expected) << "block " << block;
            EXPECT_EQ(record->generation, std::optional<std::uint64_t>(0));
            ++records;
        }
    }
    // A block without a record skips the inner loop silently; this bound lets at most two of the
    // 12 blocks go unobserved if each yields one.
    EXPECT_GE(records, 10u);

    // A committed rebuild: the selection names a generation that is gone.
    const ReplacementStream& stream = publisher.stream.get();
    const InstrumentRequest rebuild[] = {{warm_poly(), 0}};
    auto group = replacement::to_group(
        stream, std::move(*replacement::prepare_rebuild(replacement::context_of(stream, 1), rebuild)));
    ASSERT_TRUE(group);
    publisher.producer.publish(std::move(*group));
    // Publishing only queues the group; rendering a block commits it and moves the track to
    // generation 1.
    render(engine, at, 256, {}, out);
    ASSERT_EQ(engine.tracks()[0].generation, 1u);
    tap.serve(engine, at, std::nullopt);
    // The loop above drained the client, so this record answers the latest serve.
    const auto next = client.next();
    ASSERT_TRUE(next);
    const auto* error = std::get_if<ObservationError>(&next->content);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->message(), "audio graph changed to generation 1");
    // The output accumulates over 13 blocks, 3328 frames, including the one that swapped
    // instruments.
    EXPECT_TRUE(all_finite(out.left));
}

}  // namespace
}  // namespace orrin::synth
