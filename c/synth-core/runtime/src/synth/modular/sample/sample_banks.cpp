/*
 * Joins one channel of several interleaved sample banks into a single run of floats, in bank
 * order, with the optional trailing bank last.
 */
#include "orrin/synth/modular/sample/sample_banks.hpp"

#include "orrin/base/assert.hpp"

namespace orrin::synth::sample_banks {

namespace {

void append(std::vector<float>& out, const Bank& bank, std::size_t channel) {
    check(bank.channels > 0 && channel < bank.channels, "index out of bounds");
    // With 2 channels, channel 1 takes values 1, 3, 5; values short of a full frame are left out.
    const std::size_t frames = bank.values.size() / bank.channels;
    for (std::size_t f = 0; f < frames; ++f) out.push_back(bank.values[f * bank.channels + channel]);
}

}  // namespace

std::vector<float> gather_channel(std::span<const Bank> banks, const Bank* trailing, std::size_t channel) {
    std::vector<float> out;
    out.reserve(4);
    for (const Bank& bank : banks) append(out, bank, channel);
    if (trailing != nullptr) append(out, *trailing, channel);
    return out;
}

}  // namespace orrin::synth::sample_banks
