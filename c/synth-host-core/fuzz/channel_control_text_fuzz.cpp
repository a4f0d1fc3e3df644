// Reads arbitrary bytes as a host's text for each channel control kind. Each
// gives none or a normalized value in 0..=1; an accepted value renders as a
// text that reads back, and the value read from a rendered text renders and
// reads back equal (the first rendering keeps nine decimals, and a tiny
// negative bend shows "-0.000000000", which reads as the centre).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "orrin/synth_host/channel/identities/descriptions.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orrin::synth_host;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (std::uint8_t k = 0; k < kChannelControlKindCount; ++k) {
        const auto kind = static_cast<ChannelControlKind>(k);
        const auto value = channel_control_value(kind, text);
        if (!value) continue;
        if (!(*value >= 0.0 && *value <= 1.0)) std::abort();
        const auto shown = channel_control_text(kind, *value);
        const auto again = channel_control_value(kind, shown);
        if (!again) std::abort();
        const auto settled = channel_control_value(kind, channel_control_text(kind, *again));
        if (!settled || *settled != *again) std::abort();
    }
    return 0;
}
