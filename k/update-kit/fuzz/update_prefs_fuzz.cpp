// Any bytes: the preferences reader gives a record or an error; a record
// written and read back is equal.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "orrin/update/prefs/prefs.hpp"

using namespace orrin::update;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto prefs = parse_update_prefs(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!prefs) return 0;
    const auto text = write_update_prefs_json(*prefs);
    if (!text) std::abort();
    const auto again = parse_update_prefs(*text);
    if (!again || !(*again == *prefs)) std::abort();
    return 0;
}
