// Arbitrary bytes as a patch document: reading never crashes, and whatever
// reads writes back to a text that reads as the same patch and writes the same
// text again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "orrin/synth/modular/patch/patch_json.hpp"

using namespace orrin::synth;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto patch = parse_patch_json(text);
    if (!patch) {
        (void)patch.error().message();
        return 0;
    }
    const auto written = patch_to_json(*patch);
    if (!written) {
        // Pretty text may outgrow the cap of the compact input it came from.
        if (written.error().kind() == PatchError::Kind::Invalid) return 0;
        std::abort();
    }
    const auto again = parse_patch_json(*written);
    if (!again || !(*again == *patch)) std::abort();
    const auto rewritten = patch_to_json(*again);
    if (!rewritten || *rewritten != *written) std::abort();
    return 0;
}
