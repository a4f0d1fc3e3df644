/*
 * Runs an audio source on its own thread so that rendered frames wait in a ring before the
 * consumer needs them. open_render_ahead starts the thread and blocks on a StartSignal until the
 * first window is full, the producer ends, or the limit passes. The thread runs
 * run_render_ahead_source, which renders until it is one window past the consumer's position and
 * then idles. Both sides meet in RenderAheadShared: the consumer position and the stop flag steer
 * the loop, while state, produced, late_frames and render_time_us report on it.
 */
#include "orrin/pcm/render_ahead/production/source_loop.hpp"

#include <algorithm>
#include <limits>
#include <optional>
#include <system_error>
#include <vector>

#include "orrin/base/saturating.hpp"
#include "orrin/pcm/clock/host_instant.hpp"
#include "orrin/pcm/os/thread_name.hpp"

namespace orrin::pcm {

namespace {

constexpr std::uint64_t kMaxU64 = std::numeric_limits<std::uint64_t>::max();
constexpr std::chrono::microseconds kIdleSleep{250};

// How the producer thread ended, read by the starter after joining it.
struct ThreadEnd {
    // Plain fields are enough: join orders the thread's writes before the starter's reads, and the
    // timeout path, which does not join, leaves them unread.
    std::optional<RenderAheadError> error;
    bool panicked = false;
};

}  // namespace

void StartSignal::send() {
    std::lock_guard lock(mutex_);
    // The first of send and close wins and later calls change nothing, so the starter sees a
    // single outcome.
    if (sent_ || closed_) return;
    sent_ = true;
    changed_.notify_all();
}

void StartSignal::close() {
    std::lock_guard lock(mutex_);
    if (sent_) return;
    closed_ = true;
    changed_.notify_all();
}

StartSignal::Outcome StartSignal::wait_for(std::chrono::nanoseconds limit) {
    std::unique_lock lock(mutex_);
    // The predicate catches a signal that arrived before the wait began and filters spurious
    // wakeups; a zero limit simply polls.
    if (!changed_.wait_for(lock, limit, [&] { return sent_ || closed_; })) return Outcome::TimedOut;
    return sent_ ? Outcome::Sent : Outcome::Closed;
}

Status<RenderAheadError> run_render_ahead_source(RenderAheadShared& shared, std::uint64_t block_frames,
                                                 std::uint64_t ahead_blocks, RenderAheadSource& source,
                                                 StartSignal& start) {
    const std::uint64_t window = saturating_mul(block_frames, ahead_blocks);
    std::vector<float> left(block_frames);
    std::vector<float> right(block_frames);
    std::vector<RenderAheadFrame> records(block_frames);
    std::uint64_t sum = 0;
    bool signalled = false;

    // Ended is stored before the signal, so a starter woken by it already reads the final state.
    // The signal is skipped if the first full window has already sent it.
    auto end_with = [&](RenderAheadError error) -> Status<RenderAheadError> {
        shared.state.store(RenderAheadState::Ended);
        if (!signalled) start.send();
        return fail(std::move(error));
    };

    for (;;) {
        if (shared.stop.load()) return {};
        const std::uint64_t limit = saturating_add(shared.consumer_position.load(), window);
        // The window is full. The first time round this releases the starter; afterwards the loop
        // polls until the consumer moves or stop is set.
        if (sum >= limit) {
            if (!signalled) {
                shared.state.store(RenderAheadState::Prepared);
                start.send();
                signalled = true;
            }
            std::this_thread::sleep_for(kIdleSleep);
            continue;
        }
        // The last request is cut to the window. With the consumer at 100, blocks of 64 and a
        // window of 128, the limit is 228 and the requests are 64, 64, 64 and 36.
        const std::uint64_t n = std::min(block_frames, limit - sum);
        std::uint64_t end = 0;
        if (__builtin_add_overflow(sum, n, &end))
            return fail(RenderAheadError::of(RenderAheadError::Kind::FrameClockExhausted));

        const HostInstant t0 = HostInstant::now();
        const RenderAheadFill fill = source.fill(left.data(), right.data(), n);
        const Nanos128 elapsed = nanos_between(t0, HostInstant::now());
        // Stored in whole microseconds: a zero or negative span becomes 0, and a huge one is
        // capped at the u64 maximum.
        shared.render_time_us.store(
            elapsed <= 0 ? 0 : static_cast<std::uint64_t>(std::min<Nanos128>(elapsed / 1000, kMaxU64)));
        // Must come before the copy below, which would otherwise index past the block buffers.
        if (fill.completed > n) return end_with(RenderAheadError::invalid_source_prefix(fill.completed, n));

        for (std::uint64_t i = 0; i < fill.completed; ++i) records[i] = {sum + i, left[i], right[i]};
        std::uint64_t counted_skip = 0;
        // Retries while the ring lacks room, rereading the consumer position each time, because
        // frames it passes during the wait no longer need queueing.
        while (!shared.stop.load()) {
            const std::uint64_t position = shared.consumer_position.load();
            // With sum 64, position 100 and 64 completed frames, skip is 36 and frames 100 to 127
            // are pushed.
            const std::uint64_t skip = std::min(fill.completed, position > sum ? position - sum : 0);
            // Only the growth since the last attempt is added, so a retry does not count the same
            // late frames twice.
            if (skip > counted_skip) {
                shared.late_frames.fetch_add(skip - counted_skip);
                counted_skip = skip;
            }
            if (shared.ring.push_all(records.data() + skip, fill.completed - skip)) break;
            std::this_thread::sleep_for(kIdleSleep);
        }
        sum += fill.completed;
        shared.produced.store(sum);
        // A short or final block ends production, but the frames it did complete are already
        // queued and counted in produced.
        if (fill.completed != n || fill.finished)
            return end_with(RenderAheadError::of(RenderAheadError::Kind::SourceFailed));
        if (sum == kMaxU64) {
            if (shared.stop.load()) return {};
            return fail(RenderAheadError::of(RenderAheadError::Kind::FrameClockExhausted));
        }
    }
}

void RenderAheadWorker::stop() noexcept {
    // The flag has to precede the join, which would otherwise wait for a loop with no reason to
    // end. A repeated call finds nothing left to join.
    if (shared_) shared_->stop.store(true);
    if (thread_.joinable()) thread_.join();
}

Result<RenderAheadOutput, RenderAheadError> open_render_ahead(std::unique_ptr<RenderAheadSource> source,
                                                              RenderAheadPolicy policy,
                                                              std::chrono::nanoseconds start_limit,
                                                              const std::function<bool()>& early_end_opens) {
    using Kind = RenderAheadError::Kind;
    if (!policy.valid()) return fail(RenderAheadError::of(Kind::InvalidPolicy));
    ORRIN_ASSIGN_OR_RETURN(auto channel, render_ahead_channel(policy.block_frames, policy.ahead_blocks));
    auto [shared, reader] = std::move(channel);
    auto signal = std::make_shared<StartSignal>();
    auto thread_end = std::make_shared<ThreadEnd>();

    // The shared pointers are captured by value, so a thread detached after a timeout still owns
    // what it touches.
    auto body = [shared, signal, thread_end, policy, src = std::move(source)]() mutable {
        name_current_thread(kRenderAheadThreadName);
        try {
            auto result = run_render_ahead_source(*shared, policy.block_frames, policy.ahead_blocks, *src, *signal);
            if (!result) {
                shared->state.store(RenderAheadState::Ended);
                thread_end->error = result.error();
            }
            // The source is destroyed before Stopped is stored, so whoever reads Stopped knows
            // that it is gone.
            src.reset();
            shared->state.store(result ? RenderAheadState::Stopped : RenderAheadState::Ended);
        } catch (...) {
            // A failing source must not take the process down with it.
            shared->state.store(RenderAheadState::Ended);
            thread_end->panicked = true;
            src.reset();
        }
        // Does nothing if the loop has already signalled. Otherwise it wakes the starter, which
        // would sit out its whole limit after a throw in the first fill.
        signal->close();
    };

    std::thread thread;
    try {
        thread = std::thread(std::move(body));
    } catch (const std::system_error& e) {
        return fail(RenderAheadError::worker_creation(e.code().message()));
    }

    switch (signal->wait_for(start_limit)) {
        case StartSignal::Outcome::Sent:
            // The callback is asked only when less than a window was produced: with 64 x 2, a
            // source that ends after one block leaves 64 of 128 frames. Without a callback, an
            // early end opens.
            if (!early_end_opens ||
                shared->produced.load() >= saturating_mul(policy.block_frames, policy.ahead_blocks) ||
                early_end_opens()) {
                return RenderAheadOutput{std::move(reader), RenderAheadWorker(shared, std::move(thread))};
            }
            shared->stop.store(true);
            break;
        case StartSignal::Outcome::TimedOut:
            // The source may be stuck; the thread ends on its own once it sees the flag.
            shared->stop.store(true);
            // Joining here could block for as long as the source's fill does.
            thread.detach();
            return fail(RenderAheadError::of(Kind::StartupTimeout));
        case StartSignal::Outcome::Closed: break;
    }
    // Reached after a refused early end or a close without a send. The join must come before
    // thread_end is read.
    thread.join();
    if (thread_end->panicked) return fail(RenderAheadError::of(Kind::WorkerPanicked));
    if (thread_end->error) return fail(*thread_end->error);
    return fail(RenderAheadError::of(Kind::WorkerStopped));
}

}  // namespace orrin::pcm
