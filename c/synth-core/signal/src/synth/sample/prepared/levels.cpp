/*
 * Prepares a sample for fast reading by building a chain of ever shorter copies, each about half
 * as long as the one before. SampleLevelPlan works out the lengths and storage of that chain
 * without allocating it. A sample is then prepared either directly, after its size and amplitudes
 * are checked, or against a plan and a reservation that must match it exactly.
 */
#include "orrin/synth/sample/prepared/levels.hpp"

#include <cmath>

namespace orrin::synth {

namespace {

// Bookkeeping bytes of one level record beside its two channels.
constexpr std::uint64_t kLevelRecordBytes = 40;

bool amplitudes_fit(std::span<const float> channel) noexcept {
    for (const float v : channel) {
        // Written as a negated comparison so that NaN is refused too.
        if (!(std::fabs(v) <= PreparedSample::kMaxAmplitude)) return false;
    }
    return true;
}

}  // namespace

std::string message(PreparedSampleRefusal refusal) {
    switch (refusal) {
        case PreparedSampleRefusal::FramesDiffer: return "prepared sample frames differ from the level plan";
        case PreparedSampleRefusal::ReservationDiffers:
            return "prepared sample reservation differs from the level plan";
    }
    return "prepared sample refused";
}

// Five frames give levels of 3, 2 and 1 frames, and a sample of one frame has no levels at all.
Result<SampleLevelPlan, dsp::StorageLayoutError> SampleLevelPlan::create(std::uint64_t frames) noexcept {
    if (frames == 0 || frames > PreparedSample::kMaxFrames) return fail(dsp::StorageLayoutError::InvalidShape);
    SampleLevelPlan plan;
    plan.frames = frames;
    std::uint64_t n = frames;
    std::uint64_t bytes = 0;
    while (n > 1) {
        n = n / 2 + n % 2;
        plan.lengths[plan.level_count++] = n;
        // Each level has two float channels of 4 bytes per frame. The five-frame example needs 8 *
        // 6 + 3 * 40 = 168 bytes.
        if (__builtin_add_overflow(bytes, 8 * n + kLevelRecordBytes, &bytes)) {
            return fail(dsp::StorageLayoutError::CapacityOverflow);
        }
    }
    plan.bytes = bytes;
    // Two channel buffers per level and one for the list of levels, so three levels make 7.
    plan.allocations = plan.level_count == 0 ? 0 : 2 * std::uint64_t{plan.level_count} + 1;
    return plan;
}

// plan is read only during construction and not kept, while the reservation is held as long as the
// object lives.
PreparedSample::PreparedSample(SampleDataHandle sample, SampleEdge edge, SampleReduction reduction,
                               const SampleLevelPlan* plan, std::optional<dsp::SynthesisReservation> reservation)
    : sample_(std::move(sample)),
      kernel_(reduction == SampleReduction::BalancedF64 ? &dsp::SincKernel::balanced() : &dsp::SincKernel::ordered()),
      edge_(edge),
      reduction_(reduction),
      reservation_(std::move(reservation)) {
    // Levels are always decimated with the standard kernel; the reduction
    // only picks the kernel of the reads.
    const dsp::SincKernel& decimator = dsp::SincKernel::ordered();
    const bool periodic = edge == SampleEdge::Periodic;
    const double source_frames = static_cast<double>(sample_->frames());
    // Reserving up front keeps the list to the single allocation that the plan counts.
    levels_.reserve(plan ? plan->level_count : SampleLevelPlan::kMaxLevels);
    std::span<const float> left = sample_->left;
    std::span<const float> right = sample_->right;
    while (left.size() >= 2) {
        const std::size_t previous = left.size();
        // The fallback must round up just as SampleLevelPlan::create does, so that both routes
        // build the same levels.
        const std::size_t n = plan ? plan->lengths[levels_.size()] : previous / 2 + previous % 2;
        // An odd length gives a step below 2, 5 / 3 for the first level of five frames, so the new
        // level still spans the whole previous one.
        const double step = static_cast<double>(previous) / static_cast<double>(n);
        SampleLevel level{std::vector<float>(n), std::vector<float>(n), source_frames / static_cast<double>(n)};
        for (std::size_t i = 0; i < n; ++i) {
            const dsp::SincFrame f = decimator.read(left, right, periodic, static_cast<double>(i) * step, step);
            level.left[i] = f.left;
            level.right[i] = f.right;
        }
        levels_.push_back(std::move(level));
        // The next level is reduced from this one. The spans must come from the stored level,
        // since the local one has been moved from.
        left = levels_.back().left;
        right = levels_.back().right;
    }
}

Result<PreparedSampleHandle, RecordError> PreparedSample::create(SampleDataHandle sample, SampleEdge edge,
                                                                 SampleReduction reduction) {
    if (sample->frames() > kMaxFrames) {
        return fail(RecordError(RecordError::Kind::SampleData, "sample exceeds 2097152 source frames"));
    }
    if (!amplitudes_fit(sample->left) || !amplitudes_fit(sample->right)) {
        return fail(RecordError(RecordError::Kind::SampleData, "sample amplitudes must be finite and within +/-4"));
    }
    return PreparedSampleHandle(std::nullopt,
                                PreparedSample(std::move(sample), edge, reduction, nullptr, std::nullopt));
}

Result<PreparedSampleHandle, PreparedSampleRefusal> PreparedSample::with_reservation(
    const SampleLevelPlan& plan, SampleDataHandle sample, SampleEdge edge, SampleReduction reduction,
    dsp::SynthesisReservation reservation) {
    // A refused reservation goes back to its budget as it leaves scope.
    if (sample->frames() != plan.frames) return fail(PreparedSampleRefusal::FramesDiffer);
    // Both bytes and allocations must be equal, and a larger reservation is refused as well.
    if (reservation.size() != dsp::StorageSize{plan.bytes, plan.allocations}) {
        return fail(PreparedSampleRefusal::ReservationDiffers);
    }
    return PreparedSampleHandle(std::nullopt,
                                PreparedSample(std::move(sample), edge, reduction, &plan, std::move(reservation)));
}

}  // namespace orrin::synth
