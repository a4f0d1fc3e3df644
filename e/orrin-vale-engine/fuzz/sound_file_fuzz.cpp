// Reads arbitrary bytes as a sound file the user chose: a preset document, a
// bare patch or neither. Any input gives a sound, with a document exactly
// when the bytes were read as a preset, or one non-empty refusal.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "orrin/service/performance/sound_files.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using orrin::service::SoundFileError;
    const int fd = ::memfd_create("sound-file", MFD_CLOEXEC);
    if (fd < 0) std::abort();
    for (std::size_t done = 0; done < size;) {
        const ssize_t wrote = ::write(fd, data + done, size - done);
        if (wrote <= 0) std::abort();
        done += static_cast<std::size_t>(wrote);
    }
    const auto loaded = orrin::service::load_sound_file("/proc/self/fd/" + std::to_string(fd), std::nullopt);
    ::close(fd);
    if (!loaded) {
        if (loaded.error().message().empty()) std::abort();
        // A regular file within the limit is always read.
        if (loaded.error().kind() == SoundFileError::Kind::Io ||
            loaded.error().kind() == SoundFileError::Kind::TooLarge) {
            std::abort();
        }
        return 0;
    }
    // A preset keeps the sound it decoded.
    if (loaded->document && loaded->document->sound().digest() != loaded->sound.digest()) std::abort();
    return 0;
}
