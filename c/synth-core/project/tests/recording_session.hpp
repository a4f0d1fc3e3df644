// A recording output on a saved scene for session tests: the live blocks it
// played, then its take and binding saved as a performance project.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "orrin/synth/output/prepare_engine.hpp"
#include "orrin/synth/output/prepared_output.hpp"
#include "orrin/synth/project/document/project.hpp"
#include "orrin/synth/recording/instrument_replacement.hpp"

namespace orrin::synth::replay_test {

// A test calls open once, then play for each block, then save, which closes the output. A failed
// ASSERT returns from the method it stands in and not from the calling test, so members filled
// later in open can still be empty.
struct RecordingSession {
    static constexpr std::size_t kBlock = 512;

    std::optional<PreparedOutput> output;
    std::optional<ReplacementPublisher> publisher;
    std::optional<RecorderConsumer> consumer;
    std::optional<AttachedRecordingWriter> attached;
    std::vector<float> played;

    void open(const SavedScene& scene, const SceneInstrumentFactory& factory, const EffectGraphs* graphs) {
        OutputRequest request;
        request.output_effects = graphs != nullptr;
        request.config.track_replacements = true;
        request.config.command_recording = 256;
        request.config.structural_recording = StructuralRecordingConfig{16, 1 << 22, 16};
        auto engine = prepare_output_engine(request.config, scene, std::nullopt, 48000.0f, factory, graphs);
        ASSERT_TRUE(engine) << engine.error().message();
        // The handle has to be taken here, because the next step moves the engine into the
        // prepared output. stream() dereferences the publisher, so it needs an engine that gave
        // one.
        if (auto handle = engine->replacement_publisher()) publisher.emplace(std::move(*handle));
        auto prepared = PreparedOutput::create(std::move(*engine), request, 48000.0f, 48000);
        ASSERT_TRUE(prepared) << prepared.error().message();
        output.emplace(std::move(*prepared));
        // Both recording ends move out of the output, so they outlive it and save can still read
        // them after the output is closed.
        consumer.emplace(std::move(*output->command_recording));
        attached.emplace(std::move(*output->structural_recording));
    }

    void play(std::vector<EngineCommand> live) {
        // The commands are queued before the render call, so they are already waiting when this
        // block starts.
        for (const EngineCommand& c : live) ASSERT_TRUE(output->commands->push_one(c));
        std::vector<float> left(kBlock), right(kBlock);
        ASSERT_TRUE(output->renderer.render_slices(left, right).complete);
        // The left channel alone is kept, so played grows by 512 samples a call.
        played.insert(played.end(), left.begin(), left.end());
    }

    const ReplacementStream& stream() const { return publisher->stream.get(); }

    // Closes the output and saves what it recorded: `entries` replacements.
    void save(const SavedScene& scene, std::size_t entries, std::optional<PerformanceProject>& project,
              const EffectGraphs* graphs = nullptr) {
        // The output is destroyed before anything is drained, so the take and the binding are
        // finished from a closed session.
        output.reset();
        std::vector<RecordedCommand> commands;
        consumer->drain(commands);
        auto take = Recorder::finish(*consumer, std::move(commands));
        ASSERT_TRUE(take) << message(take.error());
        // The comparison is exact: a further gap flag beside the replacement one would fail here
        // too.
        EXPECT_EQ(take->metadata().gap_flags, kGapReplacement);
        std::vector<ReplacementRecord> records;
        ReplacementRecord record;
        while (attached->queue->records.pop_one(record)) records.push_back(record);
        auto binding = ReplacementRecording::finish(*attached->queue, records, *attached->writer);
        ASSERT_TRUE(binding) << message(binding.error());
        EXPECT_EQ(binding->entries.size(), entries);
        auto created = PerformanceProject::create(scene, std::move(*take), std::move(*binding), graphs);
        ASSERT_TRUE(created) << created.error().message();
        project.emplace(std::move(*created));
    }
};

}  // namespace orrin::synth::replay_test
