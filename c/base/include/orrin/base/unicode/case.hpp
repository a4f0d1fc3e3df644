// Full Unicode case mappings of UTF-8 text (Unicode 15.0, pinned by the
// committed tables), without language rules, so that nothing links ICU.
#pragma once

#include <string>
#include <string_view>

namespace orrin::unicode {

// The full lower-case form; capital sigma becomes final sigma where it ends a
// word. Bytes that are not UTF-8 stay as they are.
std::string lower_case(std::string_view text);

// The full upper-case form ("ß" becomes "SS"). Bytes that are not UTF-8 stay
// as they are.
std::string upper_case(std::string_view text);

}  // namespace orrin::unicode
