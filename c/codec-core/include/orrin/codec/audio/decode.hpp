// Decoding of one imported audio file into interleaved float PCM under explicit
// limits. Imported files are outside input: every count is checked before the
// output grows past what the limits allow.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string_view>

#include "orrin/codec/audio/error.hpp"
#include "orrin/pcm/layout/conversion.hpp"

namespace orrin::codec {

struct DecodeLimits {
    std::uint64_t max_encoded_bytes = 0;
    std::uint64_t max_channels = 0;
    // Whole seconds: frames may not exceed sample rate × this.
    std::uint64_t max_seconds = 0;
    std::uint64_t max_frames = 0;
    // Frames × channels.
    std::uint64_t max_samples = 0;
    std::uint32_t min_sample_rate = 0;
    std::uint32_t max_sample_rate = 0;

    // The engine's profile for short one-shot sounds (wavetable and grain sources).
    static constexpr DecodeLimits short_import() noexcept { return {16'777'216, 2, 9, 65'536, 131'072, 8000, 384'000}; }
    // The engine's profile for long sample imports.
    static constexpr DecodeLimits long_import() noexcept {
        return {16'777'216, 2, 263, 2'097'152, 2'097'152, 8000, 384'000};
    }
};

// Whatever the limits, the decoding library never allocates a single block
// larger than twice the larger of long_import()'s encoded bytes and its samples
// as doubles (32 MiB); the cap holds for the whole process.

// Reads the file at `path`. Anything but a regular file is refused without
// blocking (a FIFO with no writer returns at once).
std::expected<pcm::PcmBuffer, CodecError> decode_audio_file(const std::filesystem::path& path,
                                                            const DecodeLimits& limits);

// Decodes encoded bytes held in memory. `extension` (without the dot, may be
// empty) only hints the container probe.
std::expected<pcm::PcmBuffer, CodecError> decode_audio_bytes(std::span<const std::uint8_t> bytes,
                                                             const DecodeLimits& limits,
                                                             std::string_view extension = {});

}  // namespace orrin::codec
