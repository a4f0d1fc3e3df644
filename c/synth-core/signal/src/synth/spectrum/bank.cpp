/*
 * Checks a list of spectrum specs as a whole and builds one bank per spec, ordered by identity
 * instead of by input position. A single bank can be built directly from its spec, or in two
 * stages: plan computes the sizes, and build_reserved accepts a reservation of exactly those
 * sizes.
 */
#include "orrin/synth/spectrum/bank.hpp"

#include <algorithm>

#include "orrin/base/assert.hpp"

namespace orrin::synth {

std::string SpectraError::message() const {
    switch (kind_) {
        case Kind::TooManyBanks: return "at most 16 spectral banks";
        case Kind::DuplicateIdentity: return "duplicate spectrum identity";
        case Kind::SourcePoints: return "at most 4096 spectral source points";
        case Kind::Shape: break;
    }
    return shape_.message();
}

// Returns pointers into specs, so the caller's array must outlive the result. When several rules
// are broken, the first in this order is reported: bank count, duplicate identity, total points,
// then frame shape in identity order.
Result<std::vector<const SpectrumSpec*>, SpectraError> validate_spectra(std::span<const SpectrumSpec> specs) {
    using K = SpectraError::Kind;
    if (specs.size() > kMaxSpectrumBanks) return std::unexpected(SpectraError(K::TooManyBanks));
    std::vector<const SpectrumSpec*> sorted;
    sorted.reserve(specs.size());
    for (const SpectrumSpec& spec : specs) sorted.push_back(&spec);
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const SpectrumSpec* a, const SpectrumSpec* b) { return a->id < b->id; });
    // Sorting has put equal ids side by side, so comparing neighbours finds any duplicate.
    if (std::adjacent_find(sorted.begin(), sorted.end(), [](const SpectrumSpec* a, const SpectrumSpec* b) {
            return a->id == b->id;
        }) != sorted.end()) {
        return std::unexpected(SpectraError(K::DuplicateIdentity));
    }
    std::uint64_t points = 0;
    for (const SpectrumSpec* spec : sorted) {
        // Frames and partials are bounded by the source's own list sizes;
        // 64-bit sums of them cannot wrap.
        for (const auto& frame : spec->frames) points += frame.size();
    }
    if (points > kMaxSpectralSourcePoints) return std::unexpected(SpectraError(K::SourcePoints));
    for (const SpectrumSpec* spec : sorted) {
        ORRIN_TRY_WITH(PreparedSpectrum::validate(spec->frames), SpectraError);
    }
    return sorted;
}

// The plan keeps the address of spec, which must stay alive until build_reserved has read its id.
Result<SpectrumBankPlan, ConstructionShapeError> SpectrumBank::plan(const SpectrumSpec& spec) {
    ORRIN_ASSIGN_OR_RETURN(auto planned, PreparedSpectrum::plan(spec.frames));
    return SpectrumBankPlan{&spec, planned};
}

SpectrumBank SpectrumBank::build_reserved(const SpectrumBankPlan& plan, dsp::SynthesisReservation reservation) {
    // Both the byte total and the allocation count must equal the plan's; a mismatch gives the
    // reservation back before stopping.
    if (reservation.size() != dsp::StorageSize{plan.spectrum.total_bytes, plan.spectrum.total_allocations}) {
        reservation.release();
        stop("complete spectral payload reservation");
    }
    return SpectrumBank(std::move(reservation), PreparedSpectrum::from_plan(plan.spectrum), plan.spec->id);
}

// Expects frames that pass validation, because PreparedSpectrum::build stops on a shape it cannot
// plan.
SpectrumBank SpectrumBank::build(const SpectrumSpec& spec) {
    return SpectrumBank(std::nullopt, PreparedSpectrum::build(spec.frames), spec.id);
}

Result<std::vector<SpectrumBank>, SpectraError> build_spectrum_banks(std::span<const SpectrumSpec> specs) {
    ORRIN_ASSIGN_OR_RETURN(auto sorted, validate_spectra(specs));
    std::vector<SpectrumBank> banks;
    banks.reserve(sorted.size());
    // validate_spectra has accepted these shapes by now, so a bad one is returned as an error
    // above and does not stop the program here.
    for (const SpectrumSpec* spec : sorted) banks.push_back(SpectrumBank::build(*spec));
    return banks;
}

}  // namespace orrin::synth
