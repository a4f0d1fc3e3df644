// Arbitrary bytes as a Scala scale and a keyboard map (split at the first NUL
// byte; without one, both read the whole input), prepared into a key table. A
// map that reads writes to a text that reads back as the same map and writes
// the same text again.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>

#include "orrin/synth/project/document/bytes.hpp"
#include "orrin/synth/tuning/model.hpp"
#include "orrin/synth/tuning/scala.hpp"

using namespace orrin::synth::tuning;
using orrin::synth::is_valid_utf8;

namespace {

std::span<const std::uint8_t> bytes_of(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

void check_prepared(const PreparedTuning& prepared) {
    for (const double hz : prepared.key_hz) {
        if (hz != 0.0 && !(hz >= kMinHz && hz <= kMaxHz)) std::abort();
    }
    if (!(prepared.reference_hz >= kMinHz && prepared.reference_hz <= kMaxHz) || prepared.reference_key > 127) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> input(data, size);
    const auto split = std::find(input.begin(), input.end(), std::uint8_t{0});
    const auto scale_bytes =
        split == input.end() ? input : input.first(static_cast<std::size_t>(split - input.begin()));
    const auto map_bytes = split == input.end() ? input : input.subspan(scale_bytes.size() + 1);

    // UTF-8 input is kept as it is; anything else is read as ISO-8859-1.
    if (const auto text = ScalaReader::read_text(input)) {
        if (!is_valid_utf8(bytes_of(*text))) std::abort();
        if (is_valid_utf8(input) && !std::ranges::equal(bytes_of(*text), input)) std::abort();
    }

    const auto scale = parse_scala_scale(scale_bytes);
    if (scale && (!scale->validate() || !is_valid_utf8(bytes_of(scale->name)))) std::abort();
    const auto mapping = parse_keyboard_map(map_bytes);
    if (mapping) {
        if (!mapping->validate()) std::abort();
        const auto text = to_kbm_text(*mapping);
        if (!text) std::abort();
        const auto back = parse_keyboard_map(*text);
        if (!back || *back != *mapping) std::abort();
        const auto again = to_kbm_text(*back);
        if (!again || *again != *text) std::abort();
    }
    if (scale && mapping) {
        if (const auto prepared = PreparedTuning::prepare(ScaleTuning{*scale, *mapping})) {
            check_prepared(*prepared);
            // The reference key sounds the reference frequency itself.
            const std::uint8_t key = mapping->reference_key;
            if (key >= mapping->first_key && key <= mapping->last_key &&
                prepared->key_hz[key] != mapping->reference_hz) {
                std::abort();
            }
        }
    } else if (scale) {
        // Linear map with the scale alone, as a patch without a .kbm uses it.
        if (const auto prepared = PreparedTuning::prepare(ScaleTuning{*scale, KeyboardMapping{}}))
            check_prepared(*prepared);
    }
    return 0;
}
