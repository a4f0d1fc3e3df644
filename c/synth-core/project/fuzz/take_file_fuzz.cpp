// Arbitrary bytes as a take file: an accepted file re-encodes to exactly its
// bytes; a refusal is a file error (too large, invalid, unsupported version,
// a bad rate or a take out of order).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "orrin/synth/recording/take/take_file.hpp"

using namespace orrin::synth;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> input(data, size);
    const auto take = performance_file::decode(input);
    if (!take) {
        switch (take.error()) {
            case RecordingError::TooLarge:
            case RecordingError::InvalidFile:
            case RecordingError::UnsupportedVersion:
            case RecordingError::InvalidSampleRate:
            case RecordingError::InvalidTake: return 0;
            default: std::abort();
        }
    }
    const auto bytes = performance_file::encode(*take);
    if (!bytes || !std::ranges::equal(*bytes, input)) std::abort();
    return 0;
}
