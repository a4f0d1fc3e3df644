/*
 * Opens a saved project as a render-ahead source and owns everything that keeps it running:
 * worker, cursor, control endpoint and observation tracker. open builds the parts, take_renderer
 * gives the device side away once, and the device then reads blocks the worker has rendered ahead.
 * Progress is read from the shared cursor, which tells apart what was rendered and what was
 * delivered. The functions at the end derive from the project which patch a track has in each
 * generation and what to observe first.
 */
#include "orrin/service/playback/replay/source_owner.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "orrin/base/assert.hpp"
#include "orrin/service/playback/engine/error.hpp"
#include "orrin/service/playback/replay/saved_source_token.hpp"

namespace orrin::service {

namespace {

// The device side: copies what the render-ahead worker rendered.
class BufferedRenderer final : public OutputRenderer {
public:
    explicit BufferedRenderer(synth::BufferedOutput output) noexcept : output_(std::move(output)) {}
    void render(std::span<float> left, std::span<float> right) noexcept override { output_.read_block(left, right); }

private:
    synth::BufferedOutput output_;
};

// Saturates instead of cutting off high bits, so a huge count stays huge rather than wrapping to a
// small one.
constexpr std::uint32_t clamp_u32(std::uint64_t value) noexcept {
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(value, std::numeric_limits<std::uint32_t>::max()));
}

// Gives nullopt for any other instrument. Callers store that nullopt as well, so list positions
// still match tracks and generations.
std::optional<synth::compile::CompiledPatchHandle> modular_program(const synth::SceneTrack& track) {
    const auto* modular = std::get_if<synth::ModularInstrumentSpec>(&track.instrument.settings);
    return modular != nullptr ? std::optional(modular->program) : std::nullopt;
}

}  // namespace

// Kept on the heap behind one pointer, so the addresses inside it stay the same when that pointer
// is moved into the owner.
struct ReplaySourceOwner::Parts {
    std::optional<SavedControlEndpoint> endpoint;
    std::uint64_t document = 0;
    std::optional<synth::BufferedOutput> device_side;
    std::shared_ptr<synth::SourceCursor> cursor;
    std::shared_ptr<const pcm::RenderAheadShared> render;
    std::optional<pcm::RenderAheadWorker> worker;
    // The tracker keeps a reference to the feed: both live here, feed first.
    std::unique_ptr<ClientObservationFeed> feed;
    std::optional<ObservationTracker> tracker;
    ReplaySource source;
    std::uint64_t project_value = 0;
};

ReplaySourceOwner::ReplaySourceOwner(std::unique_ptr<Parts> parts) noexcept : parts_(std::move(parts)) {}

// stop runs finish and then destroys the owner, which runs it again. The worker is gone by then,
// but join is called on the endpoint both times.
ReplaySourceOwner::~ReplaySourceOwner() {
    if (parts_) finish();
}

std::uint32_t block_duration_us(std::uint32_t sample_rate) noexcept {
    // A rate of 0, read before the source has set one, gives the largest value instead of a
    // division by zero. As an example, 480 frames at 48000 would give 10000 microseconds. The
    // clamp keeps the conversion to 32 bits defined.
    if (sample_rate == 0) return std::numeric_limits<std::uint32_t>::max();
    const double us = std::round(static_cast<double>(kReplayBlockFrames) / sample_rate * 1'000'000.0);
    return static_cast<std::uint32_t>(std::clamp(us, 0.0, 4294967295.0));
}

Result<std::unique_ptr<ReplaySourceOwner>, std::string> ReplaySourceOwner::open(
    const ReplayOpenRequest& request, std::uint32_t sample_rate, std::optional<synth::StreamIdentity> stream,
    std::uint64_t now_ns, const synth::ReplayServices& services) {
    check(request.project != nullptr, "replay request carries a project");
    if (stream) ORRIN_TRY(error_text(request.project->bound_to_stream(*stream)));

    auto parts = std::make_unique<Parts>();
    parts->project_value = request.project->take().metadata().end_frame;
    // Built once and kept, since publish_observation hands a copy to the tracker on every call.
    parts->source = replay_source_of(*request.project, stream.value_or(synth::kNoStream), parts->project_value);

    const bool bind = (request.flags & ReplayOpenRequest::kBindSavedControls) != 0;
    synth::ObservationRequest observe;
    observe.kind = synth::ObservationRequest::WithoutSelection;
    observe.packets = kReplayObservationPackets;
    observe.interval_us = kReplayObservationIntervalUs;
    const synth::RenderAheadConfig config{0, kReplayBlockFrames, kReplayAheadBlocks};
    // With saved controls bound, the output is opened without a stream and the stream goes to the
    // control endpoint below. Without them the output gets the stream directly.
    ORRIN_ASSIGN_OR_RETURN(
        auto output, error_text(synth::open_project_output(
                         *request.project, sample_rate, kReplayCommandSlots, config, observe, bind, services,
                         pcm::kRenderAheadStartLimit, bind ? synth::kNoStream : stream.value_or(synth::kNoStream))));

    if (output.controls) {
        parts->document = request.document;
        parts->endpoint.emplace(std::move(*output.controls), saved_source_token(request.project), request.document,
                                request.revision, stream.value_or(synth::kNoStream));
    }
    // The cursor has to be fetched before output.output is moved into device_side, and likewise
    // the render handle before the worker is moved.
    parts->cursor = output.output.shared_cursor();
    check(parts->cursor != nullptr, "observed source returns its reader");
    parts->device_side.emplace(std::move(output.output));
    parts->render = output.worker.shared_handle();
    parts->worker.emplace(std::move(output.worker));
    check(output.observation.has_value(), "replay output returns its observation client");
    parts->feed = std::make_unique<ClientObservationFeed>(std::move(*output.observation));
    parts->tracker.emplace(ObservationTracker::new_for_replay(
        *parts->feed, request.observation_id, now_ns, parts->source,
        request.observe ? initial_replay_selection(*request.project) : std::nullopt));

    auto owner = std::unique_ptr<ReplaySourceOwner>(new ReplaySourceOwner(std::move(parts)));
    owner->stream_ = stream.value_or(synth::kNoStream);
    return owner;
}

