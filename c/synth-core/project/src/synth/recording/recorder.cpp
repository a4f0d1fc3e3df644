#include "orrin/synth/recording/recorder.hpp"

#include <limits>

namespace orrin::synth {

namespace {

constexpr std::uint64_t kAllOnes = std::numeric_limits<std::uint64_t>::max();

std::atomic<std::uint64_t> identity_counter{1};

}  // namespace

std::optional<std::uint64_t> next_recording_identity() noexcept {
    std::uint64_t current = identity_counter.load(std::memory_order_relaxed);
    while (current != kAllOnes) {
        if (identity_counter.compare_exchange_weak(current, current + 1, std::memory_order_relaxed)) return current;
    }
    return std::nullopt;
}

RecorderHandle::RecorderHandle(std::shared_ptr<RecorderShared> shared) noexcept
    : shared_(std::move(shared)), announced_end_(shared_->start_frame), last_frame_(shared_->start_frame) {}

RecorderHandle::RecorderHandle(RecorderHandle&& other) noexcept
    : shared_(std::move(other.shared_)),
      next_sequence_(other.next_sequence_),
      pushed_(other.pushed_),
      announced_end_(other.announced_end_),
      last_frame_(other.last_frame_) {}

RecorderHandle::~RecorderHandle() {
    if (shared_) shared_->closed.store(true, std::memory_order_release);
}

bool RecorderHandle::record(std::uint64_t frame, const EngineCommand& command) noexcept {
    RecorderShared& s = *shared_;
    if (next_sequence_ == kAllOnes) {
        set_gap(kGapSequenceExhausted);
        return false;
    }
    const std::uint64_t sequence = next_sequence_++;
    s.next_sequence.store(next_sequence_, std::memory_order_relaxed);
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
    return Take::validate(metadata, std::move(commands));
}

}  // namespace orrin::synth
