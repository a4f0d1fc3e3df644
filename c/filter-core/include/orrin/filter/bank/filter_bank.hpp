// Fourteen-band filter bank: a fourth-order low pass, twelve fourth-order band
// passes and a fourth-order high pass, each two cascaded binary32 state-variable
// sections. All per-sample work is binary32 and free of transcendentals.
#pragma once

#include "orrin/filter/svf/design.hpp"

#include <array>
#include <cstddef>
#include <cstdint>

namespace orrin::filter {

inline constexpr std::size_t kFilterBankBands = 12;
inline constexpr std::size_t kFilterBankSections = kFilterBankBands + 2;

// Non-finite values take their default before clamping.
struct FilterBankParameters {
    // Hz, clamped to 20 Hz..0.45 x rate.
    std::array<float, kFilterBankBands> centres{125.0f,  175.0f,  250.0f,  350.0f,  500.0f,  700.0f,
                                                1000.0f, 1400.0f, 2000.0f, 2800.0f, 4000.0f, 5600.0f};
    // Half steps applied to every section, -192..192.
    float shift = 0.0f;
    // Band width, 0.5..32; the band-pass Q is 0.64359426 x width.
    float width = 7.0f;
    // Spreads (above 1) or squeezes the centres around 1 kHz, 0.25..4.
    float spacing = 1.0f;
    float low_pass_hz = 100.0f;
    float high_pass_hz = 7500.0f;

    friend bool operator==(const FilterBankParameters&, const FilterBankParameters&) = default;
};

enum class FilterBankMode : std::uint8_t { LowPass = 0, BandPass = 1, HighPass = 2 };

struct FilterBankSection {
    float gain = 1.0f;
    std::array<SvfDesign, 2> stages{};
    FilterBankMode mode = FilterBankMode::BandPass;
};

class FilterBank {
public:
    // Rate: non-finite means 48000 Hz, otherwise clamped to 8000..=1536000 Hz.
    explicit FilterBank(float sample_rate) noexcept;

    // Redesigns only the sections whose frequency, shape or width changed.
    void set(const FilterBankParameters& parameters) noexcept;
    // Outputs in section order: low pass, bands 1..12, high pass.
    std::array<float, kFilterBankSections> process(float input) noexcept;
    void reset() noexcept;

    float sample_rate() const noexcept { return sample_rate_; }
    const FilterBankParameters& parameters() const noexcept { return parameters_; }
    // Section frequencies after spacing, shift and clamping.
    const std::array<float, kFilterBankSections>& effective_frequencies() const noexcept { return effective_; }
    const std::array<FilterBankSection, kFilterBankSections>& sections() const noexcept { return sections_; }

private:
    FilterBankParameters clamp(const FilterBankParameters& parameters) const noexcept;
    void design(const FilterBankParameters& next, bool forced) noexcept;

    std::array<FilterBankSection, kFilterBankSections> sections_{};
    float sample_rate_ = 48000.0f;
    FilterBankParameters parameters_{};
    std::array<float, kFilterBankSections> effective_{};
};

}  // namespace orrin::filter
