// What the audio side records during a performance, drained on the worker
// into two bounded lists and finished into a performance project.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "orrin/base/error.hpp"
#include "orrin/service/playback/session/session.hpp"
#include "orrin/synth/output/engine.hpp"
#include "orrin/synth/project/document/project.hpp"
#include "orrin/synth/recording/recorder.hpp"

namespace orrin::service {

inline constexpr std::uint64_t kRecordingLimit = 1'000'000;
inline constexpr std::string_view kCommandStorageFull = "Recording command storage limit reached";
inline constexpr std::string_view kGraphStorageFull = "Recording graph storage limit reached";

class RecordingCollection {
public:
    RecordingCollection(synth::SavedScene scene, synth::RecorderConsumer commands,
                        std::optional<synth::AttachedRecordingWriter> graph_changes,
                        const synth::EffectGraphs* graphs = nullptr);

    // Moves at most 64 × 256 commands and 256 × 64 graph changes; past a
    // storage limit the error is set and what is drained is dropped.
    void collect();
    RecordingStatus recording_status() const;

    const std::optional<std::string>& error() const noexcept { return error_; }
    std::size_t command_count() const noexcept { return commands_.size(); }
    std::size_t graph_change_count() const noexcept { return graph_changes_.size(); }

    // Only for tests of the storage limits: pretend `count` commands are held.
    void set_command_count_for_testing(std::size_t count) { commands_.resize(count); }

private:
    friend Result<synth::PerformanceProject, std::string> recording_to_project(RecordingCollection collection);

    synth::SavedScene scene_;
    std::vector<synth::RecordedCommand> commands_;
    std::vector<synth::ReplacementRecord> graph_changes_;
    std::optional<std::string> error_;
    synth::RecorderConsumer recorder_;
    std::optional<synth::AttachedRecordingWriter> graph_recorder_;
    const synth::EffectGraphs* graphs_;
};

// Collects once more, then finishes the take and the graph changes into a
// project; the recorder stops accepting whatever the outcome.
Result<synth::PerformanceProject, std::string> recording_to_project(RecordingCollection collection);

}  // namespace orrin::service
