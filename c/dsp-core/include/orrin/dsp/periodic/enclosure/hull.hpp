// Guaranteed value ranges of periodic tables: the hull of interval
// enclosures of the table's pieces. The range queries themselves are members
// of PeriodicTable (periodic/entry/table) and live in this module's source.
#pragma once

#include <optional>

#include "orrin/dsp/enclosure/interval.hpp"

namespace orrin::dsp {

// A closed range [lower, upper] of waveform values.
struct ValueRange {
    double lower = 0.0;
    double upper = 0.0;
    friend bool operator==(const ValueRange&, const ValueRange&) = default;
};

// Widens `hull` (absent means empty) to cover `r`; a NaN end never replaces a number.
void include_in_hull(std::optional<ValueRange>& hull, RoundedInterval r) noexcept;

}  // namespace orrin::dsp
