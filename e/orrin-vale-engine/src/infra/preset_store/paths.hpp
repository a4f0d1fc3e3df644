// Helpers the store's two halves share.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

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

}  // namespace orrin::infra::detail
