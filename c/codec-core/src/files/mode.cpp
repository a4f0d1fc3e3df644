/*
 * Computes the permission bits for a new file from the umask that procfs reports, falling back to
 * 077, which gives 0600, if none is read.
 */
#include "orrin/codec/files/mode.hpp"

#include <cstdio>

namespace orrin::codec {

mode_t new_file_mode() noexcept {
    std::FILE* status = std::fopen("/proc/self/status", "re");
    unsigned mask = 077;
    if (status != nullptr) {
        char line[256];
        while (std::fgets(line, sizeof line, status) != nullptr) {
            if (std::sscanf(line, "Umask: %o", &mask) == 1) break;
        }
        std::fclose(status);
    }
    return static_cast<mode_t>(0666 & ~mask);
}

}  // namespace orrin::codec
