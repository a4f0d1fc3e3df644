#include "orrin/synth/modular/patch/ports.hpp"

#include "orrin/synth/modular/kinds/records.hpp"

namespace orrin::synth {

namespace {

constexpr std::string_view kLabels[kPortSignalCount] = {
    "audio", "Hz", "st", "cent", "dB", "gate", "0\u20261", "\u00b11", "scalar", "ms", "/s", "dB/oct", "Q",
};

}  // namespace

std::string_view label(PortSignal signal) noexcept { return kLabels[static_cast<std::size_t>(signal)]; }

bool port_lists_addressable(std::span<const PortDescriptor> inputs, std::span<const PortDescriptor> outputs) noexcept {
    if (inputs.size() > 256 || outputs.size() > 256) return false;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        const PortFallback f = inputs[i].fallback;
        if (f.kind == PortFallbackKind::Input && f.argument >= i) return false;
    }
    return true;
}

std::span<const PortDescriptor> NodeKind::inputs() const noexcept { return kinds::record(code_).inputs(*this); }

std::span<const PortDescriptor> NodeKind::outputs() const noexcept { return kinds::record(code_).outputs(*this); }

}  // namespace orrin::synth
