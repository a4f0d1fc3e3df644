// The portable preset acceptance: a preset whose authoring recipe the editor
// does not carry out travels through opening, widget edits, saving, undo and
// the library unharmed; its recipe text is compared as bytes, never run.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "orrin/sound_design/session/editing/document.hpp"
#include "orrin/vale/acceptance/acceptance_protocol.hpp"

namespace orrin::vale::app {

inline constexpr std::string_view kNoAuthoringRecipe = "expected exactly one authoring recipe";

// The file's one authoring recipe: "variation" for a "recipe" member,
// "creation" for a "creation" member, and the member's text as written.
struct AuthoringRecipe {
    std::string kind;
    std::string text;
    friend bool operator==(const AuthoringRecipe&, const AuthoringRecipe&) = default;
};

// Only the two members are looked at (a null counts as absent); a JSON error
// of the reading, or `kNoAuthoringRecipe` for neither or both.
Result<AuthoringRecipe, service::BoxedError> authoring_recipe_of(std::string_view preset_bytes);

// Renders the sound and writes "<name>.f32le", ".bnproj", ".bnpatch",
// ".effects.json" and ".wav" in that order; the output record of those bytes.
Result<AcceptanceRecord, service::BoxedError> write_portable_output(const std::filesystem::path& dir,
                                                                    std::string_view name,
                                                                    const sound_design::SoundDocument& sound,
                                                                    std::uint32_t rate);

AcceptanceStatus portable_preset_acceptance_create(const std::filesystem::path& dir,
                                                   const std::filesystem::path& preset_file, std::uint32_t rate);

inline constexpr std::string_view kPortableMissingRate = "missing rate";
inline constexpr std::string_view kPortablePresetChanged = "preset digest changed";
inline constexpr std::string_view kPortableRecipeChanged = "raw recipe changed";

// The replay's stage on the record alone: "rate" as an unsigned integer of at
// most 32 bits, else `kPortableMissingRate`.
Result<std::uint32_t, service::BoxedError> portable_replay_rate(const CreateRecord& record);
// The stage on a preset's bytes, before anything is decoded: its digest under
// `digest_key`, then its one raw recipe against "recipe_kind" and
// "recipe_sha256".
AcceptanceStatus check_portable_preset_record(const CreateRecord& record, std::string_view digest_key,
                                              std::string_view preset_bytes);

// Checks a folder the create made, in a fresh process: both presets' digests,
// their raw recipe bytes, decoded documents, fresh renders and saved
// projects, and that their recipe is refused. Writes "replay.json" and prints
// it on one line.
AcceptanceStatus portable_preset_acceptance_replay(const std::filesystem::path& dir);

}  // namespace orrin::vale::app
