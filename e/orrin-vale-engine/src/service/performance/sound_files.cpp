/*
 * Reads and writes sound and patch files, reporting failures as SoundFileError values. Loading
 * takes the whole file under a size limit, then looks for a version number in the JSON: with one
 * the bytes decode as a preset document, without one as an embedded patch. Saving picks between
 * the same two forms from what the state and the sound carry, and changes the state after the
 * write has succeeded. The patch functions at the end skip that choice and use the validating
 * patch converters.
 */
#include "orrin/service/performance/sound_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <span>
#include <utility>

#include "orrin/json/document.hpp"
#include "orrin/json/mapping.hpp"
#include "orrin/service/performance/writers.hpp"
#include "orrin/synth/modular/compile/compile.hpp"
#include "orrin/synth/modular/patch/patch_json.hpp"

namespace orrin::service {
namespace {

SoundFileError os_error(int error) { return SoundFileError::io(IoError(os_error_text(error))); }

// The optional "version" member of a sound file; other members are ignored.
Result<std::optional<std::uint32_t>, json::Error> probe_version(std::string_view bytes) {
    ORRIN_ASSIGN_OR_RETURN(const json::Document document, json::Document::parse(bytes));
    const json::Value root = document.root();
    // A root such as [1, 2] is an error rather than a file without a version, so it does not go on
    // to the patch decoder.
    if (root.kind() != json::Kind::Object) return std::unexpected(json::invalid_type(root, "struct SoundFileProbe"));
    const std::optional<json::Value> version = root.find("version");
    // A missing member is a success that holds no value. A member that read_u32 rejects is an
    // error, so a malformed version does not fall back to the patch form.
    if (!version) return std::optional<std::uint32_t>{};
    ORRIN_ASSIGN_OR_RETURN(const std::uint32_t number, json::read_u32(*version));
    return std::optional<std::uint32_t>(number);
}

}  // namespace

Result<std::string, SoundFileError> read_regular_file_limited(const std::filesystem::path& path, std::size_t limit) {
    ORRIN_ASSIGN_OR_RETURN_WITH(std::string bytes, read_limited(path, limit), [](LimitedReadError error) {
        switch (error.kind) {
            case LimitedReadError::Kind::NotRegular:
                return SoundFileError::io(IoError(std::string(kNotRegularSoundFileText)));
            case LimitedReadError::Kind::TooLarge: return SoundFileError::too_large();
            // Leaves the switch so that the system error number becomes text below.
            case LimitedReadError::Kind::Os: break;
        }
        return os_error(error.os_error);
    });
    return bytes;
}

Result<LoadedSound, SoundFileError> load_sound_file(const std::filesystem::path& path,
                                                    const std::optional<AllocationHistoryHandle>& history) {
    // Probe and decoder share this one buffer, so a file that changes on disk between the two
    // steps cannot mix both forms.
    ORRIN_ASSIGN_OR_RETURN(const std::string bytes, read_regular_file_limited(path, kMaxSoundFileBytes));
    ORRIN_ASSIGN_OR_RETURN_WITH(const std::optional<std::uint32_t> version, probe_version(bytes), SoundFileError::json);
    // Only the presence of the number matters here: versions 0 and 7 take the same branch, and the
    // value is left to decode_preset.
    if (version) {
        ORRIN_ASSIGN_OR_RETURN_WITH(PresetDocument document, sound_design::decode_preset(bytes, history),
                                    SoundFileError::preset);
        // The sound is taken out before the document is moved into the result; the other order
        // would read a moved-from document.
        SoundDocument sound = document.sound();
        return LoadedSound{std::move(sound), std::move(document)};
    }
    const auto to_design = [](synth::PatchError error) {
        return SoundFileError::design(AuthoringError::patch(std::move(error)));
    };
    ORRIN_ASSIGN_OR_RETURN_WITH(auto patch, sound_design::decode_embedded_patch(bytes, history), to_design);
    ORRIN_ASSIGN_OR_RETURN_WITH(SoundDocument sound, sound_design::document_digest_of(std::move(patch)),
                                SoundFileError::design);
    return LoadedSound{std::move(sound), std::nullopt};
}

Result<SoundDocument, SoundFileError> load_compiled_sound_file(const std::filesystem::path& path) {
    ORRIN_ASSIGN_OR_RETURN(LoadedSound loaded, load_sound_file(path, std::nullopt));
    return std::move(loaded.sound);
}

Result<OpenedSound, SoundFileError> open_sound_file(const std::filesystem::path& path,
                                                    const std::optional<AllocationHistoryHandle>& history) {
    ORRIN_ASSIGN_OR_RETURN(LoadedSound loaded, load_sound_file(path, history));
    return OpenedSound{path.string(), std::move(loaded)};
}

// Writes the preset form when the state holds a document or the sound is marked as a preset, and a
// bare patch otherwise. A returned error leaves both the path and the document of the state as
// they were.
Status<SoundFileError> save_sound_file(SoundFileState& state, const std::filesystem::path& path,
                                       const SoundToSave& sound) {
    if (!state.document && !sound.preset) {
        ORRIN_ASSIGN_OR_RETURN_WITH(const std::string text, synth::patch_to_json(sound.sound.patch()->document),
                                    SoundFileError::patch);
        ORRIN_TRY(write_file_atomic(path, text));
        state.path = path.string();
        return {};
    }
    // Stays local until the write has succeeded, so a failed save does not leave a new document in
    // the state.
    std::optional<PresetDocument> created;
    if (!state.document) {
        sound_design::Metadata metadata;
        metadata.title = sound.sound.patch()->document.name;
        ORRIN_ASSIGN_OR_RETURN_WITH(PresetDocument document, PresetDocument::create(std::move(metadata), sound.sound),
                                    SoundFileError::preset);
        created.emplace(std::move(document));
    }
    // One of the two is present here, because created is filled exactly when the state had no
    // document.
    const PresetDocument& document = created ? *created : *state.document;
    ORRIN_ASSIGN_OR_RETURN_WITH(const std::string bytes, sound_design::encode_preset(document), SoundFileError::preset);
    ORRIN_TRY(write_file_atomic(path, bytes));
    state.path = path.string();
    // Must come after the last use of document, which may refer to the object moved here.
    if (created) state.document = std::move(created);
    return {};
}

Status<SoundFileError> write_file_atomic(const std::filesystem::path& path, std::string_view bytes) {
    const std::span<const std::uint8_t> raw(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    ORRIN_TRY_WITH(write_file_through_temp(path, raw),
                   [](std::string text) { return SoundFileError::io(IoError(std::move(text))); });
    return {};
}

Result<synth::Patch, SoundFileError> read_patch_file(const std::filesystem::path& path) {
    ORRIN_ASSIGN_OR_RETURN(const std::string bytes, read_regular_file_limited(path, kMaxPatchFileBytes));
    ORRIN_ASSIGN_OR_RETURN_WITH(synth::Patch patch, synth::validated_patch_from_json(bytes), SoundFileError::patch);
    return patch;
}

// Conversion comes before the write, so a patch that fails validation leaves an existing file at
// path untouched.
Status<SoundFileError> write_patch_file(const std::filesystem::path& path, const synth::Patch& patch) {
    ORRIN_ASSIGN_OR_RETURN_WITH(const std::string text, synth::validated_patch_to_json(patch), SoundFileError::patch);
    return write_file_atomic(path, text);
}

}  // namespace orrin::service
