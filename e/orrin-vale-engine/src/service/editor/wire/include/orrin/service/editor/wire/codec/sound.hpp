// The embedded documents of editor requests and results, carried as their
// exact JSON text, and the smallest envelope version each one needs. The
// version views read only the precision keys of a patch and the version of a
// host state; every other key is skipped unread.
#pragma once

#include <cstdint>
#include <string>

#include "orrin/base/error.hpp"
#include "orrin/service/editor/wire/session_error.hpp"

namespace orrin::service::editor {

// A sound: the patch document and its output-effects document.
struct SoundWire {
    std::string patch;
    std::string effects;

    // 8 for a node with binary64 FM numerics, 7 oscillator precision, 5 binary64
    // mapping, 4 function numerics, 3 filter numerics, 2 binary64 targets, else 1;
    // the effects never raise it.
    Result<std::uint8_t, EditorSessionError> required_version() const;

    friend bool operator==(const SoundWire&, const SoundWire&) = default;
};

// The smallest envelope version that carries a patch text (SoundWire's rule).
Result<std::uint8_t, EditorSessionError> patch_required_version(std::string_view patch);

// The host state's text (without its identities): the larger of 5 for a state
// version of 10 or more (2 for 9, else 1) and its patch's version.
Result<std::uint8_t, EditorSessionError> state_required_version(std::string_view state);

}  // namespace orrin::service::editor