std::unique_ptr<OutputRenderer> ReplaySourceOwner::take_renderer() {
    check(parts_->device_side.has_value(), "replay renderer taken once");
    auto renderer = std::make_unique<BufferedRenderer>(std::move(*parts_->device_side));
    // Moving the value out leaves the optional engaged, so it is emptied here; otherwise the check
    // above would let a second call through with a moved-from output.
    parts_->device_side.reset();
    return renderer;
}

// Feeds the tracker the present position and figures first, then updates it, so that a publication
// in this call already carries them. The worker must not have been stopped.
bool ReplaySourceOwner::publish_observation(const std::optional<ReplaySelection>& selection, std::uint64_t now_ns) {
    check(parts_->worker.has_value(), "active replay worker");
    const synth::SourceCursor& cursor = *parts_->cursor;
    const std::uint32_t rate = cursor.status->sample_rate.load();
    // Delivered frames are capped at the end of the take. With an end of 1000 and 1050 frames
    // delivered, the position is 1000.
    const std::uint64_t position = std::min(cursor.delivered.load(), cursor.end);
    ObservationTracker& tracker = *parts_->tracker;
    tracker.set_clock(ObservationClock{position, rate});
    const bool at_end = cursor.status->at_end.load();
    const std::uint64_t missing = parts_->render->underrun_frames.load();
    ReplayInfo info{rate, at_end, position, parts_->project_value, missing};
    // Rendered frames run ahead of the delivered position, so the two are reported separately.
    info.source_frames = std::min(cursor.status->rendered_frames.load(), cursor.end);
    info.output_frames = position;
    info.total_frames = cursor.end;
    info.missing_output_frames = missing;
    info.source_complete = at_end;
    tracker.set_replay_info(info);
    return tracker.update_replay(selection, parts_->source, now_ns);
}

const SessionObservation& ReplaySourceOwner::observation() const noexcept { return parts_->tracker->published(); }

PlaybackSnapshot ReplaySourceOwner::status() const {
    check(parts_->worker.has_value(), "active replay worker");
    PlaybackSnapshot s = PlaybackSnapshot::stopped();
    s.status_text = kReplayingText;
    s.audio_running = true;
    s.performance_replay = true;
    s.replay_stream = stream_;
    if (auto& endpoint = parts_->endpoint) {
        s.saved_binding = std::pair{parts_->document, endpoint->revision()};
        const synth::ControlEndpoint& control = endpoint->control();
        // Reported as open only while the control is neither closed nor busy with a request and
        // the endpoint has none admitted.
        s.saved_controls_open = !control.closed() && !control.in_flight() && !endpoint->admitted();
    }
    const synth::SourceCursor& cursor = *parts_->cursor;
    s.sample_rate = cursor.status->sample_rate.load();
    const OutputStats stats = OutputStats::read(*parts_->render);
    s.output_stats = stats;
    s.engine_counts = {block_duration_us(s.sample_rate), stats.state, clamp_u32(stats.counters[5])};
    s.replay_position = std::min(cursor.delivered.load(), cursor.end);
    s.frames = s.replay_position;
    s.replay_value = parts_->project_value;
    return s;
}

