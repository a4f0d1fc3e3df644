// Arbitrary bytes as a sealed container: an accepted container re-encodes to
// the same bytes. The input also seeds two sections that must survive a seal
// and an open unchanged, so the accepting path is reached without forging a
// digest.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>

#include "orrin/synth/project/document/sealed.hpp"

using namespace orrin::synth;

namespace {
constexpr std::string_view kTag = "BNTEMPO\n";
constexpr std::uint64_t kLimit = 0x10100000;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> input(data, size);
    if (const auto sections = SealedDocument::decode(input, kTag, 1, kLimit)) {
        const auto again = SealedDocument::encode(kTag, 1, sections->first, sections->second, kLimit);
        if (!again || !std::equal(again->begin(), again->end(), input.begin(), input.end())) std::abort();
    }

    const std::size_t split = size == 0 ? 0 : data[0] % size;
    const auto first = input.subspan(0, split);
    const auto second = input.subspan(split);
    const auto sealed = SealedDocument::encode(kTag, 1, first, second, kLimit);
    if (!sealed) std::abort();
    const auto opened = SealedDocument::decode(*sealed, kTag, 1, kLimit);
    if (!opened || !std::ranges::equal(opened->first, first) || !std::ranges::equal(opened->second, second)) {
        std::abort();
    }
    if (SealedDocument::decode(*sealed, kTag, 2, kLimit).error() != SealedDocumentError::UnsupportedVersion) {
        std::abort();
    }
    return 0;
}
