// The design every precise-signals case plays: key 69 is tuned to 512 times
// the case's expected value, and a modulation maps the played frequency f
// onto the watched parameter of module 1 as 1 + (f / 512 - 1), so that the
// parameter's effective value is a binary64 constant binary32 cannot hold.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "orrin/synth/modular/patch/patch.hpp"

namespace orrin::vale::app {

inline constexpr std::size_t kPreciseCases = 4;
inline constexpr std::uint8_t kPreciseKey = 69;
inline constexpr std::uint32_t kPreciseNode = 1;

// "positive", "negative", "ulp", "adapter".
std::string_view precise_case_name(std::uint8_t case_index);
// 1 + 2^-29, 1 - 2^-29, 1 + 2^-52, 1 + 2^-29.
double precise_expected_value(std::uint8_t case_index);
// "gain" for the first three cases, "ratio" for the adapter.
std::string_view precise_parameter_name(std::uint8_t case_index);
// "Effective " and the expected value's shortest positional text.
std::string precise_effective_text(std::uint8_t case_index);
// "IEEE-754 bits: 0x" and the expected value's 16 lower-case hex digits.
std::string precise_bits_text(std::uint8_t case_index);

// The initial design of a case (quality x1); a case index above 3 is a
// broken invariant.
synth::Patch precise_fixture_design(std::uint8_t case_index);
// The same design at quality x2: the one change the scenario makes.
synth::Patch precise_final_design(std::uint8_t case_index);

}  // namespace orrin::vale::app
