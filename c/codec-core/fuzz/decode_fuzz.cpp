// Arbitrary bytes through the decoder entry that file imports use.
#include <cstddef>
#include <cstdint>
#include <span>

extern "C" {
#include <libavutil/log.h>
}

#include "orrin/codec/audio/decode.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quiet = [] {
        av_log_set_level(AV_LOG_QUIET);
        return true;
    }();
    (void)quiet;
    // The first byte picks a container hint, so extension-driven probing is reached too.
    static constexpr const char* kHints[] = {"", "wav", "aiff", "flac", "mp3", "ogg", "m4a", "mka", "caf"};
    std::string_view hint;
    if (size > 0) {
        hint = kHints[data[0] % (sizeof(kHints) / sizeof(kHints[0]))];
        ++data;
        --size;
    }
    (void)orrin::codec::decode_audio_bytes(std::span(data, size), orrin::codec::DecodeLimits::short_import(), hint);
    return 0;
}
