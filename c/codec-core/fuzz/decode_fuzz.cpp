// Arbitrary bytes through the decoder entry that file imports use; whatever
// decodes stays within its limits.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>

#include "orrin/codec/audio/decode.hpp"
#include "within_limits.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The first byte picks a container hint, so extension-driven probing is reached
    // too, and from 18 on the long-import limits.
    static constexpr const char* kHints[] = {"", "wav", "aiff", "flac", "mp3", "ogg", "m4a", "mka", "caf"};
    constexpr std::size_t kHintCount = sizeof(kHints) / sizeof(kHints[0]);
    std::string_view hint;
    auto limits = orrin::codec::DecodeLimits::short_import();
    if (size > 0) {
        hint = kHints[data[0] % kHintCount];
        if ((data[0] / kHintCount) % 2 == 1) limits = orrin::codec::DecodeLimits::long_import();
        ++data;
        --size;
    }
    const auto decoded = orrin::codec::decode_audio_bytes(std::span(data, size), limits, hint);
    if (decoded && !orrin::codec::fuzz::within_limits(*decoded, limits)) std::abort();
    return 0;
}
