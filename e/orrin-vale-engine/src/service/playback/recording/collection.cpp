/*
 * Gathers recorded commands and graph replacements from two rings into growing lists, then turns
 * them into a performance project. collect is meant to be called repeatedly so that the rings do
 * not fill up, and the first storage failure is kept in error_, which later makes the conversion
 * fail. recording_to_project consumes the collection and does a last collect itself.
 */
#include "orrin/service/playback/recording/collection.hpp"

#include <array>
#include <new>

#include "orrin/synth/recording/error.hpp"

namespace orrin::service {

namespace {

// Appends `batch` unless the limit or the allocator refuses; the error names the list.
template <class T>
void keep(std::vector<T>& list, std::span<const T> batch, std::optional<std::string>& error, std::string_view full) {
    // After the first error every later batch is discarded, for both lists, since they share one
    // error. A batch that would pass the limit is refused whole.
    if (error) return;
    if (list.size() + batch.size() > kRecordingLimit) {
        error = std::string(full);
        return;
    }
    try {
        list.insert(list.end(), batch.begin(), batch.end());
    } catch (const std::bad_alloc&) {
        error = std::string(full);
    }
}

// Pops until the ring is empty or the passes are used up, which bounds the time of one call even
// while the producer keeps writing. It goes on popping after an error, so the ring still empties.
// per_pass must not exceed the 256 places of the buffer.
template <class T>
void drain(sync::SpscRing<T>& ring, std::vector<T>& list, std::size_t passes, std::array<T, 256>& buffer,
           std::size_t per_pass, std::optional<std::string>& error, std::string_view full) {
    for (std::size_t pass = 0; pass < passes; ++pass) {
        const std::uint64_t popped = ring.pop(buffer.data(), per_pass);
        if (popped == 0) return;
        keep(list, std::span<const T>(buffer.data(), popped), error, full);
    }
}

}  // namespace

RecordingCollection::RecordingCollection(synth::SavedScene scene, synth::RecorderConsumer commands,
                                         std::optional<synth::AttachedRecordingWriter> graph_changes,
                                         const synth::EffectGraphs* graphs)
    : scene_(std::move(scene)),
      recorder_(std::move(commands)),
      graph_recorder_(std::move(graph_changes)),
      graphs_(graphs) {}

void RecordingCollection::collect() {
    std::array<synth::RecordedCommand, 256> commands;
    // One call moves at most 64 * 256 = 16384 commands, and below at most 256 * 64 = 16384 graph
    // records.
    drain(recorder_.shared->commands, commands_, 64, commands, 256, error_, kCommandStorageFull);
    if (!graph_recorder_) return;
    std::array<synth::ReplacementRecord, 256> records;
    drain(graph_recorder_->queue->records, graph_changes_, 256, records, 64, error_, kGraphStorageFull);
}

RecordingStatus RecordingCollection::recording_status() const {
    const synth::RecorderShared& shared = *recorder_.shared;
    return RecordingStatus{error_, shared.end_frame.load(std::memory_order_acquire),
                           shared.next_sequence.load(std::memory_order_acquire), graph_changes_.size(),
                           recorder_.gap_flags() & ~std::uint32_t{4}};
}

Result<synth::PerformanceProject, std::string> recording_to_project(RecordingCollection collection) {
    // Clears the accepting flag on every way out, including the early returns of the macros. It
    // refers to the parameter, whose recorder_ is not moved from as a whole.
    struct Release {
        RecordingCollection& c;
        ~Release() { c.recorder_.shared->accepting.store(false, std::memory_order_release); }
    } release{collection};
    collection.collect();
    if (collection.error_) return fail(*collection.error_);
    ORRIN_ASSIGN_OR_RETURN_WITH(synth::Take take,
                                synth::Recorder::finish(collection.recorder_, std::move(collection.commands_)),
                                synth::message);
    std::optional<synth::ReplacementBinding> binding;
    // A recording that changed no graph has nothing to bind.
    if (collection.graph_recorder_ && collection.graph_recorder_->queue->pushed.load(std::memory_order_acquire) != 0) {
        ORRIN_ASSIGN_OR_RETURN_WITH(
            binding,
            synth::ReplacementRecording::finish(*collection.graph_recorder_->queue, collection.graph_changes_,
                                                *collection.graph_recorder_->writer),
            synth::message);
    }
    auto project = synth::PerformanceProject::create(std::move(collection.scene_), std::move(take), std::move(binding),
                                                     collection.graphs_);
    if (!project) return fail(project.error().message());
    return std::move(*project);
}

}  // namespace orrin::service
