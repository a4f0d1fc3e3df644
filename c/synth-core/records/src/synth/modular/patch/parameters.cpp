/*
 * Gives parameters their identities and texts, stores their values, parses value text and plans
 * value storage. An identity is a code plus, for families, a zero-based index, and the two name
 * tables translate it to and from text. ParameterValues keeps sorted ids beside one array of
 * values in a single precision, while ParameterValueTable drops the ids and goes by catalog row.
 * Moving from binary32 to binary64 is exact, so a store widens on demand, but narrowing happens
 * only in the conversion and catalog paths. Value text is checked against a grammar before it is
 * converted.
 */
#include "orrin/synth/modular/patch/parameters.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstring>
#include <limits>

#include "orrin/base/assert.hpp"
#include "orrin/base/saturating.hpp"
#include "orrin/synth/modular/parameter/parameter_catalog.hpp"

namespace orrin::synth {

namespace {

// clang-format off
constexpr std::array<std::string_view, kScalarParameterCount> kScalarNames = {
    "ratio", "coarse", "fine", "level", "pulse_width", "position", "phase_mod_depth", "phase", "retrigger", "rate",
    "offset", "attack", "decay", "sustain", "release", "cutoff", "resonance", "feedback", "damping", "resonance_decay",
    "key_tracking", "drive", "saturation", "passband_compensation", "slope", "output_gain", "input_gain", "lowpass_gain", "bandpass_gain", "highpass_gain",
    "quality", "spacing", "mix", "low_cutoff", "high_cutoff", "band01", "band02", "band03", "band04", "band05",
    "band06", "band07", "band08", "band09", "band10", "band11", "band12", "band13", "band14", "center01",
    "center02", "center03", "center04", "center05", "center06", "center07", "center08", "center09", "center10", "center11",
    "center12", "gain1", "gain2", "gain3", "gain4", "gain", "bias", "curve", "scale", "value",
    "pan", "length", "duty", "step01", "step02", "step03", "step04", "step05", "step06", "step07",
    "step08", "step09", "step10", "step11", "step12", "step13", "step14", "step15", "step16", "step17",
    "step18", "step19", "step20", "step21", "step22", "step23", "step24", "step25", "step26", "step27",
    "step28", "step29", "step30", "step31", "step32", "delay", "hold", "attack_curve", "decay_curve", "release_curve",
    "morph_position", "morph_cv_amount", "morph_start", "morph_end", "speed", "sample_start", "sample_end", "sample_offset", "loop_mode", "crossfade",
    "crossfade_curve", "freeze", "position_cv_amount", "grain_size", "grain_position_spread", "grain_pitch_spread", "grain_pan_spread", "grain_gain_spread", "grain_size_spread", "grain_timing_spread",
    "grain_reverse_chance", "grain_window_shape", "grain_window_width", "grain_window_skew", "grain_boundary_mode", "random_seed", "scan_rate", "unison_detune", "unison_spread", "unison_phase_spread",
    "unison_normalization", "rise_time", "fall_time", "rise_rate", "fall_rate", "initial_value", "reference_frequency", "time_scale", "loop_start", "loop_end",
    "sustain_point", "release_start", "initial_step", "direction", "threshold", "hysteresis", "offset1", "offset2", "offset3", "coupling",
    "follower_ratio", "follower_coarse", "follower_fine", "follower_phase", "sync_clock_ratio", "sync_clock_coarse", "sync_clock_fine", "sync_clock_phase", "sync_mode", "sync_phase",
    "sync_strength",
};
// clang-format on

struct Family {
    // Includes the closing underscore; the two digits of the member number follow it directly.
    std::string_view prefix;
    // Number of members in the family. With 64, the stored index runs from 0 to 63 and the text
    // from 01 to 64.
    std::uint8_t bound;
    // Used only for debug text, where it is followed by the index in parentheses.
    std::string_view enumerator;
};

// A row is found by subtracting kFirstFamilyCode from the code, so the rows must stand in the
// order of the family codes. The array size fixes their number but not their order.
constexpr std::array<Family, kParameterCodeCount - kFirstFamilyCode> kFamilies = {{
    {"partial_ratio_", 64, "PartialRatio"},
    {"partial_level_", 64, "PartialLevel"},
    {"partial_phase_", 64, "PartialPhase"},
    {"partial_envelope_amount_", 64, "PartialEnvelopeAmount"},
    {"partial_delay_", 64, "PartialDelay"},
    {"partial_attack_", 64, "PartialAttack"},
    {"partial_hold_", 64, "PartialHold"},
    {"partial_decay_", 64, "PartialDecay"},
    {"partial_sustain_", 64, "PartialSustain"},
    {"partial_release_", 64, "PartialRelease"},
    {"partial_attack_curve_", 64, "PartialAttackCurve"},
    {"partial_decay_curve_", 64, "PartialDecayCurve"},
    {"partial_release_curve_", 64, "PartialReleaseCurve"},
    {"partial_envelope_retrigger_", 64, "PartialEnvelopeRetrigger"},
    {"unison_ratio_", 16, "UnisonRatio"},
    {"unison_fine_", 16, "UnisonFine"},
    {"unison_level_", 16, "UnisonLevel"},
    {"unison_pan_", 16, "UnisonPan"},
    {"unison_phase_", 16, "UnisonPhase"},
    {"unison_pulse_width_", 16, "UnisonPulseWidth"},
    {"segment_time_", 64, "SegmentTime"},
    {"segment_value_", 64, "SegmentValue"},
    {"segment_curve_", 64, "SegmentCurve"},
    {"channel_gain_", 16, "ChannelGain"},
    {"stage_value1_", 32, "StageValue1"},
    {"stage_value2_", 32, "StageValue2"},
    {"stage_value3_", 32, "StageValue3"},
    {"stage_time_scale_", 32, "StageTimeScale"},
    {"stage_duty_", 32, "StageDuty"},
    {"stage_mode_", 32, "StageMode"},
    {"trigger_delay_", 32, "TriggerDelayMs"},
    {"trigger_width_", 32, "TriggerWidthMs"},
    {"trigger_threshold_", 32, "TriggerThreshold"},
    {"trigger_hysteresis_", 32, "TriggerHysteresis"},
    {"trigger_policy_", 32, "TriggerPolicy"},
    {"trigger_level_", 32, "TriggerLevel"},
    {"capture_mode_", 32, "CaptureMode"},
    {"capture_threshold_", 32, "CaptureThreshold"},
    {"capture_hysteresis_", 32, "CaptureHysteresis"},
    {"capture_gain_", 32, "CaptureGain"},
    {"capture_offset_", 32, "CaptureOffset"},
    {"capture_reset_value_", 32, "CaptureResetValue"},
}};

// Valid only for family codes; a scalar code would index outside the table. The callers test
// is_family first.
constexpr const Family& family_of(std::uint8_t code) noexcept { return kFamilies[code - kFirstFamilyCode]; }

// These lengths leave out the member digits: "mix" and "pan" have 3 characters and
// "partial_envelope_retrigger_" has 27. A longer name in either table needs the upper limit
// raised, or from_canonical will refuse it.
constexpr std::size_t kShortestName = 3;
constexpr std::size_t kLongestName = 27;
constexpr std::size_t kQuotedCharacters = 64;

}  // namespace

UnknownParameter::UnknownParameter(std::string_view text) {
    // Cut before the 65th character: count lead bytes, not UTF-8 continuation bytes.
    std::size_t characters = 0;
    std::size_t end = 0;
    for (; end < text.size(); ++end) {
        const bool lead = (static_cast<unsigned char>(text[end]) & 0xC0) != 0x80;
        // The count rises only on lead bytes, so the loop stops at the first byte of the 65th
        // character and the one before it stays whole. Sixty-four characters of two bytes each are
        // kept in full, as 128 bytes.
        if (lead && characters++ == kQuotedCharacters) {
            break;
        }
    }
    text_.assign(text.substr(0, end));
}

std::string UnknownParameter::message() const { return "unknown parameter identity " + text_; }

std::string message(ValueParseError error) {
    return error == ValueParseError::Empty ? "parameter value text is empty" : "parameter value text is not a number";
}

std::optional<std::uint8_t> ParameterId::family_bound() const noexcept {
    if (!is_family(code_)) {
        return std::nullopt;
    }
    return family_of(code_).bound;
}

// from_canonical accepts any index, so an id can lie outside its family and needs this test.
// Scalars pass whatever their index.
bool ParameterId::within_bound() const noexcept { return !is_family(code_) || index_ < family_of(code_).bound; }

// Gives the family prefix without digits and the zero-based index apart from it; from_canonical
// takes the same three parts back.
CanonicalName ParameterId::canonical_name() const noexcept {
    if (is_family(code_)) {
        return {family_of(code_).prefix, true, index_};
    }
    return {kScalarNames[code_], false, 0};
}

ParameterText ParameterId::text() const noexcept {
    ParameterText out;
    const CanonicalName name = canonical_name();
    std::memcpy(out.bytes_, name.name.data(), name.name.size());
    std::size_t size = name.name.size();
    if (name.indexed) {
        // The text counts from one and has at least two digits: index 0 of "partial_ratio_"
        // becomes "partial_ratio_01" and index 63 becomes "partial_ratio_64". Without the leading
        // zero parse_indexed would not read the text back, since it wants two digits.
        const unsigned number = static_cast<unsigned>(name.index) + 1;
        if (number < 10) {
            out.bytes_[size++] = '0';
        }
        const auto written = std::to_chars(out.bytes_ + size, out.bytes_ + sizeof out.bytes_, number);
        // to_chars writes no terminator and returns the end of its output, so the length is taken
        // from that pointer.
        size = static_cast<std::size_t>(written.ptr - out.bytes_);
    }
    out.size_ = static_cast<std::uint8_t>(size);
    return out;
}

std::string ParameterId::debug_text() const {
    if (is_family(code_)) {
        // The index is printed as stored, counting from zero, so "partial_ratio_01" appears here
        // as PartialRatio(0).
        return std::string(family_of(code_).enumerator) + "(" + std::to_string(index_) + ")";
    }
    // Enumerator names are the canonical words capitalised and joined.
    std::string out;
    bool word_start = true;
    for (const char c : kScalarNames[code_]) {
        if (c == '_') {
            word_start = true;
            continue;
        }
        // "pulse_width" becomes "PulseWidth" and "band01" becomes "Band01"; digits pass through
        // unchanged.
        out.push_back(word_start && c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
        word_start = false;
    }
    return out;
}

Result<ParameterId, UnknownParameter> ParameterId::parse(std::string_view text) {
    // A scalar's position in the name table is its code. Names such as "step01" and "band01" are
    // scalars despite their digits and are found here, before the families are tried.
    for (std::size_t code = 0; code < kScalarNames.size(); ++code) {
        if (kScalarNames[code].size() == text.size() && kScalarNames[code] == text) {
            return ParameterId(static_cast<ParameterCode>(code));
        }
    }
    if (const auto member = parse_indexed(text)) {
        return *member;
    }
    return fail(UnknownParameter(text));
}

std::optional<ParameterId> ParameterId::parse_indexed(std::string_view text) noexcept {
    for (std::size_t i = 0; i < kFamilies.size(); ++i) {
        const Family& family = kFamilies[i];
        // The exact length matters: "partial_attack_curve_01" starts with the prefix
        // "partial_attack_" and ends in two digits, and only its length keeps it out of that
        // family.
        if (text.size() != family.prefix.size() + 2 || !text.starts_with(family.prefix)) {
            continue;
        }
        const char tens = text[text.size() - 2];
        const char ones = text[text.size() - 1];
        if (tens < '0' || tens > '9' || ones < '0' || ones > '9') {
            continue;
        }
        // The prefixes differ and exactly two digits follow, so at most one
        // family fits: its verdict is final.
        const int number = (tens - '0') * 10 + (ones - '0');
        if (number == 0 || number > family.bound) {
            return std::nullopt;
        }
        // The number counts from one and the stored index from zero: "unison_pan_16" gives index
        // 15, while 00 and 17 were refused above.
        return ParameterId(static_cast<ParameterCode>(kFirstFamilyCode + i), static_cast<std::uint8_t>(number - 1));
    }
    return std::nullopt;
}

// The flag chooses the table, so a family prefix passed as not indexed is not found. The index is
// stored unchecked for a family and ignored for a scalar; within_bound tells whether it fits.
std::optional<ParameterId> ParameterId::from_canonical(std::string_view name, bool indexed,
                                                       std::uint8_t index) noexcept {
    if (name.size() < kShortestName || name.size() > kLongestName) {
        return std::nullopt;
    }
    if (!indexed) {
        for (std::size_t code = 0; code < kScalarNames.size(); ++code) {
            if (kScalarNames[code] == name) {
                return ParameterId(static_cast<ParameterCode>(code));
            }
        }
        return std::nullopt;
    }
    for (std::size_t i = 0; i < kFamilies.size(); ++i) {
        if (kFamilies[i].prefix == name) {
            return ParameterId(static_cast<ParameterCode>(kFirstFamilyCode + i), index);
        }
    }
    return std::nullopt;
}

float MappingValue::binary32_value() const noexcept {
    check(!is_binary64(), "binary32 payload asked of a binary64 value");
    return f32_;
}

double MappingValue::binary64_value() const noexcept {
    check(is_binary64(), "binary64 payload asked of a binary32 value");
    return f64_;
}

ParameterId ParameterValues::id_at(std::size_t i) const noexcept {
    check(i < ids_.size(), "parameter entry index out of range");
    return ids_[i];
}

MappingValue ParameterValues::value_at(std::size_t i) const noexcept {
    check(i < ids_.size(), "parameter entry index out of range");
    // Ids and values run in parallel, and precision_ names the array that holds the values.
    // Reading the other one would go out of bounds, since a switch of precision empties it.
    return precision_ == MapPrecision::Binary64 ? MappingValue::binary64(f64_[i]) : MappingValue::binary32(f32_[i]);
}

double ParameterValues::value_as_f64(std::size_t i) const noexcept {
    check(i < ids_.size(), "parameter entry index out of range");
    return precision_ == MapPrecision::Binary64 ? f64_[i] : static_cast<double>(f32_[i]);
}

std::optional<MappingValue> ParameterValues::get(ParameterId id) const noexcept {
    // The binary search relies on the ids being sorted, an order that set, remove and
    // retain_envelope_controls all preserve.
    const auto place = std::lower_bound(ids_.begin(), ids_.end(), id);
    if (place == ids_.end() || *place != id) {
        return std::nullopt;
    }
    return value_at(static_cast<std::size_t>(place - ids_.begin()));
}

void ParameterValues::convert_precision(bool binary64) {
    // Already in the wanted precision, so nothing is touched.
    if (binary64 == (precision_ == MapPrecision::Binary64)) return;
    if (binary64) {
        f64_.assign(f32_.begin(), f32_.end());
        f32_ = {};
        precision_ = MapPrecision::Binary64;
    } else {
        f32_.resize(f64_.size());
        // Narrowing rounds each value, and a later widening does not restore it: 0.1 comes back as
        // 0.10000000149011612.
        std::transform(f64_.begin(), f64_.end(), f32_.begin(), [](double v) { return static_cast<float>(v); });
        f64_ = {};
        precision_ = MapPrecision::Binary32;
    }
}

// Keeps the retrigger and the partial envelope parameters and drops the rest, packing the kept
// entries to the front of the same arrays.
void ParameterValues::retain_envelope_controls() {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < ids_.size(); ++i) {
        const ParameterCode code = ids_[i].code();
        // A range test on codes, so it depends on the enumerators between these two all being
        // envelope parameters. One inserted between them would be kept as well.
        const bool envelope =
            code >= ParameterCode::PartialEnvelopeAmount && code <= ParameterCode::PartialEnvelopeRetrigger;
        if (code != ParameterCode::Retrigger && !envelope) continue;
        // kept is at most i, so an entry is read before its place is overwritten, and the
        // survivors stay in sorted order.
        ids_[kept] = ids_[i];
        if (precision_ == MapPrecision::Binary64) {
            f64_[kept] = f64_[i];
        } else {
            f32_[kept] = f32_[i];
        }
        ++kept;
    }
    ids_.resize(kept);
    if (precision_ == MapPrecision::Binary64) {
        f64_.resize(kept);
    } else {
        f32_.resize(kept);
    }
}

// Inserts or replaces a value and returns the one it replaced, or nothing if the id was new. One
// binary64 value widens the whole store, while a binary32 value put into a binary64 store is
// widened on its own.
std::optional<MappingValue> ParameterValues::set(ParameterId id, MappingValue value) {
    if (value.is_binary64() && precision_ == MapPrecision::Binary32) {
        // Widening is exact; the store never goes back to binary32.
        std::vector<double> widened(f32_.begin(), f32_.end());
        // The new array is complete before a member changes, so a failed allocation leaves the
        // store as it was.
        f64_ = std::move(widened);
        f32_ = {};
        precision_ = MapPrecision::Binary64;
    }
    const auto place = std::lower_bound(ids_.begin(), ids_.end(), id);
    const auto at = static_cast<std::size_t>(place - ids_.begin());
    const bool present = place != ids_.end() && *place == id;
    std::optional<MappingValue> previous;
    if (present) {
        // Read before the slot is overwritten but after any widening, so a former binary32 value
        // can come back as binary64.
        previous = value_at(at);
    }
    if (precision_ == MapPrecision::Binary64) {
        const double stored = value.widened();
        if (present) {
            f64_[at] = stored;
        } else {
            // Inserted at the position the id will take, which keeps the two arrays aligned.
            f64_.insert(f64_.begin() + static_cast<std::ptrdiff_t>(at), stored);
        }
    } else {
        const float stored = value.binary32_value();
        if (present) {
            f32_[at] = stored;
        } else {
            f32_.insert(f32_.begin() + static_cast<std::ptrdiff_t>(at), stored);
        }
    }
    if (!present) {
        // The ids have not changed since the search, so the iterator is still valid here.
        ids_.insert(place, id);
    }
    return previous;
}

std::optional<MappingValue> ParameterValues::remove(ParameterId id) {
    const auto place = std::lower_bound(ids_.begin(), ids_.end(), id);
    if (place == ids_.end() || *place != id) {
        return std::nullopt;
    }
    // Turned into an offset first, because the erase below invalidates the iterator and the value
    // array needs the same position.
    const auto at = static_cast<std::ptrdiff_t>(place - ids_.begin());
    const MappingValue previous = value_at(static_cast<std::size_t>(at));
    ids_.erase(place);
    if (precision_ == MapPrecision::Binary64) {
        f64_.erase(f64_.begin() + at);
    } else {
        f32_.erase(f32_.begin() + at);
    }
    return previous;
}

// Converts nothing: it returns a copy after confirming that the plan has the precision and count
// of this store. Call convert_precision first if the precision differs.
ParameterValues ParameterValues::planned_view(ParameterLayout layout) const {
    check(layout.precision == precision_, "authored parameter domain must match planned layout");
    check(layout.count == ids_.size(), "authored parameter layout must match its source");
    return *this;
}

// Builds one value per catalog row in row order, taking the stored value or else the row's
// default. The result carries no ids, so its indices make sense only with the same rows, and a
// stored parameter that no row names is left out.
ParameterValueTable ParameterValueTable::from_catalog(MapPrecision precision, std::span<const ParameterDescriptor> rows,
                                                      const ParameterValues& values) {
    ParameterValueTable table;
    table.precision_ = precision;
    if (precision == MapPrecision::Binary64) {
        table.f64_.reserve(rows.size());
    } else {
        table.f32_.reserve(rows.size());
    }
    for (const ParameterDescriptor& row : rows) {
        const std::optional<MappingValue> stored = values.get(row.parameter);
        if (precision == MapPrecision::Binary64) {
            table.f64_.push_back(stored ? stored->widened() : static_cast<double>(row.default_value));
        } else if (!stored) {
            table.f32_.push_back(row.default_value);
        } else {
            // A binary64 store can feed a binary32 table; its values are rounded here.
            table.f32_.push_back(stored->is_binary64() ? static_cast<float>(stored->binary64_value())
                                                       : stored->binary32_value());
        }
    }
    return table;
}

// Copies a table into the planned precision. It can keep the precision or widen it, but asking for
// binary32 from a binary64 table fails the check.
ParameterValueTable ParameterValueTable::relayout(const ParameterValueTable& source, ParameterLayout layout) {
    check(layout.count == source.size(), "parameter table relayout length mismatch");
    ParameterValueTable table;
    table.precision_ = layout.precision;
    if (layout.precision == MapPrecision::Binary64) {
        table.f64_ = source.precision_ == MapPrecision::Binary64
                         ? source.f64_
                         : std::vector<double>(source.f32_.begin(), source.f32_.end());
    } else {
        check(source.precision_ == MapPrecision::Binary32, "parameter table relayout precision mismatch");
        table.f32_ = source.f32_;
    }
    return table;
}

std::size_t ParameterValueTable::size() const noexcept {
    return precision_ == MapPrecision::Binary64 ? f64_.size() : f32_.size();
}

MappingValue ParameterValueTable::value_at(std::size_t index) const noexcept {
    check(index < size(), "parameter table index out of range");
    return precision_ == MapPrecision::Binary64 ? MappingValue::binary64(f64_[index])
                                                : MappingValue::binary32(f32_[index]);
}

void ParameterValueTable::set_at(std::size_t index, MappingValue value) noexcept {
    check(index < size(), "parameter table index out of range");
    if (precision_ == MapPrecision::Binary64) {
        // A binary64 table takes either width, because widening loses nothing. A binary32 table
        // refuses a binary64 value and, unlike ParameterValues::set, does not widen itself.
        f64_[index] = value.widened();
    } else {
        check(!value.is_binary64(), "parameter table precision mismatch");
        f32_[index] = value.binary32_value();
    }
}

void ParameterValueTable::copy_from(const ParameterValueTable& other) noexcept {
    check(precision_ == other.precision_, "internal error: entered unreachable code: admitted parameter domain");
    check(size() == other.size(), "parameter table copy length mismatch");
    // Same lengths, so these copies reuse the existing storage.
    std::copy(other.f32_.begin(), other.f32_.end(), f32_.begin());
    // With equal precisions one of the two arrays is empty on both sides, so one of these copies
    // does nothing.
    std::copy(other.f64_.begin(), other.f64_.end(), f64_.begin());
}

namespace {

// Only the text is folded to lower case, so the word must be given in lower case. Letters outside
// A to Z are compared as they are.
bool equals_ignoring_case(std::string_view text, std::string_view word) noexcept {
    if (text.size() != word.size()) {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
        if (c != word[i]) {
            return false;
        }
    }
    return true;
}

bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }

// Decimal exponent of the leading significant digit of a validated decimal
// text without sign, saturated; only its sign matters to the caller.
long long leading_exponent(std::string_view text) noexcept {
    std::size_t i = 0;
    while (i < text.size() && is_digit(text[i])) {
        ++i;
    }
    // For "123.4" this starts at 2, the exponent of the digit 1. For "0.00123" it starts at 0 and
    // has dropped to -3 when the digit 1 is reached.
    long long position = static_cast<long long>(i) - 1;  // exponent of the digit at i
    long long leading = 0;
    bool significant = false;
    for (i = 0; i < text.size() && text[i] != 'e' && text[i] != 'E'; ++i) {
        if (text[i] == '.') {
            continue;
        }
        if (!significant && text[i] != '0') {
            significant = true;
            leading = position;
        }
        --position;
    }
    long long exponent = 0;
    if (i < text.size()) {
        ++i;
        // Reads the character after the e without a bounds test, which is valid because is_decimal
        // has required at least one digit there.
        const bool negative = text[i] == '-';
        if (text[i] == '+' || text[i] == '-') {
            ++i;
        }
        for (; i < text.size(); ++i) {
            // The cap stops a very long exponent from overflowing the integer; the sign of the sum
            // still comes out right for texts of realistic length.
            exponent = std::min<long long>(exponent * 10 + (text[i] - '0'), 1'000'000'000'000LL);
        }
        if (negative) {
            exponent = -exponent;
        }
    }
    return leading + exponent;
}

template <class T>
Result<T, ValueParseError> parse_decimal(std::string_view text, bool negative) {
    // text carries no sign; it has been checked against the decimal grammar.
    T value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars reports overflow and underflow with the same error and leaves the value alone, so
    // the exponent of the text must tell them apart: "1e400" gives 400 and becomes infinity,
    // "1e-400" gives -400 and becomes zero.
    if (error == std::errc::result_out_of_range) {
        // Past the finite range or below the smallest subnormal: round to
        // infinity or zero as correct rounding does.
        value = leading_exponent(text) > 0 ? std::numeric_limits<T>::infinity() : T{0};
    } else if (error != std::errc{} || end != text.data() + text.size()) {
        return fail(ValueParseError::Invalid);
    }
    // Applied last, so that "-0" gives negative zero and "-1e400" gives negative infinity.
    return negative ? -value : value;
}

// Accepts digits with an optional point and exponent, and the whole text must be used up. "5.",
// ".5" and "1e-3" pass; ".", "e5" and "1e" do not. A sign in front is refused, since the caller
// has already removed it.
bool is_decimal(std::string_view text) noexcept {
    std::size_t i = 0;
    std::size_t mantissa_digits = 0;
    while (i < text.size() && is_digit(text[i])) {
        ++i;
        ++mantissa_digits;
    }
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && is_digit(text[i])) {
            ++i;
            ++mantissa_digits;
        }
    }
    // Digits on either side of the point count, but there must be at least one.
    if (mantissa_digits == 0) {
        return false;
    }
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
            ++i;
        }
        std::size_t exponent_digits = 0;
        while (i < text.size() && is_digit(text[i])) {
            ++i;
            ++exponent_digits;
        }
        if (exponent_digits == 0) {
            return false;
        }
    }
    return i == text.size();
}

}  // namespace

