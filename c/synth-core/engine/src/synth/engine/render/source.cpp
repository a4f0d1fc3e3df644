/*
 * Mixes one block of an instrument, and of a track's old tails, into a stereo bus through a gain
 * ramp and a latency delay. The entry points differ only in the staged and offline flags they hand
 * to one shared helper, which picks where the samples come from: staged output rendered earlier,
 * or a fresh render into scratch. Either way they end in render_track_source, which adds to the
 * bus and never clears it. The ramp and the delay carry state from block to block, so the ramp
 * moves on even through a silent block.
 */
#include "orrin/synth/engine/render/source.hpp"

#include <algorithm>

#include "orrin/base/assert.hpp"
#include "orrin/base/same_bits.hpp"
#include "orrin/synth/engine/engine.hpp"

namespace orrin::synth {
namespace {

bool delay_is_silent(const LatencyDelay& delay) noexcept {
    return delay.mode() == LatencyMode::Bypass || delay.non_silent() == 0;
}

void render_into(Instrument& instrument, bool offline, StereoBuffers out) noexcept {
    std::fill(out.left.begin(), out.left.end(), 0.0f);
    std::fill(out.right.begin(), out.right.end(), 0.0f);
    if (offline) {
        instrument.render_offline(out.left, out.right);
    } else {
        instrument.render(out.left, out.right);
    }
}

void render_member(Instrument& instrument, bool staged, bool offline, LatencyDelay& delay, filter::ParameterRamp& gain,
                   StereoBuffers scratch, StereoBuffers bus) noexcept {
    const std::size_t n = bus.frames();
    bus = bus.first(n);
    if (staged) {
        // An instrument without a staged render falls through to the scratch path below, even when
        // the caller asked for staged output.
        if (const StagedBlockRender* render = instrument.staged_render(); render != nullptr) {
            const StagedOutput out = render->staged_output();
            check(out.left.size() == n, "staged source prefix length");
            check(out.right.size() == n, "staged stereo prefix length");
            // The idle flag comes from the start of the block, because the instrument has already
            // rendered these frames and its state now may differ.
            render_track_source(out.left, out.right, out.idle_at_begin, delay, gain, bus);
            return;
        }
    }
    check(scratch.frames() >= n, "source scratch covers the block");
    const StereoBuffers block = scratch.first(n);
    if (instrument.is_idle()) {
        // With no input and nothing left in the delay the block adds nothing to the bus, so only
        // the ramp has to move by n frames.
        if (delay_is_silent(delay)) {
            filter::parameter_ramp_advance(gain, n);
            return;
        }
        // The delay still holds sound, so the block must run. Scratch may contain samples of an
        // earlier render and is zeroed before it serves as silent input.
        std::fill(block.left.begin(), block.left.end(), 0.0f);
        std::fill(block.right.begin(), block.right.end(), 0.0f);
        render_track_source(block.left, block.right, true, delay, gain, bus);
        return;
    }
    render_into(instrument, offline, block);
    render_track_source(block.left, block.right, false, delay, gain, bus);
}

}  // namespace

void render_track_source(std::span<const float> left, std::span<const float> right, bool idle, LatencyDelay& delay,
                         filter::ParameterRamp& gain, StereoBuffers bus) noexcept {
    const std::size_t n = bus.frames();
    if (idle) {
        filter::parameter_ramp_advance(gain, n);
        if (delay_is_silent(delay)) return;
        // Feeding zeros pushes out what the delay still holds. No gain is applied here, because
        // each sample was scaled before it went in.
        for (std::size_t i = 0; i < n; ++i) {
            const StereoSample s = delay.process(0.0f * left[i], 0.0f * right[i]);
            bus.left[i] += s.left;
            bus.right[i] += s.right;
        }
        return;
    }
    // The trial step runs on a copy, so the loop at the end still starts from the unstepped ramp
    // when the fast path is not taken.
    filter::ParameterRamp next = gain;
    if (delay.mode() == LatencyMode::Bypass && same_bits(filter::parameter_ramp_step(next), gain.value)) {
        // The line hands each frame through, and a ramp that one step keeps
        // as it is gives every frame its value.
        const double g = gain.value;
        for (std::size_t i = 0; i < n; ++i) {
            bus.left[i] += static_cast<float>(left[i] * g);
            bus.right[i] += static_cast<float>(right[i] * g);
        }
        return;
    }
    for (std::size_t i = 0; i < n; ++i) {
        const double g = filter::parameter_ramp_step(gain);
        const StereoSample s = delay.process(static_cast<float>(left[i] * g), static_cast<float>(right[i] * g));
        bus.left[i] += s.left;
        bus.right[i] += s.right;
    }
}

void render_staged_offline_source(Instrument& instrument, LatencyDelay& delay, filter::ParameterRamp& gain,
                                  StereoBuffers scratch, StereoBuffers bus) noexcept {
    render_member(instrument, true, true, delay, gain, scratch, bus);
}

void render_staged_source(Instrument& instrument, LatencyDelay& delay, filter::ParameterRamp& gain,
                          StereoBuffers scratch, StereoBuffers bus) noexcept {
    render_member(instrument, true, false, delay, gain, scratch, bus);
}

void render_plain_source(Instrument& instrument, LatencyDelay& delay, filter::ParameterRamp& gain,
                         StereoBuffers scratch, StereoBuffers bus) noexcept {
    render_member(instrument, false, false, delay, gain, scratch, bus);
}

void render_plain_offline_source(Instrument& instrument, LatencyDelay& delay, filter::ParameterRamp& gain,
                                 StereoBuffers scratch, StereoBuffers bus) noexcept {
    render_member(instrument, false, true, delay, gain, scratch, bus);
}

void render_source(SourceRender how, Instrument& instrument, LatencyDelay& delay, filter::ParameterRamp& gain,
                   StereoBuffers scratch, StereoBuffers bus) noexcept {
    const bool staged = how == SourceRender::Staged || how == SourceRender::StagedOffline;
    // StagedOffline sets both flags: staged output is used if the instrument has it, and
    // render_offline is the fallback.
    const bool offline = how == SourceRender::PlainOffline || how == SourceRender::StagedOffline;
    render_member(instrument, staged, offline, delay, gain, scratch, bus);
}

void render_old_tails(Track& track, SourceRender how, StereoBuffers scratch, StereoBuffers bus) noexcept {
    if (track.old_tails.empty()) return;
    for (OldTailSlot& slot : track.old_tails) {
        const ReplacementMember* m = slot.member();
        // Empty slots and members without a latency delay are skipped, as the delay is
        // dereferenced below.
        if (m == nullptr || !m->latency) continue;
        render_source(how, *m->instrument, *m->latency, m->gain_smoother, scratch, bus);
    }
    // Removal waits until the tails have been mixed, so the loop above never walks a list that is
    // changing.
    track.drop_idle_tails();
}

}  // namespace orrin::synth