// Finished means delivered, not merely rendered. With an end of 48000, everything rendered and
// 47000 frames delivered, the result is still false. The other source states come back as errors
// with their own text.
Result<bool, std::string> ReplaySourceOwner::is_finished() const {
    const synth::SourceCursor& cursor = *parts_->cursor;
    switch (cursor.status->state.load()) {
        case synth::SourceStatus::Running:
            check(parts_->worker.has_value(), "active replay worker");
            // The worker also ends (state 3) after the take's last block; only
            // an end short of the take is its failure.
            if (!cursor.status->at_end.load()) {
                if (parts_->render->state.load() >= pcm::RenderAheadState::Ended) {
                    return fail(std::string("Performance render worker failed"));
                }
                return false;
            }
            return cursor.delivered.load() >= cursor.end;
        case synth::SourceStatus::NeedsSlots:
            return fail(std::string("replay block needs more preallocated command slots"));
        case synth::SourceStatus::ReplacementRefused:
            return fail(std::string("a saved graph replacement was refused; project replay cannot continue"));
        case synth::SourceStatus::RenderFault:
            return fail(std::string("DSP rendering stopped after a committed frame and command prefix"));
        default: return fail(std::string("take metadata, frame order or execution order is invalid"));
    }
}

// The worker is stopped before the endpoint is joined, so it is no longer running when an open
// request is settled. After this, status and publish_observation fail their worker check.
void ReplaySourceOwner::finish() {
    if (parts_->worker) {
        parts_->worker->stop();
        parts_->worker.reset();
    }
    // A request the source did not answer is taken back and answered now.
    if (parts_->endpoint) parts_->endpoint->join();
}

// Accepts null. The owner is passed by value, so it is destroyed when this call is over.
void ReplaySourceOwner::stop(std::unique_ptr<ReplaySourceOwner> owner) {
    if (owner) owner->finish();
}

// The pointer refers into this owner's parts and must not be kept longer than the owner.
Result<SavedControlEndpoint*, std::string> ReplaySourceOwner::saved_controls() {
    if (!parts_->endpoint) return fail(std::string(kNoBoundEndpointText));
    return &*parts_->endpoint;
}

ReplaySource replay_source_of(const synth::PerformanceProject& project, synth::StreamIdentity stream,
                              std::uint64_t project_value) {
    const auto& tracks = project.scene().description.tracks;
    auto scene = std::make_shared<ReplaySource::PatchList>();
    for (const synth::SceneTrack& track : tracks) scene->push_back(modular_program(track));
    // One list per track of the saved scene, empty for a track that was never replaced.
    // ReplaySource::patch relies on the n-th push being generation n, so entries must be walked in
    // their stored order.
    auto replacements = std::make_shared<std::vector<ReplaySource::PatchList>>(tracks.size());
    if (const synth::ReplacementBinding* binding = project.replacements()) {
        for (const synth::ReplacementEntry& entry : binding->entries) {
            const synth::SavedScene* source_scene = entry.program ? entry.program->scene() : nullptr;
            if (source_scene == nullptr) continue;  // an effects replacement changes no track's patch
            const auto listed = entry.program->track_source().tracks();
            const auto& entries = source_scene->description.tracks;
            // listed[i] is the track that entry i of the replacement scene belongs to. With listed
            // = {3, 5}, entries[0] is appended to track 3 and entries[1] to track 5. Track numbers
            // outside the saved scene are skipped.
            for (std::size_t i = 0; i < listed.size() && i < entries.size(); ++i) {
                if (listed[i] < replacements->size()) (*replacements)[listed[i]].push_back(modular_program(entries[i]));
            }
        }
    }
    return ReplaySource{std::move(scene), std::move(replacements), stream, project_value};
}

// Looks at the first track only, and gives nullopt if it is not modular or nothing is connected to
// its patch's output.
std::optional<ObservationSelection> initial_replay_selection(const synth::PerformanceProject& project) {
    const auto& tracks = project.scene().description.tracks;
    if (tracks.empty()) return std::nullopt;
    const auto program = modular_program(tracks.front());
    if (!program) return std::nullopt;
    const synth::Patch& patch = (*program)->document;
    // What feeds each channel of the patch's output, in channel order.
    std::vector<synth::Cable> feeds;
    for (const synth::Cable& cable : patch.cables) {
        if (cable.to.node == patch.output) feeds.push_back(cable);
    }
    if (feeds.empty()) return std::nullopt;
    // A stable sort keeps cables into the same port in patch order. Ports 1, 0, 0 become the two
    // cables of port 0 in their old order, then port 1.
    std::ranges::stable_sort(feeds, {}, [](const synth::Cable& cable) { return cable.to.port; });
    ObservationSelection selection;
    selection.kind = 0;  // the newest voice
    selection.track = 0;
    // Feeds beyond kProbeRows are left out, and rows without a feed keep their defaults.
    for (std::size_t i = 0; i < feeds.size() && i < synth::kProbeRows; ++i) {
        auto& row = selection.probe.rows[i];
        row.kind = synth::ProbeRow::Kind::NodeOutput;
        row.node = feeds[i].from.node;
        row.port = feeds[i].from.port;
    }
    return selection;
}

}  // namespace orrin::service