Result<MappingValue, ValueParseError> parse_parameter_value(std::string_view text, bool binary64) {
    if (text.empty()) {
        return fail(ValueParseError::Empty);
    }
    bool negative = false;
    std::string_view body = text;
    if (body.front() == '+' || body.front() == '-') {
        negative = body.front() == '-';
        // At most one sign is removed, so "+-5" fails the grammar later. A lone "+" leaves an
        // empty body and is reported as invalid, not as empty.
        body.remove_prefix(1);
    }
    auto make = [&](double value) {
        return binary64 ? MappingValue::binary64(value) : MappingValue::binary32(static_cast<float>(value));
    };
    // The words are tried before the grammar, which would refuse them as not decimal.
    if (equals_ignoring_case(body, "inf") || equals_ignoring_case(body, "infinity")) {
        return make(negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity());
    }
    if (equals_ignoring_case(body, "nan")) {
        return make(negative ? -std::numeric_limits<double>::quiet_NaN() : std::numeric_limits<double>::quiet_NaN());
    }
    if (!is_decimal(body)) {
        return fail(ValueParseError::Invalid);
    }
    if (binary64) {
        ORRIN_ASSIGN_OR_RETURN(const auto value, parse_decimal<double>(body, negative));
        return MappingValue::binary64(value);
    }
    // Parsed directly as float. Going through double would round twice and could end on a
    // neighbouring value.
    ORRIN_ASSIGN_OR_RETURN(const auto value, parse_decimal<float>(body, negative));
    return MappingValue::binary32(value);
}

