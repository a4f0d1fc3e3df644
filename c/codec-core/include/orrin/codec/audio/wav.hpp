// WAV export of float PCM.
#pragma once

#include <expected>
#include <filesystem>

#include "orrin/codec/audio/error.hpp"
#include "orrin/pcm/layout/conversion.hpp"

namespace orrin::codec {

// Writes a mono or stereo buffer as a RIFF/WAVE file of 32-bit float samples
// (extensible "fmt " chunk, IEEE-float sub-format). The file is written beside
// `path` under a temporary name and renamed into place only once complete, so a
// failed export leaves any earlier file at `path` untouched. An invalid buffer is
// refused before anything is created.
std::expected<void, CodecError> write_wav_f32(const std::filesystem::path& path, const pcm::PcmBuffer& buffer);

}  // namespace orrin::codec
