// Names of preset files. A name reaches the store from a folder listing or
// back from the user interface; it must pass these rules before any path is
// built from it: a plain UTF-8 file name ending in ".bnpreset", no hidden
// name, none of the characters or device names that Windows refuses.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "orrin/base/error.hpp"

namespace orrin::infra {

inline constexpr std::string_view kPresetSuffix = ".bnpreset";
inline constexpr std::size_t kMaxPresetNameBytes = 240;

// Which file a preset is: a bare name inside the library folder or its trash.
struct PresetFileIdentity {
    std::string file_name;
    bool in_trash = false;
    friend bool operator==(const PresetFileIdentity&, const PresetFileIdentity&) = default;
};

enum class PresetNameError : std::uint8_t { Invalid, ReservedOnWindows };

std::string message(PresetNameError error);

// Reads only the file name; `in_trash` plays no part.
Status<PresetNameError> validate_preset_file_name(const PresetFileIdentity& identity);

}  // namespace orrin::infra
