/*
 * Holds the range, default, unit and scale of each global control in one constant table, and
 * answers questions about values from it. A control's index is its row number, which the build
 * verifies, so lookups are plain indexing. The value tests share within_value_law and then differ
 * in how they treat precision: admits takes a number that can be rounded into the law, accepts
 * wants one that is already exact. value_at goes the other way, from a position in 0..1 to a value
 * of the law.
 */
#include "orrin/synth/modular/laws/control.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>

#include "orrin/base/assert.hpp"
#include "orrin/base/bit_cast.hpp"
#include "orrin/base/cpu/lanes/transcendental.hpp"

namespace orrin::synth {
namespace {

using G = GlobalControl;

// In each list the values count up from 0 in steps of 1, and the law that uses the list runs from
// 0 to the last value. kPriority has three entries, so its law ends at 2.0; a new entry needs a
// larger maximum there.
constexpr ControlChoice kPlayMode[] = {{"Polyphonic", 0.0}, {"Monophonic", 1.0}};
constexpr ControlChoice kPriority[] = {{"Last played", 0.0}, {"Highest key", 1.0}, {"Lowest key", 2.0}};
constexpr ControlChoice kOnOff[] = {{"Off", 0.0}, {"On", 1.0}};
constexpr ControlChoice kLegatoVelocity[] = {{"Keep first note", 0.0}, {"Follow each note", 1.0}};
constexpr ControlChoice kGlideApplication[] = {{"Every note", 0.0}, {"Overlapping notes only", 1.0}};
constexpr ControlChoice kGlideLaw[] = {{"Off", 0.0}, {"Linear rate", 1.0}, {"Exponential time constant", 2.0}};

constexpr std::uint8_t kLin = ControlLaw::kLinear;
constexpr std::uint8_t kLog = ControlLaw::kLogarithmic;
constexpr std::uint8_t kDis = ControlLaw::kDiscrete;

// Defaults and minima written as binary32 literals are the binary32 values widened.
// clang-format off
constexpr ControlLaw kLaws[kGlobalControlCount] = {
    {"Attack", "ms", {}, 0.5, 20000.0, 5.0, G::Attack, kLog, false},
    {"Decay", "ms", {}, 1.0, 20000.0, 150.0, G::Decay, kLog, false},
    {"Sustain", "linear", {}, 0.0, 1.0, static_cast<double>(0.7f), G::Sustain, kLin, false},
    {"Release", "ms", {}, 2.0, 30000.0, 250.0, G::Release, kLog, false},
    {"Voice gain", "linear", {}, 0.0, 4.0, 0.5, G::VoiceGain, kLin, false},
    {"Velocity amount", "linear", {}, 0.0, 1.0, 1.0, G::VelocityAmount, kLin, false},
    {"Play mode", "", kPlayMode, 0.0, 1.0, 0.0, G::PlayMode, kDis, false},
    {"Note priority", "", kPriority, 0.0, 2.0, 0.0, G::NotePriority, kDis, false},
    {"Legato", "", kOnOff, 0.0, 1.0, 1.0, G::Legato, kDis, false},
    {"Legato velocity", "", kLegatoVelocity, 0.0, 1.0, 0.0, G::LegatoVelocity, kDis, false},
    {"Glide application", "", kGlideApplication, 0.0, 1.0, 1.0, G::GlideApplication, kDis, false},
    {"Glide law", "", kGlideLaw, 0.0, 2.0, 0.0, G::GlideLaw, kDis, false},
    {"Linear glide rise", "st/s", {}, 0.0, 1e9, 24.0, G::LinearGlideRise, kLin, false},
    {"Linear glide fall", "st/s", {}, 0.0, 1e9, 36.0, G::LinearGlideFall, kLin, false},
    {"Exponential glide rise", "ms", {}, static_cast<double>(0.01f), 60000.0, 80.0, G::ExponentialGlideRise, kLog,
     false},
    {"Exponential glide fall", "ms", {}, static_cast<double>(0.01f), 60000.0, 120.0, G::ExponentialGlideFall, kLog,
     false},
    {"Master transpose", "st", {}, -96.0, 96.0, 0.0, G::MasterTranspose, kLin, false},
    {"Master fine tune", "cent", {}, -1200.0, 1200.0, 0.0, G::MasterFineTune, kLin, false},
    {"Override reference", "", kOnOff, 0.0, 1.0, 0.0, G::OverrideReference, kDis, false},
    {"Reference frequency", "Hz", {}, 0.000001, 1000000.0, 440.0, G::ReferenceFrequency, kLog, true},
};
// clang-format on

constexpr bool laws_in_control_order() {
    // Compares each row's own control with its place in the table. Exchanging the Attack and Decay
    // rows, for example, makes this false at i = 0 and stops the build.
    for (std::size_t i = 0; i < kGlobalControlCount; ++i) {
        if (index_of(kLaws[i].control) != i) return false;
    }
    return true;
}
static_assert(laws_in_control_order());

// Rounds to the nearest binary32 value and widens it again: 0.5 comes back unchanged, 0.7 comes
// back as about 0.699999988.
double narrowed(double value) noexcept { return static_cast<double>(static_cast<float>(value)); }

}  // namespace

// Tests the index before the cast, so no GlobalControl outside the table is made from a raw byte:
// 19 gives the last control, 20 gives nullopt.
std::optional<GlobalControl> global_control(std::uint8_t index) noexcept {
    if (index >= kGlobalControlCount) return std::nullopt;
    return static_cast<GlobalControl>(index);
}

std::span<const ControlLaw> control_laws() noexcept { return kLaws; }

std::string_view global_control_variant_name(std::uint8_t index) noexcept {
    // Entries follow control order, as in kLaws, but the names are not the titles there: row 4 is
    // "Gain" here and "Voice gain" in the law.
    static constexpr std::array<std::string_view, 20> kVariantNames{
        "Attack",
        "Decay",
        "Sustain",
        "Release",
        "Gain",
        "VelocityAmount",
        "PlayMode",
        "Priority",
        "Legato",
        "LegatoVelocity",
        "GlideApplication",
        "GlideMode",
        "LinearGlideRise",
        "LinearGlideFall",
        "ExponentialGlideRise",
        "ExponentialGlideFall",
        "Transpose",
        "Fine",
        "ReferenceEnabled",
        "ReferenceHz",
    };
    return index < kVariantNames.size() ? kVariantNames[index] : std::string_view();
}

const ControlLaw& ControlLaw::of(GlobalControl control) noexcept { return kLaws[index_of(control)]; }

bool within_value_law(double value, double minimum, double maximum, bool whole_numbers) noexcept {
    // Written so that NaN, which fails both comparisons, is refused too.
    if (!(value >= minimum && value <= maximum)) return false;
    // For whole-number laws a fraction is refused, not rounded: 1.0 passes and 1.5 fails.
    return !whole_numbers || value == std::trunc(value);
}

bool ControlLaw::admits(double value) const noexcept {
    if (!std::isfinite(value) || !within_value_law(value, minimum, maximum, scale == kDiscrete)) return false;
    if (binary64) return true;
    // The value is tested again after rounding because rounding can cross a bound that is not
    // itself a binary32 value. The glide minimum is 0.01f widened for this reason: an input of
    // 0.01 rounds exactly onto it and is admitted, whereas a minimum of plain 0.01 would lie just
    // above the rounded value.
    const double rounded = narrowed(value);
    return std::isfinite(rounded) && rounded >= minimum && rounded <= maximum;
}

bool ControlLaw::accepts(double value) const noexcept {
    if (!std::isfinite(value) || !within_value_law(value, minimum, maximum, scale == kDiscrete)) return false;
    // Comparing bits asks whether narrowing changes anything: 0.5 is accepted, while 0.7 is
    // admitted by admits but not accepted here.
    return binary64 || orrin::bit_cast<std::uint64_t>(narrowed(value)) == orrin::bit_cast<std::uint64_t>(value);
}

double ControlLaw::value_at(double position) const noexcept {
    // std::clamp below requires ordered bounds.
    check(minimum <= maximum, "control law minimum exceeds its maximum");
    // A NaN position reads as the bottom of the range.
    const double p = std::isnan(position) ? 0.0 : std::clamp(position, 0.0, 1.0);
    // The logarithmic form needs a minimum above zero, which the kLog rows have. For Decay, 1 to
    // 20000 ms, position 0.5 gives 1 * 20000^0.5, about 141.4 ms; a linear law would give about
    // 10000.
    double value =
        scale == kLogarithmic ? minimum * math::pow(maximum / minimum, p) : minimum + p * (maximum - minimum);
    value = std::clamp(value, minimum, maximum);
    // Rounding splits the travel among the choices: with a range of 0 to 2, position 0.2 gives 0.4
    // and selects 0, while 0.25 gives 0.5 and selects 1.
    if (scale == kDiscrete) value = std::round(value);
    return binary64 ? value : narrowed(value);
}

}  // namespace orrin::synth
