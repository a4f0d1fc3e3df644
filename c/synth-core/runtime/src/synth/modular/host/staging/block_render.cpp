/*
 * Renders a block one frame at a time on the live instrument, in such a way that a failed frame
 * can be undone. Before each frame the voices and the transport are saved into a twin instrument.
 * A block starts with begin; each render_frame is then followed by finish, which keeps the frame,
 * or roll_back, which restores the saved state, and a flag stops any other order. The block loop
 * at the end drives these steps and adds the captured voice outputs to the caller's buffers.
 */
#include "orrin/synth/modular/host/staging/block_render.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "orrin/base/assert.hpp"
#include "orrin/synth/instrument/contract/factory.hpp"
#include "orrin/synth/modular/host/checkpoint/frame.hpp"
#include "orrin/synth/modular/host/instrument/instrument.hpp"
#include "orrin/synth/modular/nodes/state/node_runtime.hpp"
#include "orrin/synth/modular/runtime/state/render.hpp"

namespace orrin::synth {
namespace {

// Kind 1 marks a voice fault, whose two values are the node id and the sub-sample. The frame-level
// failures below use kind 0 and carry no values.
StagedReport voice_fault(const VoiceRenderFault& fault) noexcept {
    return StagedReport{
        .kind = 1,
        .code = static_cast<std::uint8_t>(fault.kind()),
        .values = {std::optional<std::uint64_t>(fault.node().value), std::optional<std::uint64_t>(fault.sub_sample())}};
}

}  // namespace

StagedStorage::StagedStorage(ModularInstrument& owner, std::unique_ptr<ModularInstrument> twin) noexcept
    : owner_(owner), twin_(std::move(twin)) {}

StagedStorage::~StagedStorage() = default;

void StagedStorage::begin(const TransportState& transport, std::size_t frames) {
    check(!attempted_ && frames <= kStagedBlockFrames,
          "assertion failed: !state.attempted && frames <= STAGED_BLOCK_FRAMES");
    context_ = transport;
    frames_ = frames;
    count_ = 0;
    // Decided once for the block. Frames of an idle block skip the voices and do not advance the
    // transport, so they come out silent.
    idle_at_begin_ = owner_.voices_.active_count() == 0;
    pending_ = false;
    capture_ = false;
}

StagedFrameReport StagedStorage::render_frame() {
    check(!attempted_ && count_ < frames_, "assertion failed: !state.attempted && state.count < state.frames");
    ModularInstrument& live = owner_;
    // Kept in a member because roll_back must restore with the same setting the save used.
    clock_handover_ = live.has_clock_ && !idle_at_begin_;

    twin_->transport_ = live.transport_;
    checkpoint_copies_ = voice_checkpoint::store_frame(twin_->voices_, live.voices_, sounding_, clock_handover_);
    // Set once the save is complete, so roll_back cannot restore from a half-written copy.
    attempted_ = true;

    TransportState t = context_;
    // The transport is derived anew from the block's start: frame 5 is the start advanced by 5.
    // The live value is not carried from frame to frame.
    if (t.state != 0 && !idle_at_begin_) advance_transport(t, count_);
    const double rate = instrument_factory::clean_rate(live.sample_rate_);
    if (t.frame_rate != rate) {
        // The beat is read before the counter and rate are replaced, so the position reached so
        // far becomes the new starting point.
        t.position = t.beat();
        t.frame_counter = 0;
        t.frame_rate = rate;
    }
    live.transport_ = t;

    StagedFrameReport report;
    // Flags left from the previous frame would otherwise make a silent voice count again.
    if (capture_) contributed_.fill(0);
    float left = 0.0f;
    float right = 0.0f;
    if (!idle_at_begin_) {
        if (live.has_clock_) live.voices_.set_transport(live.transport_);
        NodeWorkTally work;
        const StagedVoiceOutputs outputs =
            capture_ ? StagedVoiceOutputs{voice_output_, contributed_} : StagedVoiceOutputs{};
        const auto rendered = live.voices_.render_block(left, right, work, outputs);
        if (!rendered) report.report = voice_fault(rendered.error());
        report.statistics.counters[0] = work.candidate_panels;
        if (!report.report && live.transport_.state != 0) advance_transport(live.transport_, 1);
    }
    frame_statistics_ = report.statistics;
    // Both failure returns leave pending_ false, so finish would stop on its check and roll_back
    // is the way on.
    if (report.report) return report;
    if (!std::isfinite(left) || !std::isfinite(right)) {
        report.report = StagedReport{.kind = 0, .code = StagedReport::kNonFinite, .values = {}};
        return report;
    }
    pending_ = true;
    pending_left_ = left;
    pending_right_ = right;
    return report;
}

// Clearing attempted_ gives up the saved state; after this the frame can no longer be undone.
void StagedStorage::finish() {
    check(attempted_, "assertion failed: state.attempted");
    check(pending_ && count_ < kStagedBlockFrames, "successful pending frame");
    left_[count_] = pending_left_;
    right_[count_] = pending_right_;
    ++count_;
    pending_ = false;
    attempted_ = false;
}

// Does nothing to the instrument when no frame is open. Frames already finished keep their samples
// and count.
void StagedStorage::roll_back() {
    if (attempted_) {
        (void)voice_checkpoint::restore_frame(owner_.voices_, twin_->voices_, sounding_, clock_handover_);
        owner_.transport_ = twin_->transport_;
        attempted_ = false;
    }
    pending_ = false;
}

// The spans view this object's own buffers, so frames of a later block overwrite what they show.
StagedOutput StagedStorage::staged_output() const {
    const std::size_t n = static_cast<std::size_t>(count_);
    return {std::span<const float>(left_).first(n), std::span<const float>(right_).first(n), n, idle_at_begin_};
}

StagedOutcome ModularInstrument::render_staged_block(std::span<float> left, std::span<float> right) noexcept {
    const std::size_t n = std::min(left.size(), right.size());
    if (!staged_) {
        render_plain(left.first(n), right.first(n));
        return StagedOutcome{.status = StagedOutcome::kCompleted, .error = std::nullopt, .statistics = {}, .frames = n};
    }
    StagedStorage& s = *staged_;
    StagedOutcome outcome;
    std::size_t done = 0;
    bool ended = false;
    while (done < n && !ended) {
        // With a limit of 64, a request for 150 frames runs as blocks of 64, 64 and 22.
        const std::size_t length = std::min(n - done, kStagedBlockFrames);
        const TransportState remembered = transport_;
        s.begin(transport_, length);
        // Must follow begin, which switches capture off.
        s.capture_ = true;
        std::size_t completed = 0;
        for (; completed < length; ++completed) {
            const StagedFrameReport frame = s.render_frame();
            outcome.statistics.accumulate(frame.statistics);
            // Saturated counters end the render even when the frame itself succeeded, and that
            // frame is undone too.
            if (frame.report || outcome.statistics.saturated) {
                outcome.status = StagedOutcome::kFailed;
                outcome.error = frame.report ? *frame.report
                                             : StagedReport{.kind = 0, .code = StagedReport::kSaturated, .values = {}};
                s.roll_back();
                ended = true;
                break;
            }
            s.finish();
            if (s.idle_at_begin_) continue;
            const std::size_t at = done + completed;
            for (std::size_t v = 0; v < voices_.size(); ++v) {
                if (s.contributed_[v] == 0) continue;
                // Samples are added to the buffers, not stored over them, so what the caller put
                // there stays in the mix.
                left[at] += s.voice_output_[v][0];
                right[at] += s.voice_output_[v][1];
            }
        }
        s.capture_ = false;
        // Replaces the per-frame transport with the block's start advanced by the finished frames.
        // If frame 10 fails, frames 0 to 9 count and the transport moves by 10.
        transport_ = remembered;
        if (transport_.state != 0) advance_transport(transport_, completed);
        done += completed;
    }
    outcome.frames = done;
    s.outcome_ = outcome;
    return outcome;
}

}  // namespace orrin::synth
