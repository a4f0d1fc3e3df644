// Arbitrary bytes as a scene document, read without and with a budget. A
// document that reads is canonical: written again at its own level it gives
// the input back, and its digest is the input's. A refused read, and a read
// scene once dropped, leave nothing reserved.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "orrin/synth/scene/document/scene.hpp"

using namespace orrin::synth;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> input(data, size);
    const auto plain = SceneDocument::decode(input, {});
    if (plain) {
        const std::uint32_t level = input[16] | input[17] << 8 | input[18] << 16 | std::uint32_t{input[19]} << 24;
        const auto again = SceneDocument::encode(plain->sample_rate, plain->description, plain->config, level);
        if (!again || !std::ranges::equal(*again, input) || plain->digest != sha256(input)) std::abort();
    }
    const orrin::dsp::SynthesisBudget budget({1 << 24, 4096});
    {
        const auto budgeted = SceneDocument::decode(input, SceneDecodeContext{budget});
        // A budget can only refuse more (its limits), never accept more.
        if (budgeted.has_value() && !plain.has_value()) std::abort();
    }
    if (budget.retained() != orrin::dsp::StorageSize{}) std::abort();
    return 0;
}
