// WAV export of float PCM.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <span>

#include "orrin/codec/audio/error.hpp"
#include "orrin/pcm/layout/conversion.hpp"

namespace orrin::codec {

// What a write does with a symbolic link at its path.
enum class LinkAtPath : std::uint8_t {
    // The file the link names is replaced and the link stays: a user's own
    // export through a link they made.
    Follow,
    // The link itself is replaced by the new file, so nothing outside the
    // folder changes: a folder of outside input (shared, downloaded, unpacked).
    Replace,
};

// Writes a mono or stereo buffer as a RIFF/WAVE file of 32-bit float samples
// (extensible "fmt " chunk, IEEE-float sub-format). The file is written beside
// `path` under a private temporary name and renamed into place only once
// complete, so a failed export leaves any earlier file at `path` untouched. The
// new file keeps the mode of the regular file it replaces. A symbolic link at
// `path` is handled as `links` says; when followed, the temporary is written
// beside the file the link names. Temporaries of the target left by a write
// that was killed are removed when the next write of it starts. An invalid
// buffer is refused before anything is created.
std::expected<void, CodecError> write_wav_f32(const std::filesystem::path& path, const pcm::PcmBuffer& buffer,
                                              LinkAtPath links = LinkAtPath::Follow);

// Streams a stereo 32-bit float WAV block by block, so an export of any length
// keeps only its block in memory. Like write_wav_f32 it writes a temporary file
// beside the target and renames it into place in finish(); a writer destroyed
// before finish() removes its temporary file and leaves the target untouched.
class WavF32StreamWriter {
public:
    // Refuses a rate outside 1..=536,870,911 (the byte rate must fit 32 bits).
    static std::expected<WavF32StreamWriter, CodecError> open(const std::filesystem::path& path,
                                                              std::uint32_t sample_rate,
                                                              LinkAtPath links = LinkAtPath::Follow);

    WavF32StreamWriter(WavF32StreamWriter&&) noexcept;
    WavF32StreamWriter& operator=(WavF32StreamWriter&&) noexcept;
    ~WavF32StreamWriter();

    // Appends interleaved stereo frames. A block with an odd sample count, a
    // non-finite sample, or one that would push the data past the RIFF size limit
    // is refused whole and writes nothing. A block the file system does not take
    // fails this write, every later one and finish().
    std::expected<void, CodecError> write(std::span<const float> interleaved);

    // Completes the header sizes, syncs and renames into place. The writer is
    // spent afterwards, whatever the outcome; on failure the target is as it was.
    std::expected<void, CodecError> finish();

    std::uint64_t frames_written() const noexcept;

private:
    struct State;
    explicit WavF32StreamWriter(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace orrin::codec
