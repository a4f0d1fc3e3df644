// Bounded reads of whole regular files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "orrin/base/error.hpp"

namespace orrin::files {

// Why a bounded read failed: an OS error (its errno), not a regular file, or
// more than the limit.
struct LimitedReadError {
    enum class Kind : std::uint8_t { Os, NotRegular, TooLarge };
    Kind kind = Kind::Os;
    int os_error = 0;
};

// The descriptor is opened without blocking and checked with fstat, so a FIFO
// or a file swapped in after a path check never blocks. At most limit + 1
// bytes are read: a file that grew past the limit is TooLarge too.
// `Bytes` is std::string or std::vector<std::uint8_t>.
template <class Bytes>
Result<Bytes, LimitedReadError> read_limited_as(const std::filesystem::path& path, std::size_t limit);
inline Result<std::string, LimitedReadError> read_limited(const std::filesystem::path& path, std::size_t limit) {
    return read_limited_as<std::string>(path, limit);
}

extern template Result<std::string, LimitedReadError> read_limited_as(const std::filesystem::path&, std::size_t);
extern template Result<std::vector<std::uint8_t>, LimitedReadError> read_limited_as(const std::filesystem::path&,
                                                                                    std::size_t);

}  // namespace orrin::files
