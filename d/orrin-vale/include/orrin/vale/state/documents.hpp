// The sound file the application works on: saving the current design to it
// and replacing the design with a pasted patch document.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "orrin/service/performance/sound_files.hpp"
#include "orrin/vale/state/app_state.hpp"

namespace orrin::vale::app {

inline constexpr std::string_view kApplySourceCircuit = "Apply source circuit";
inline constexpr std::string_view kSourceCircuitApplied = "Source circuit validated and applied";

// The dialogs' filter for sound files.
const ulvar::shell::FileDialogFilter& sound_filter();

// Output effects other than the pass-through document only a preset keeps,
// whatever the binding or the file name says (opening decides by content);
// otherwise a preset when the binding is one or the name ends in ".bnpreset".
bool saves_as_preset(const service::SoundFileState& binding, const sound_design::SoundDocument& sound,
                     const std::filesystem::path& path);

// The name the save dialog proposes: "sound.bnpreset" for a sound only a
// preset keeps, else "sound.bnpatch".
std::string_view default_sound_name(const service::SoundFileState& binding, const sound_design::SoundDocument& sound);

// Writes the current design to `path` and binds the file; on success the
// session marks its revision saved and the status is "Saved <path>", on
// failure the status is the error's text. True when saved.
bool save_current_sound(AppState& state, const std::filesystem::path& path);

// The target is the bound file unless `ask` or the sound has none; else the
// save dialog ("Brenik sound", the proposed name). A cancelled or unavailable
// dialog saves nothing (unavailable: its text is the status). True when saved.
bool save_sound(AppState& state, bool ask);

// With no preview export running: the save dialog ("WAV", "preview.wav"),
// then the background export of the current design.
void export_preview(AppState& state);

inline constexpr std::string_view kUndoApplied = "Undo applied";
inline constexpr std::string_view kRedoApplied = "Redo applied";
inline constexpr std::string_view kUndoReturns = " · Undo returns to your previous design";

// The engine admits the entry's design first; the status is set only when
// the design changed (or the engine refused). True when applied.
bool undo_design(AppState& state);
bool redo_design(AppState& state);

// Factory sound `index` (0..=27) with pass-through effects as one undo entry.
void load_factory_sound(AppState& state, std::uint8_t index);

inline constexpr std::string_view kNewSoundCreated = "New sound created.";

// The new sound's patch: the warm poly cut to one oscillator (node 1) into the
// output (node 2), "Untitled", at the current laws and binary64 values.
synth::Patch new_sound_patch();

// Opens `request` at once when the design is saved, else keeps it in
// `pending_open` (an empty path asks for a new sound).
void request_open_sound(AppState& state, startup::OpenSound request);
// The new sound or the file, then the request's library folder once the file
// opened; a failure's text is the status ("Could not open <path>: <reason>")
// and the current sound stays.
void open_sound_or_new(AppState& state, const startup::OpenSound& request);

inline constexpr std::string_view kSaveOrDiscardFirst =
    "save or discard the current design before opening another file";
// The file at once, refused while the design has unsaved changes; the
// refusal is returned, the status is left to the caller.
Status<std::string> open_sound_path_now(AppState& state, const std::string& path);

// `document_text` read with the strict, size-capped patch reader and
// compiled once through an edit transaction within the session's allocation
// history and budget; the status is the result. Design and undo history stay
// as they were on any refusal.
void apply_document_text(AppState& state);
// `document_text` becomes the current design's JSON; a design that cannot be
// written keeps the text and says why in the status.
void refresh_document_text(AppState& state);

}  // namespace orrin::vale::app
