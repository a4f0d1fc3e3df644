/*
 * Checks spectral frames, computes the storage they need and turns them into frames ready for
 * interpolation. The path runs from validate through plan and from_plan to
 * prepare_spectrum_frames, which stores each partial's cosine and sine parts and its phase step
 * towards the next frame. At read time, frame_pair maps a position to two neighbouring frames and
 * the fraction between them.
 */
#include "orrin/synth/spectrum/prepared_spectrum.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

#include <fmt/format.h>

#include "orrin/base/assert.hpp"
#include "orrin/base/cpu/lanes/transcendental.hpp"

namespace orrin::synth {
namespace {

// Range tests written so that NaN fails them; -0.0 passes as a zero ratio.
bool valid_ratio(float r) noexcept { return r >= 0.0f && r <= 64.0f; }
bool valid_level(float l) noexcept { return std::abs(l) <= 4.0f; }
bool valid_phase(float p) noexcept { return std::abs(p) <= 1.0f; }

bool multiply(std::uint64_t a, std::uint64_t b, std::uint64_t& out) noexcept {
    return !__builtin_mul_overflow(a, b, &out);
}

// Keeps the sign, so -0.25 stays -0.25 while 1.25 becomes 0.25. Whole turns of either sign become
// zero.
double fraction_of(float phase) noexcept {
    const double p = phase;
    return p - std::trunc(p);
}

}  // namespace

std::string_view field_name(SpectralField field) noexcept {
    switch (field) {
        case SpectralField::Ratio: return "ratio";
        case SpectralField::Level: return "level";
        case SpectralField::Phase: break;
    }
    return "phase";
}

std::string SpectrumShapeError::message() const {
    switch (kind_) {
        case Kind::FrameCount: return "expected 1..=64 frames";
        case Kind::PartialFrames: return "expected 1..=64 equal-length partial frames";
        case Kind::InvalidPartial: break;
    }
    return fmt::format("invalid spectral {} at frame {}, partial {}", field_name(field_), frame_, partial_);
}

// The count and equal-length checks come first because the loops below index every frame with the
// first frame's length. The first bad value is reported in frame order, then partial order, with
// ratio before level before phase.
Status<SpectrumShapeError> PreparedSpectrum::validate(SpectrumFrames frames) {
    if (frames.empty() || frames.size() > kMaxSpectrumFrames) return fail(SpectrumShapeError::frame_count());
    const std::size_t count = frames.front().size();
    if (count < 1 || count > kMaxSpectrumPartials) return fail(SpectrumShapeError::partial_frames());
    for (const auto& frame : frames) {
        if (frame.size() != count) return fail(SpectrumShapeError::partial_frames());
    }
    for (std::size_t g = 0; g < frames.size(); ++g) {
        for (std::size_t k = 0; k < count; ++k) {
            const SpectralPartial& p = frames[g][k];
            if (!valid_ratio(p.ratio)) return fail(SpectrumShapeError::invalid_partial(SpectralField::Ratio, g, k));
            if (!valid_level(p.level)) return fail(SpectrumShapeError::invalid_partial(SpectralField::Level, g, k));
            if (!valid_phase(p.phase)) return fail(SpectrumShapeError::invalid_partial(SpectralField::Phase, g, k));
        }
    }
    return {};
}

Result<SpectrumPlan, ConstructionShapeError> PreparedSpectrum::plan(SpectrumFrames frames) {
    if (!validate(frames)) return fail(ConstructionShapeError::InvalidShape);
    SpectrumPlan plan;
    plan.frames = frames;
    plan.frame_count = frames.size();
    plan.frame_list_count = frames.size();
    plan.partial_count = frames.front().size();
    std::uint64_t partial_bytes = 0;
    // The chain stops at the first product or sum that overflows 64 bits. Two frames of three
    // partials give a list of 32 bytes and frames of 144 bytes, so the total is 2 * 144 + 32 =
    // 320.
    const bool fits = multiply(plan.frame_count, 16, plan.frame_list_bytes) &&
                      multiply(plan.partial_count, 48, plan.frame_bytes) &&
                      multiply(plan.frame_count, plan.frame_bytes, partial_bytes) &&
                      !__builtin_add_overflow(partial_bytes, plan.frame_list_bytes, &plan.total_bytes);
    if (!fits) return fail(ConstructionShapeError::CapacityOverflow);
    // One allocation for the frame list plus one per frame, matching the two reserve calls in
    // prepare_spectrum_frames.
    plan.total_allocations = plan.partial_count == 0 ? 1 : plan.frame_count + 1;
    return plan;
}

// Stops on a shape that plan rejects, so callers with unchecked frames need validate or plan
// first.
PreparedSpectrum PreparedSpectrum::build(SpectrumFrames frames) {
    const auto planned = plan(frames);
    if (!planned) stop("validated spectral construction shape");
    return from_plan(*planned);
}

// Repeats no checks and relies on the plan having come from plan().
PreparedSpectrum PreparedSpectrum::from_plan(const SpectrumPlan& plan) {
    return PreparedSpectrum(prepare_spectrum_frames(plan.frames));
}

// With 5 frames, position 0.625 gives x = 2.5, hence frames 2 and 3 with fraction 0.5. Position 1
// gives frame 4 twice with fraction 0. A non-finite position reads as 0, and a count of 0 returns
// early because frame_count - 1 would wrap.
SpectrumFramePair PreparedSpectrum::frame_pair(std::size_t frame_count, double position) noexcept {
    if (frame_count == 0) return {};
    const double p = std::isfinite(position) ? std::clamp(position, 0.0, 1.0) : 0.0;
    const double x = p * static_cast<double>(frame_count - 1);
    const double i = std::floor(x);
    const std::size_t first = static_cast<std::size_t>(i);
    return {first, std::min(first + 1, frame_count - 1), x - i};
}

// Reads next[k] for every k of the current frame, so the frames must have equal lengths, as
// validate requires.
std::vector<PreparedFrame> prepare_spectrum_frames(SpectrumFrames frames) {
    std::vector<PreparedFrame> prepared;
    prepared.reserve(frames.size());
    for (std::size_t g = 0; g < frames.size(); ++g) {
        const auto& frame = frames[g];
        const auto& next = frames[std::min(g + 1, frames.size() - 1)];
        PreparedFrame out;
        out.reserve(frame.size());
        for (std::size_t k = 0; k < frame.size(); ++k) {
            const SpectralPartial& p = frame[k];
            const double phi = fraction_of(p.phase);
            // The last frame is its own next frame, so its steps are 0.
            double step = fraction_of(next[k].phase) - phi;
            // Phases carry signs, so the difference can approach two turns. Removing whole turns
            // and then folding gives the shortest way round, in [-0.5, 0.5): from 0.9 to 0.1 the
            // step goes from -0.8 to 0.2, and from 0.9 to -0.9 it goes from -1.8 to -0.8 to 0.2.
            step -= std::trunc(step);
            // An exact half turn is the same distance both ways; it is stored as -0.5.
            if (step >= 0.5) {
                step -= 1.0;
            } else if (step < -0.5) {
                step += 1.0;
            }
            const double angle = 2.0 * std::numbers::pi * phi;
            const double level = p.level;
            // A negative level flips the sign of both the cosine and sine parts. The source ratio,
            // level and phase are stored unchanged beside the derived values.
            out.push_back({level * math::cos(angle), level * math::sin(angle), phi, step, p.ratio, p.level, p.phase});
        }
        prepared.push_back(std::move(out));
    }
    return prepared;
}

}  // namespace orrin::synth
