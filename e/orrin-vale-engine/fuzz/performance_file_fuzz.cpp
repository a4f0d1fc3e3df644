// Reads arbitrary bytes as a performance file through the path the service
// opens. Any input gives a file of the kind its first bytes name, or one
// non-empty failure text.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "orrin/service/performance/files.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using orrin::service::PerformanceFileKind;
    const int fd = ::memfd_create("performance-file", MFD_CLOEXEC);
    if (fd < 0) std::abort();
    for (std::size_t done = 0; done < size;) {
        const ssize_t wrote = ::write(fd, data + done, size - done);
        if (wrote <= 0) std::abort();
        done += static_cast<std::size_t>(wrote);
    }
    const auto file = orrin::service::read_performance_file("/proc/self/fd/" + std::to_string(fd));
    ::close(fd);
    if (!file) {
        if (file.error().empty()) std::abort();
        return 0;
    }
    const std::string head(reinterpret_cast<const char*>(data), size < 8 ? size : 8);
    const PerformanceFileKind expected = head == "BNTEMPO\n"    ? PerformanceFileKind::Tempo
                                         : head == "BNAUTO\r\n" ? PerformanceFileKind::Automation
                                                                : PerformanceFileKind::Project;
    if (file->kind != expected) std::abort();
    return 0;
}
