#include "orrin/testing/build_path.hpp"

#include <filesystem>

namespace orrin::testing {

// The one source whose compile command names the build folder.
std::string build_path(std::string_view relative) {
    return (std::filesystem::path(ORRIN_BUILD_FOLDER) / relative).lexically_normal().string();
}

}  // namespace orrin::testing
