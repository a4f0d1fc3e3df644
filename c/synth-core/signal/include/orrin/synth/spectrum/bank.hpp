// A patch's spectra as prepared banks: the patch-level checks over the whole
// list, and one bank per spectrum holding its prepared frames, identity and,
// when built under a budget, the reservation that pays for them.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "orrin/base/error.hpp"
#include "orrin/base/lifetime.hpp"
#include "orrin/dsp/memory/resources.hpp"
#include "orrin/synth/modular/patch/assets.hpp"
#include "orrin/synth/spectrum/prepared_spectrum.hpp"

namespace orrin::synth {

inline constexpr std::size_t kMaxSpectrumBanks = 16;
inline constexpr std::uint64_t kMaxSpectralSourcePoints = 4096;

// Refusals of a patch's spectrum list, in the order they are checked; a
// spectrum's own shape refusal is kept whole.
class SpectraError {
public:
    enum class Kind : std::uint8_t { TooManyBanks, DuplicateIdentity, SourcePoints, Shape };
    SpectraError(Kind kind) noexcept : kind_(kind), shape_(SpectrumShapeError::frame_count()) {}
    SpectraError(SpectrumShapeError shape) noexcept : kind_(Kind::Shape), shape_(shape) {}
    Kind kind() const noexcept { return kind_; }
    // Meaningful for Kind::Shape.
    const SpectrumShapeError& shape() const noexcept { return shape_; }
    std::string message() const;
    friend bool operator==(const SpectraError&, const SpectraError&) = default;

private:
    Kind kind_;
    SpectrumShapeError shape_;
};

// The list sorted by id: at most 16, distinct ids, at most 4096 partials over
// all frames of all spectra, then each spectrum's own shape.
Result<std::vector<const SpectrumSpec*>, SpectraError> validate_spectra(std::span<const SpectrumSpec> specs);
template <class R>
requires OwningTemporary<R> Result<std::vector<const SpectrumSpec*>, SpectraError> validate_spectra(R&& specs)
= delete;

struct SpectrumBankPlan {
    const SpectrumSpec* spec = nullptr;
    SpectrumPlan spectrum;
};

class SpectrumBank {
public:
    static Result<SpectrumBankPlan, ConstructionShapeError> plan(const SpectrumSpec& spec);
    // The reservation must hold exactly the plan's totals, else the process stops.
    static SpectrumBank build_reserved(const SpectrumBankPlan& plan, dsp::SynthesisReservation reservation);
    // Without a reservation; the spectrum must have been validated.
    static SpectrumBank build(const SpectrumSpec& spec);

    const PreparedSpectrum& spectrum() const noexcept { return spectrum_; }
    std::uint32_t id() const noexcept { return id_; }
    const std::optional<dsp::SynthesisReservation>& reservation() const noexcept { return reservation_; }

private:
    SpectrumBank(std::optional<dsp::SynthesisReservation> reservation, PreparedSpectrum spectrum,
                 std::uint32_t id) noexcept
        : reservation_(std::move(reservation)), spectrum_(std::move(spectrum)), id_(id) {}
    // First, so that it goes last: the frames are freed before their cost
    // returns to the budget.
    std::optional<dsp::SynthesisReservation> reservation_;
    PreparedSpectrum spectrum_;
    std::uint32_t id_ = 0;
};

// Validates the list, then one bank per spectrum in id order without reservations.
Result<std::vector<SpectrumBank>, SpectraError> build_spectrum_banks(std::span<const SpectrumSpec> specs);

}  // namespace orrin::synth