// Works out entry counts and byte sizes without allocating. There are three outcomes: no layout
// when there is nothing to lay out, an overflow error when the sizes do not fit, and otherwise a
// filled layout.
Result<std::optional<MappingValueLayout>, MappingValueLayout::Overflow> MappingValueLayout::plan(
    std::uint64_t base, std::span<const std::uint64_t> parts, std::uint64_t tail, bool wide_tail,
    MapPrecision precision) noexcept {
    // Only a missing list of parts counts as nothing. Parts that are all zero still give a layout,
    // with a count of 0.
    if (base == 0 && parts.empty()) {
        return std::nullopt;
    }
    constexpr std::uint64_t kLargest = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    std::uint64_t count = base;
    for (const std::uint64_t part : parts) {
        if (part > kLargest - count) {
            return fail(Overflow{});
        }
        count += part;
    }
    const std::uint64_t value_width = precision == MapPrecision::Binary64 ? 8 : 4;
    // Divides by 8 even for binary32, because wide_value_bytes takes 8 bytes per entry in either
    // precision.
    if (count > kLargest / 8) {
        return fail(Overflow{});
    }
    MappingValueLayout layout;
    layout.count = count;
    layout.precision = precision;
    layout.value_bytes = count * value_width;
    layout.wide_value_bytes = count * 8;
    // A tail counts only if it is shorter than the whole: with 10 entries, a tail of 4 is kept,
    // while a tail of 10 or more becomes 0.
    layout.tail_entries = tail < count ? tail : 0;
    const std::uint64_t tail_width = wide_tail ? 16 : 8;
    // This can fail only for the 16-byte width, as the tail is shorter than a count that already
    // fits at 8 bytes per entry.
    if (layout.tail_entries > kLargest / tail_width) {
        return fail(Overflow{});
    }
    layout.tail_bytes = layout.tail_entries * tail_width;
    return layout;
}

// Adds each region to a fixed base of 80 bytes and one allocation; an empty region adds neither.
// Ten binary32 entries with a wide tail of 4 give 80 + 40 + 80 + 64 = 264 bytes in 4 allocations.
dsp::StorageSize MappingValueLayout::resource_usage() const noexcept {
    dsp::StorageSize usage{80, 1};
    for (const std::uint64_t region : {value_bytes, wide_value_bytes, tail_bytes}) {
        usage.bytes = saturating_add(usage.bytes, region);
        usage.allocations += region != 0 ? 1 : 0;
    }
    return usage;
}

}  // namespace orrin::synth
