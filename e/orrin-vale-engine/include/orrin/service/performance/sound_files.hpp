// Sound files the user opens and saves: a ".bnpreset" document (a JSON object
// with "version") or a bare patch, and the patch files of acceptance. Reads
// never block on special files and are bounded before anything is parsed;
// writes replace the destination in one rename.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "orrin/base/error.hpp"
#include "orrin/base/files/read.hpp"
#include "orrin/service/playback/engine/error.hpp"
#include "orrin/sound_design/preset/document/codec.hpp"
#include "orrin/synth/modular/patch/patch.hpp"

namespace orrin::service {

using sound_design::AllocationHistoryHandle;
using sound_design::PresetDocument;
using sound_design::SoundDocument;

inline constexpr std::size_t kMaxSoundFileBytes = 134'217'728;
inline constexpr std::size_t kMaxPatchFileBytes = 67'108'864;
inline constexpr std::string_view kNotRegularSoundFileText = "Choose a regular sound file";

struct LoadedSound {
    SoundDocument sound;
    std::optional<PresetDocument> document;  // absent for a bare patch
};

// The file the application works on and the preset document that belongs to it.
struct SoundFileState {
    std::optional<std::string> path;
    std::optional<PresetDocument> document;
};

// The sound the application saves; `preset` asks for a preset document when
// the state holds none.
struct SoundToSave {
    SoundDocument sound;
    bool preset = false;
};

struct OpenedSound {
    std::string path;
    LoadedSound loaded;
};

using files::LimitedReadError;
using files::read_limited;
using files::read_limited_as;

// The descriptor is opened without blocking and checked after opening, so a
// FIFO or a file swapped in after a path check is refused at once. A file that
// grows past the limit while it is read is TooLarge as well.
Result<std::string, SoundFileError> read_regular_file_limited(const std::filesystem::path& path, std::size_t limit);

Result<LoadedSound, SoundFileError> load_sound_file(const std::filesystem::path& path,
                                                    const std::optional<AllocationHistoryHandle>& history);
Result<SoundDocument, SoundFileError> load_compiled_sound_file(const std::filesystem::path& path);
Result<OpenedSound, SoundFileError> open_sound_file(const std::filesystem::path& path,
                                                    const std::optional<AllocationHistoryHandle>& history);

// On failure the state and the destination stay as they were.
Status<SoundFileError> save_sound_file(SoundFileState& state, const std::filesystem::path& path,
                                       const SoundToSave& sound);

// Through an exclusively created private temporary beside the destination,
// forced to disk and renamed over it; the folder itself is not synced.
Status<SoundFileError> write_file_atomic(const std::filesystem::path& path, std::string_view bytes);

Result<synth::Patch, SoundFileError> read_patch_file(const std::filesystem::path& path);
Status<SoundFileError> write_patch_file(const std::filesystem::path& path, const synth::Patch& patch);

}  // namespace orrin::service
