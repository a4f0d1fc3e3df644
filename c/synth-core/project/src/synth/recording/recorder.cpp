/*
 * Records engine commands, and optionally program replacements, with the frames they took effect
 * at, and turns the finished recording into a validated Take. RecorderHandle is the writing side:
 * record, advance and record_event push into bounded queues and note trouble as gap flags.
 * RecorderConsumer drains the commands at the other end. Recorder::finish needs the recording
 * closed and the command queue empty, and ReplacementRecording::finish asks the same of the
 * replacement queue. Counters are published with relaxed stores; the release store to closed in
 * the handle's destructor makes their last values visible to finish.
 */
#include "orrin/synth/recording/recorder.hpp"

#include <limits>
#include <variant>

#include "orrin/synth/recording/writer.hpp"

namespace orrin::synth {

namespace {

constexpr std::uint64_t kAllOnes = std::numeric_limits<std::uint64_t>::max();

std::atomic<std::uint64_t> identity_counter{1};

}  // namespace

// A failed exchange reloads current, so the loop retries with the newer value. Relaxed order is
// enough, since callers need distinct numbers and no other memory hangs on them. The first call
// returns 1, and stopping at all-ones keeps the counter from wrapping and repeating.
std::optional<std::uint64_t> next_recording_identity() noexcept {
    std::uint64_t current = identity_counter.load(std::memory_order_relaxed);
    while (current != kAllOnes) {
        if (identity_counter.compare_exchange_weak(current, current + 1, std::memory_order_relaxed)) return current;
    }
    return std::nullopt;
}

RecorderHandle::RecorderHandle(std::shared_ptr<RecorderShared> shared) noexcept
    : shared_(std::move(shared)), announced_end_(shared_->start_frame), last_frame_(shared_->start_frame) {}

// The moved-from handle is left with null pointers, which the destructor tests, so moving does not
// close the recording.
RecorderHandle::RecorderHandle(RecorderHandle&& other) noexcept
    : shared_(std::move(other.shared_)),
      queue_(std::move(other.queue_)),
      writer_(std::move(other.writer_)),
      replacement_sequence_(other.replacement_sequence_),
      replacement_pushed_(other.replacement_pushed_),
      replacement_seen_(other.replacement_seen_),
      next_sequence_(other.next_sequence_),
      pushed_(other.pushed_),
      announced_end_(other.announced_end_),
      last_frame_(other.last_frame_) {}

RecorderHandle::~RecorderHandle() {
    // The release stores follow the handle's last counter updates, so a reader that sees closed
    // with acquire also sees those.
    if (queue_) queue_->closed.store(true, std::memory_order_release);
    if (shared_) shared_->closed.store(true, std::memory_order_release);
}

void RecorderHandle::stop_accepting() noexcept {
    shared_->accepting.store(false, std::memory_order_relaxed);
    if (queue_) queue_->accepting.store(false, std::memory_order_relaxed);
}

// The sequence number is used up before the frame, acceptance and queue checks. A refused command
// thus leaves next_sequence ahead of pushed: after five calls with one such refusal they stand at
// 5 and 4.
bool RecorderHandle::record(std::uint64_t frame, const EngineCommand& command) noexcept {
    RecorderShared& s = *shared_;
    if (next_sequence_ == kAllOnes) {
        set_gap(kGapSequenceExhausted);
        return false;
    }
    const std::uint64_t sequence = next_sequence_++;
    s.next_sequence.store(next_sequence_, std::memory_order_relaxed);
    // Frames may repeat but not go back, nor fall inside a stretch already announced. With
    // announced_end_ 512 and last_frame_ 600, frame 600 passes and 590 does not.
    if (frame < last_frame_ || frame < announced_end_) {
        set_gap(kGapOrder);
        return false;
    }
    last_frame_ = frame;
    if (!s.accepting.load(std::memory_order_relaxed)) {
        set_gap(kGapNotAccepting);
        return false;
    }
    if (!s.commands.push_one(RecordedCommand{.command = command, .frame = frame, .sequence = sequence})) {
        set_gap(kGapQueueFull);
        return false;
    }
    s.pushed.store(++pushed_, std::memory_order_relaxed);
    return true;
}

// Announces the frames from start up to start + frames as finished. Stretches must join: with
// announced_end_ at 512, start 512 and 256 frames move it to 768. Start 500 with 256 frames flags
// an order gap yet still moves the end to 756.
void RecorderHandle::advance(std::uint64_t start, std::uint64_t frames) noexcept {
    std::uint64_t end = 0;
    if (__builtin_add_overflow(start, frames, &end)) {
        set_gap(kGapOrder);
        end = kAllOnes;
    }
    if (start != announced_end_ || end < last_frame_) set_gap(kGapOrder);
    if (end < announced_end_) {
        set_gap(kGapOrder);
        return;
    }
    announced_end_ = end;
    shared_->end_frame.store(end, std::memory_order_relaxed);
    replacement_seen_ = false;
}

void RecorderHandle::record_event(std::uint64_t start, const RecordedEvent& event) noexcept {
    if (const auto* applied = std::get_if<AppliedCommand>(&event)) {
        std::uint64_t frame = 0;
        if (__builtin_add_overflow(start, std::uint64_t{applied->offset}, &frame)) {
            set_gap(kGapOrder);
            frame = kAllOnes;
        }
        record(frame, applied->command);
    } else if (std::holds_alternative<ReplacementMarker>(event)) {
        // The full event for this stretch has been handled already, so the marker adds nothing.
        // advance clears replacement_seen_ for the next stretch.
        if (replacement_seen_) return;
        // A replacement the queue cannot name makes the replacement take unusable.
        set_gap(queue_ ? kGapReplacement | kGapBlockRefused : kGapReplacement);
    } else {
        record_replacement(start, std::get<ReplacementEvent>(event));
    }
}

void RecorderHandle::record_replacement(std::uint64_t start, const ReplacementEvent& event) noexcept {
    set_gap(kGapReplacement);
    replacement_seen_ = true;
    if (!queue_) return;
    if (start < last_frame_ || start < announced_end_) set_gap(kGapOrder);
    last_frame_ = start;
    // Snapshots carry their writer's identity.
    if (!event.present || event.recording != writer_->identity()) {
        set_gap(kGapBlockRefused);
        return;
    }
    if (replacement_sequence_ == kAllOnes) {
        set_gap(kGapSequenceExhausted);
        return;
    }
    // handed_out moves before the acceptance and queue checks, so a record lost to either leaves
    // it above pushed and ReplacementRecording::finish reports an incomplete take.
    const std::uint64_t sequence = replacement_sequence_++;
    queue_->handed_out.store(replacement_sequence_, std::memory_order_relaxed);
    if (!queue_->accepting.load(std::memory_order_relaxed)) {
        set_gap(kGapNotAccepting);
        return;
    }
    // command_index counts the command sequence numbers used so far. After commands 0, 1 and 2 it
    // is 3, placing the replacement between commands 2 and 3.
    const ReplacementRecord record{.recording = event.recording,
                                   .snapshot = event.snapshot,
                                   .frame = start,
                                   .sequence = sequence,
                                   .command_index = next_sequence_};
    if (!queue_->records.push_one(record)) {
        set_gap(kGapQueueFull);
        return;
    }
    queue_->pushed.store(++replacement_pushed_, std::memory_order_relaxed);
}

Result<std::shared_ptr<ReplacementQueue>, RecordingError> RecorderHandle::attach_queue(
    std::shared_ptr<RecordingWriter> writer, std::uint64_t capacity) {
    RecorderShared& s = *shared_;
    // A queue can join just once and before the first command, advance or gap; otherwise earlier
    // events would be missing from it.
    const bool fresh = !queue_ && next_sequence_ == 0 && announced_end_ == s.start_frame &&
                       s.gap_flags.load(std::memory_order_relaxed) == 0;
    if (!fresh) return fail(RecordingError::InvalidTake);
    if (writer->sample_rate() != s.sample_rate) return fail(RecordingError::SampleRateMismatch);
    if (capacity > Recorder::kMaxCapacity) return fail(RecordingError::InvalidCapacity);
    const auto identity = next_recording_identity();
    if (!identity) return fail(RecordingError::TooLarge);
    queue_ = std::make_shared<ReplacementQueue>(capacity == 0 ? Recorder::kDefaultCapacity : capacity, *identity);
    writer_ = std::move(writer);
    s.replacements = queue_;
    return queue_;
}

std::size_t RecorderConsumer::drain(std::vector<RecordedCommand>& into) {
    std::size_t n = 0;
    RecordedCommand command;
    while (shared->commands.pop_one(command)) {
        into.push_back(command);
        ++n;
    }
    return n;
}

Result<std::pair<RecorderHandle, RecorderConsumer>, RecordingError> Recorder::create(std::uint32_t sample_rate,
                                                                                     std::uint64_t start_frame,
                                                                                     std::uint64_t capacity) {
    if (capacity > kMaxCapacity) return fail(RecordingError::InvalidCapacity);
    if (sample_rate < 8000 || sample_rate > 384000) return fail(RecordingError::InvalidSampleRate);
    auto shared =
        std::make_shared<RecorderShared>(capacity == 0 ? kDefaultCapacity : capacity, start_frame, sample_rate);
    // Braces evaluate left to right, so the handle copies shared before the consumer moves it.
    return std::pair{RecorderHandle(shared), RecorderConsumer{std::move(shared)}};
}

Result<Take, RecordingError> Recorder::finish(const RecorderConsumer& consumer, std::vector<RecordedCommand> commands) {
    const RecorderShared& s = *consumer.shared;
    // The acquire load orders the handle's last counter stores before the reads below.
    if (!consumer.closed()) return fail(RecordingError::StillRecording);
    if (s.commands.size() != 0) return fail(RecordingError::UnreadCommands);
    const TakeMetadata metadata{
        .start_frame = s.start_frame,
        .end_frame = s.end_frame.load(std::memory_order_relaxed),
        .next_sequence = s.next_sequence.load(std::memory_order_relaxed),
        .command_count = s.pushed.load(std::memory_order_relaxed),
        .sample_rate = s.sample_rate,
        .gap_flags = s.gap_flags.load(std::memory_order_relaxed),
        .closed = true,
    };
    auto take = Take::validate(metadata, std::move(commands));
    // The stamp ties the take to its replacement queue by identity and count, two values the
    // ReplacementBinding also carries.
    if (take && s.replacements) {
        take->set_replacement_stamp(ReplacementStamp{.recording = s.replacements->identity,
                                                     .count = s.replacements->pushed.load(std::memory_order_relaxed)});
    }
    return take;
}

Result<ReplacementBinding, RecordingError> ReplacementRecording::finish(const ReplacementQueue& queue,
                                                                        std::span<const ReplacementRecord> records,
                                                                        const RecordingWriter& writer) {
    if (!queue.closed.load(std::memory_order_acquire)) return fail(RecordingError::StillRecording);
    if (queue.records.size() != 0) return fail(RecordingError::UnreadCommands);
    if (records.size() > kMaxRecords) return fail(RecordingError::TooLarge);
    const std::uint64_t pushed = queue.pushed.load(std::memory_order_relaxed);
    // The three counts have to agree: with handed_out 3 and pushed 2 one record was lost, and with
    // fewer records than pushed the caller did not pass them all.
    if (records.size() != pushed || pushed != queue.handed_out.load(std::memory_order_relaxed)) {
        return fail(RecordingError::IncompleteTake);
    }
    ReplacementBinding binding{.bound = true, .recording = queue.identity, .count = pushed, .entries = {}};
    binding.entries.reserve(records.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
        const ReplacementRecord& r = records[i];
        // Equal frames and equal command indexes are allowed, so several replacements can fall at
        // one point. Sequence numbers have to run 0, 1, 2 and on without a hole.
        const bool ordered =
            i == 0 || (r.frame >= records[i - 1].frame && r.command_index >= records[i - 1].command_index);
        const auto snapshot = writer.applied_snapshot(r.recording, r.snapshot);
        if (!ordered || r.sequence != i || !snapshot) return fail(RecordingError::InvalidTake);
        binding.entries.push_back(
            ReplacementEntry{.program = snapshot->content, .frame = r.frame, .command_index = r.command_index});
    }
    return binding;
}

}  // namespace orrin::synth
