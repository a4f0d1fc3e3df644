// Any bytes through every typed-text check: each gives a value or nothing,
// never stops; a value is finite, inside its member's bound, and its shortest
// text reads back as the same value.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <string_view>

#include "orrin/base/shortest_digits.hpp"
#include "orrin/vale/workbench/panels/text_checks.hpp"

namespace {

using namespace orrin;
using namespace orrin::vale::workbench;

void require(bool holds) {
    if (!holds) std::abort();
}

// The precision decides the digits: 0.1 held as a float prints as 0.1, while the same value
// printed as a double needs 0.10000000149011612.
std::string shortest_text(double value, bool binary32) {
    const ShortestDigits d = binary32 ? shortest_digits(static_cast<float>(value)) : shortest_digits(value);
    std::string text(plain_decimal_size(d), '\0');
    // The buffer is sized first, then cut to the end pointer that the writer returns.
    text.resize(static_cast<std::size_t>(write_plain_decimal(d, text.data()) - text.data()));
    return text;
}

// Nothing is a valid answer and passes. Both bounds are inclusive, and binary32 says that the
// value must be a float widened to double.
void check(std::optional<double> value, double minimum, double maximum, bool binary32) {
    if (!value) return;
    require(std::isfinite(*value) && minimum <= *value && *value <= maximum);
    if (binary32) require(static_cast<double>(static_cast<float>(*value)) == *value);
    const std::string text = shortest_text(*value, binary32);
    constexpr double kHuge = std::numeric_limits<double>::max();
    // The text must be read back in the precision it was written in: 0.1 read as a double differs
    // from 0.1 read as a float. The ranged check with false rounds to a float, and its huge bounds
    // keep the range from interfering.
    const auto again = binary32 ? ranged_text_check(-kHuge, kHuge, false, text) : finite_text_check(false, text);
    require(again && *again == *value);
}

// The limits 1 and 64 here and ±2 below are repeated as bounds in the parameter checks at the end;
// change them together.
const synth::ParameterDescriptor kDiscrete{
    "Steps", 1.0f, 64.0f, 1.0f, 0.0f, {}, synth::ParameterUnit::Hertz, synth::ParameterScale::Discrete};
const synth::ParameterDescriptor kLinear{
    "Level", -2.0f, 2.0f, 0.0f, 0.0f, {}, synth::ParameterUnit::Hertz, synth::ParameterScale::Linear};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    constexpr double kInf = std::numeric_limits<double>::infinity();
    // Infinite bounds leave just the finiteness and the round trip to test.
    check(finite_text_check(false, text), -kInf, kInf, false);
    if (auto v = finite_text_check(true, text)) require(*v == std::trunc(*v));
    check(comb_lowest_pitch_text_check(text), 20, 1000, false);
    check(ranged_text_check(-1e6, 1e6, false, text), -1e6, 1e6, true);
    check(ranged_text_check(0, 1, true, text), 0, 1, false);
    for (const auto control :
         {synth::GlobalControl::Attack, synth::GlobalControl::ReferenceFrequency, synth::GlobalControl::PlayMode}) {
        const synth::ControlLaw& law = synth::ControlLaw::of(control);
        const auto v = control_law_text_check(law, text);
        // Asked of the law itself, in addition to the plain range check that follows.
        if (v) require(law.admits(*v));
        check(v, law.minimum, law.maximum, !law.binary64);
    }
    check(master_transpose_text_check(text), -96, 96, true);
    check(master_fine_tune_text_check(text), -1200, 1200, true);
    // The bound is 2^53, up to which a double holds each whole number exactly.
    check(clock_position_text_check(text), -9007199254740992.0, 9007199254740992.0, false);
    const auto tempo = clock_tempo_text_check(text);
    // The range check below would let 0 through, as its lower bound is inclusive, so a zero tempo
    // is ruled out here.
    if (tempo) require(*tempo > 0.0);
    check(tempo, 0, 1000000, false);
    check(count_text_check(16, text), 1, 16, false);
    // The flag selects the precision: false must give a float value, true on the next line may
    // give any double.
    check(parameter_text_check(kDiscrete, false, text), 1, 64, true);
    check(parameter_text_check(kLinear, true, text), -2, 2, false);
    (void)decimal_text_is_whole(text);
    return 0;
}
