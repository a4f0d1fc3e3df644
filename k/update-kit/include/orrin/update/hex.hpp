#pragma once

#include <cstddef>
#include <span>
#include <string>

namespace orrin::update {

// Lower-case hexadecimal, two digits a byte.
std::string hex_lower(std::span<const unsigned char> bytes);

}  // namespace orrin::update
