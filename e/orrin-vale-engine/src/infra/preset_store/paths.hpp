// Helpers the store's two halves share.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "orrin/base/files/temporary.hpp"
#include "orrin/infra/preset_store/names.hpp"
#include "orrin/synth/project/document/sha256.hpp"

namespace orrin::infra::detail {

inline std::string joined(std::string_view folder, std::string_view name) {
    std::string path(folder);
    if (path.empty() || path.back() != '/') path += '/';
    path += name;
    return path;
}

inline synth::Digest digest_of(std::string_view bytes) {
    return synth::sha256({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
}

// The temporaries of presets in `folder` that no write holds: what writes
// killed midway left. Called with the library lock held.
inline void remove_stale_preset_temporaries(std::string_view folder) {
    files::remove_stale_temporaries(std::filesystem::path(folder),
                                    [](std::string_view target) { return target.ends_with(kPresetSuffix); });
}

}  // namespace orrin::infra::detail
