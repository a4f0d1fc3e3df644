// The kit's file fuzz targets' one folder of their own under the system's
// temporary folder, emptied before each input.
#pragma once

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace orrin::update::fuzz {

// Removed when the program ends, as a fuzzing run or a replay does.
struct ScratchFolder {
    std::filesystem::path path;
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

inline const std::filesystem::path& empty_scratch_folder(const char* name) {
    static const ScratchFolder made{[name] {
        std::string pattern = (std::filesystem::temp_directory_path() / (std::string(name) + "-XXXXXX")).string();
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        return std::filesystem::path(pattern);
    }()};
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(made.path, ignored)) {
        std::filesystem::remove_all(entry.path(), ignored);
    }
    return made.path;
}

}  // namespace orrin::update::fuzz
