// The embedded documents of editor requests and results, carried as their
// exact JSON text, and the smallest envelope version each one needs. The
// version views read only the precision keys of a patch and the version of a
// host state; every other key is skipped unread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "orrin/base/error.hpp"
#include "orrin/service/editor/wire/session_error.hpp"
#include "orrin/sound_design/session/editing/commit.hpp"
#include "orrin/sound_design/session/editing/document.hpp"
#include "orrin/synth/modular/patch/patch.hpp"

namespace orrin::service::editor {

// A sound: the patch document and its output-effects document.
struct SoundWire {
    std::string patch;
    std::string effects;

    // 8 for a node with binary64 FM numerics, 7 oscillator precision, 5 binary64
    // mapping, 4 function numerics, 3 filter numerics, 2 binary64 targets, else 1;
    // the effects never raise it.
    Result<std::uint8_t, EditorSessionError> required_version() const;

    // The sound's patch in its pretty form (line breaks kept inside the compact
    // payload) and its effects in the effect writer's form; any failure is the
    // transport refusal.
    static Result<SoundWire, EditorSessionError> from_sound(const sound_design::SoundDocument& sound);
    // The patch compiled against `history` when one is given (its decoder's
    // error kept as the Authoring kind), the effects read, the digest computed;
    // other failures are the transport refusal.
    Result<sound_design::SoundDocument, EditorSessionError> into_sound(
        const std::optional<sound_design::AllocationHistoryHandle>& history) const;

    friend bool operator==(const SoundWire&, const SoundWire&) = default;
};

// The most a sound's patch text may hold.
inline constexpr std::size_t kSoundPatchMaxBytes = synth::kMaxPatchDocumentBytes;

// A patch's pretty text, refused past `max_bytes` (from_sound's first step).
Result<std::string, EditorSessionError> sound_patch_text(const synth::Patch& patch,
                                                         std::size_t max_bytes = kSoundPatchMaxBytes);

// The smallest envelope version that carries a patch text (SoundWire's rule).
Result<std::uint8_t, EditorSessionError> patch_required_version(std::string_view patch);

// The host state's text (without its identities): the larger of 5 for a state
// version of 10 or more (2 for 9, else 1) and its patch's version.
Result<std::uint8_t, EditorSessionError> state_required_version(std::string_view state);

}  // namespace orrin::service::editor
