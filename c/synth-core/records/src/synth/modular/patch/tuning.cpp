#include "orrin/synth/modular/patch/tuning.hpp"
#include "orrin/base/bit_cast.hpp"

#include <bit>
#include <cmath>

namespace orrin::synth {

namespace {

bool usable_hz(double hz) { return std::isfinite(hz) && hz >= tuning::kMinHz && hz <= tuning::kMaxHz; }

}  // namespace

Result<void, RecordError> TuningControls::validate() const {
    const bool ok = std::isfinite(transpose_semitones) && std::fabs(transpose_semitones) <= 96.0f &&
                    std::isfinite(fine_cents) && std::fabs(fine_cents) <= 1200.0f &&
                    (!reference_hz || usable_hz(*reference_hz));
    if (!ok) {
        return fail(
            RecordError(RecordError::Kind::TuningControls,
                        "master controls require finite transpose +/-96, fine +/-1200 cents and valid reference Hz"));
    }
    return {};
}

bool TuningControls::is_default() const noexcept {
    return orrin::bit_cast<std::uint32_t>(transpose_semitones) == 0 &&
           orrin::bit_cast<std::uint32_t>(fine_cents) == 0 && !reference_hz;
}

ReferenceFrequency tuning_reference_frequency(const TuningSpec& spec, double fallback) noexcept {
    if (std::holds_alternative<tuning::EqualTemperament>(spec)) return {true, 440.0};
    double hz = fallback;
    if (const auto* s = std::get_if<tuning::ScaleTuning>(&spec)) {
        hz = s->mapping.reference_hz;
    } else {
        const auto& t = std::get<tuning::KeyFrequencies>(spec);
        if (t.reference_key >= t.frequencies_hz.size() || !t.frequencies_hz[t.reference_key]) {
            return {false, fallback};
        }
        hz = *t.frequencies_hz[t.reference_key];
    }
    return {usable_hz(hz), hz};
}

std::optional<double> reference_frequency(const TuningSpec& spec) {
    const ReferenceFrequency reference = tuning_reference_frequency(spec, 0.0);
    if (reference.valid) return reference.hz;
    return std::nullopt;
}

}  // namespace orrin::synth
