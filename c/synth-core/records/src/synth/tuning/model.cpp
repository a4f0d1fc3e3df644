/*
 * Turns a tuning description into a frequency for each of the 128 MIDI keys.
 * PreparedTuning::prepare accepts equal temperament, a scale with a keyboard mapping, or an
 * absolute table. For a scale it validates both parts, maps each key to a scale degree, and
 * measures that degree in cents from the reference key's degree. In the prepared table 0.0 Hz
 * stands for an unmapped key, so real frequencies must be kept apart from it.
 */
#include "orrin/synth/tuning/model.hpp"
#include "orrin/base/cpu/lanes/transcendental.hpp"

#include <fmt/format.h>

#include <cmath>

namespace orrin::synth::tuning {
namespace {

using Kind = TuningError::Kind;

std::unexpected<TuningError> error(Kind kind, std::string text) {
    return std::unexpected(TuningError(kind, std::move(text)));
}

bool hz_in_range(double hz) { return std::isfinite(hz) && hz >= kMinHz && hz <= kMaxHz; }

// Floor division and the non-negative remainder that goes with it.
std::int64_t floor_div(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    // Integer division truncates toward zero, so an inexact quotient with mixed signs is one too
    // high. For -1 and 12 it goes from 0 to -1, and floor_mod then gives 11, a valid index.
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}
std::int64_t floor_mod(std::int64_t a, std::int64_t b) { return a - floor_div(a, b) * b; }

}  // namespace

Result<double, TuningError> Interval::to_cents() const {
    double cents = 0.0;
    if (const auto* r = std::get_if<Ratio>(&value)) {
        // Refusing zeros here keeps the logarithm's argument positive and finite. A ratio of 3/2
        // comes out near 701.955 cents.
        if (r->numerator == 0 || r->denominator == 0) {
            return error(Kind::Interval, "ratio numerator and denominator must be positive");
        }
        cents = 1200.0 * math::log2(static_cast<double>(r->numerator) / static_cast<double>(r->denominator));
    } else {
        cents = std::get<Cents>(value).value;
    }
    if (!std::isfinite(cents) || std::fabs(cents) > kMaxIntervalCents) {
        return error(Kind::Interval, "interval must be finite and within +/-96000 cents");
    }
    return cents;
}

Result<void, TuningError> Scale::validate() const {
    if (name.size() > kMaxNameBytes) return error(Kind::Scale, "description exceeds 4096 UTF-8 bytes");
    if (intervals.size() > kMaxDegrees) return error(Kind::Scale, "scale exceeds 4096 degrees");
    for (const Interval& interval : intervals) {
        ORRIN_TRY(interval.to_cents());
    }
    return {};
}

// Measures whole periods and the position inside the period separately, so degrees may be negative
// or span many periods. With twelve 100-cent steps, going from 9 to 12 is one cycle: 1200 + 0 -
// 900 = 300 cents.
Result<double, TuningError> Scale::cents_between(std::int64_t from, std::int64_t to) const {
    ORRIN_TRY(validate());
    const auto n = static_cast<std::int64_t>(intervals.size());
    // A scale without intervals is valid and puts every degree at the same pitch; returning here
    // also avoids dividing by zero and calling back() on an empty vector.
    if (n == 0) return 0.0;
    auto class_cents = [&](std::int64_t degree) -> Result<double, TuningError> {
        const std::int64_t c = floor_mod(degree, n);
        // Degree 0 is implied and not stored, so degree c sits at index c - 1. The last interval
        // is the period and is never looked up as a class.
        if (c == 0) return 0.0;
        return intervals[static_cast<std::size_t>(c - 1)].to_cents();
    };
    ORRIN_ASSIGN_OR_RETURN(const auto period, intervals.back().to_cents());
    const auto to_class = class_cents(to);
    if (!to_class) return to_class;
    const auto from_class = class_cents(from);
    if (!from_class) return from_class;
    const double cycles = static_cast<double>(floor_div(to, n) - floor_div(from, n));
    return cycles * period + *to_class - *from_class;
}

Result<void, TuningError> KeyboardMapping::validate() const {
    if (first_key > last_key || first_key > 127 || last_key > 127 || middle_key > 127 || reference_key > 127) {
        return error(Kind::Mapping, "keyboard keys must be within 0..127 and first <= last");
    }
    if (!hz_in_range(reference_hz)) {
        return error(Kind::Mapping, "reference frequency must be within 0.000001..1000000 Hz");
    }
    if (degrees.size() > kMaxMapEntries) return error(Kind::Mapping, "keyboard map exceeds 4096 entries");
    if (!degrees.empty()) {
        const auto s = static_cast<std::int64_t>(degrees.size());
        const std::int64_t r = std::int64_t{reference_key} - std::int64_t{middle_key};
        // prepare() dereferences this slot without testing it, so an empty entry must be refused
        // here.
        if (!degrees[static_cast<std::size_t>(floor_mod(r, s))]) {
            return error(Kind::Mapping, "reference key cannot be unmapped");
        }
    }
    return {};
}

Result<Scale, TuningError> equal_division(std::uint64_t steps, const Interval& period) {
    if (steps < 1 || steps > kMaxDegrees) return error(Kind::Scale, "equal division requires 1..4096 steps");
    ORRIN_ASSIGN_OR_RETURN(const auto p, period.to_cents());
    Scale scale;
    scale.name = fmt::format("{} equal divisions", steps);
    scale.intervals.reserve(steps);
    for (std::uint64_t i = 1; i < steps; ++i) {
        scale.intervals.push_back(Interval::cents(static_cast<double>(i) * p / static_cast<double>(steps)));
    }
    // The caller's interval closes the scale unchanged, so a ratio stays a ratio instead of
    // becoming rounded cents. Three steps of 1200 cents give 400, 800 and then the period; one
    // step gives the period alone.
    scale.intervals.push_back(period);
    return scale;
}

Result<PreparedTuning, TuningError> PreparedTuning::prepare(const TuningSpec& spec) {
    PreparedTuning out;
    std::optional<double> reference;
    bool absolute = false;

    if (std::holds_alternative<EqualTemperament>(spec)) {
        // Twelve keys double the frequency: key 69 gives 440 Hz and key 81 gives 880 Hz.
        for (int k = 0; k < 128; ++k) out.key_hz[k] = 440.0 * math::exp2((k - 69) / 12.0);
        out.reference_key = 69;
        out.reference_hz = 440.0;
        out.equal_temperament = true;
        reference = 440.0;
    } else if (const auto* st = std::get_if<ScaleTuning>(&spec)) {
        const Scale& scale = st->scale;
        const KeyboardMapping& m = st->mapping;
        ORRIN_TRY(scale.validate());
        ORRIN_TRY(m.validate());
        const auto s = static_cast<std::int64_t>(m.degrees.size());
        const std::int64_t r = std::int64_t{m.reference_key} - std::int64_t{m.middle_key};
        // An empty map counts degrees straight from the middle key. Otherwise each pass through
        // the map adds formal_octave: with 12 identity entries, a formal octave of 12 and middle
        // key 60, key 59 has offset -1 and gets -12 + 11 = -1.
        const std::int64_t reference_degree =
            s == 0 ? r : floor_div(r, s) * m.formal_octave + *m.degrees[static_cast<std::size_t>(floor_mod(r, s))];
        for (int k = 0; k < 128; ++k) {
            if (k < m.first_key || k > m.last_key) continue;
            const std::int64_t offset = std::int64_t{k} - std::int64_t{m.middle_key};
            std::int64_t degree = offset;
            if (s != 0) {
                const auto& entry = m.degrees[static_cast<std::size_t>(floor_mod(offset, s))];
                if (!entry) continue;
                degree = floor_div(offset, s) * m.formal_octave + *entry;
            }
            ORRIN_ASSIGN_OR_RETURN(const auto cents, scale.cents_between(reference_degree, degree));
            const double hz = math::exp2(cents / 1200.0) * m.reference_hz;
            // Must be tested before storing: a result that underflowed to 0.0 would pass the later
            // loop as an unmapped key.
            if (!hz_in_range(hz)) {
                return error(Kind::KeyFrequency, fmt::format("mapped key {} frequency outside supported Hz range", k));
            }
            out.key_hz[k] = hz;
        }
        out.reference_key = m.reference_key;
        out.reference_hz = m.reference_hz;
        reference = m.reference_hz;
    } else {
        const auto& table = std::get<KeyFrequencies>(spec);
        if (table.name.size() > kMaxNameBytes) return error(Kind::KeyTable, "description exceeds 4096 UTF-8 bytes");
        if (table.reference_key > 127 || table.frequencies_hz.size() != 128) {
            return error(Kind::KeyTable, "absolute tuning requires 128 keys and a 0..127 reference");
        }
        if (!table.frequencies_hz[table.reference_key]) {
            return error(Kind::KeyTable, "reference key cannot be unmapped");
        }
        for (int k = 0; k < 128; ++k) out.key_hz[k] = table.frequencies_hz[k].value_or(0.0);
        out.reference_key = table.reference_key;
        reference = table.frequencies_hz[table.reference_key];
        absolute = true;
    }

    for (int k = 0; k < 128; ++k) {
        const double hz = out.key_hz[k];
        if (hz != 0.0 && !hz_in_range(hz)) {
            return error(Kind::KeyFrequency, fmt::format("key {} frequency outside 0.000001..1000000 Hz", k));
        }
    }
    if (absolute) {
        const auto& table = std::get<KeyFrequencies>(spec);
        // Reads the source table again because key_hz holds 0.0 both for a null entry and for an
        // explicit zero, and only the latter is an error.
        for (const auto& entry : table.frequencies_hz) {
            if (entry && *entry == 0.0) return error(Kind::KeyTable, "zero Hz must be an explicit unmapped/null key");
        }
    }
    if (!reference || !hz_in_range(*reference)) return error(Kind::KeyTable, "invalid tuning reference");
    out.reference_hz = *reference;
    return out;
}

}  // namespace orrin::synth::tuning
