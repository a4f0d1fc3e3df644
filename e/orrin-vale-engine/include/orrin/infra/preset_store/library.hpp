// The preset library on disk: one folder of ".bnpreset" files with a ".trash"
// folder and a lock file. Every operation takes the folder's advisory lock
// without waiting and gives it back at its end; nothing is held between
// operations. A preset is never changed in place: new bytes go to a fresh
// temporary file that is forced to disk and renamed onto its name, and the
// folder is forced to disk after. An operation on an existing preset first
// proves, by the SHA-256 of the bytes it reads, that the file is still the one
// the listing showed, and then works on exactly those bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "orrin/base/error.hpp"
#include "orrin/infra/preset_store/names.hpp"
#include "orrin/sound_design/preset/document/codec.hpp"
#include "orrin/synth/project/document/sha256.hpp"

namespace orrin::infra {

using sound_design::AllocationHistoryHandle;
using sound_design::Metadata;
using sound_design::PresetDocument;
using sound_design::PresetError;
using synth::Digest;

inline constexpr std::string_view kLockFileName = ".brenik-preset-library.lock";
inline constexpr std::string_view kTrashFolderName = ".trash";
inline constexpr std::size_t kMaxLibraryFiles = 4096;

using History = std::optional<AllocationHistoryHandle>;

class StoreError {
public:
    enum class Kind : std::uint8_t {
        FolderMissing,
        NotAFolder,
        LockNotRegular,
        Busy,
        TrashNotFolder,
        PresetNotRegular,
        PresetGrew,
        PresetChanged,
        NoParentFolder,
        DestinationNotFolder,
        RestoreFirst,
        LibraryFull,
        TooManyTemporaryFiles,
        RelativeFolder,
        IdentitiesExhausted,
        NoFolderChosen,
        NoSuchPreset,
        ListingNotFolder,
        TooManyFiles,
        InvalidName,
        ReservedName,
        System,
        Preset,
    };

    // A kind with a fixed text.
    static StoreError of(Kind kind) noexcept { return StoreError(kind, std::monostate{}); }
    // The operating system's text for `code` (an errno value).
    static StoreError system(int code);
    // A failed write of a temporary file: the system's text, " at path " and the quoted path.
    static StoreError temporary_write(int code, std::string_view path);
    static StoreError name(PresetNameError error) noexcept;
    static StoreError preset(PresetError error) { return StoreError(Kind::Preset, std::move(error)); }

    Kind kind() const noexcept { return kind_; }
    std::string message() const;

private:
    using Payload = std::variant<std::monostate, std::string, PresetError>;
    StoreError(Kind kind, Payload payload) : kind_(kind), payload_(std::move(payload)) {}
    Kind kind_;
    Payload payload_;
};

// A held library lock: the canonical folder and the open lock file. Dropping
// it closes the file, which gives the lock back.
class LibraryLock {
public:
    LibraryLock(std::string folder, int descriptor) noexcept : folder_(std::move(folder)), descriptor_(descriptor) {}
    LibraryLock(LibraryLock&& other) noexcept;
    LibraryLock(const LibraryLock&) = delete;
    LibraryLock& operator=(const LibraryLock&) = delete;
    ~LibraryLock();

    const std::string& folder() const noexcept { return folder_; }

private:
    std::string folder_;
    int descriptor_;
};

// One preset file that the last listing could read.
struct PresetEntry {
    PresetFileIdentity identity;
    Metadata metadata;
    // Title, description and tags joined by single spaces, in full lower case.
    std::string search_text;
    Digest digest{};
    bool has_variation_recipe = false;
};

struct LibraryChange;

// The listing of one library folder: its presets and trashed presets, and one
// problem line ("name: failure") per ".bnpreset" file it could not read.
struct PresetLibrary {
    std::string folder;
    std::vector<PresetEntry> entries;
    std::vector<std::string> problems;

    // A missing folder lists nothing and creates nothing.
    static Result<PresetLibrary, StoreError> open(std::string_view folder);
    // Lists the folder and its trash; called with the library lock held.
    static Result<PresetLibrary, StoreError> refresh(std::string_view folder);

    static Result<PresetDocument, StoreError> load_preset(std::string_view folder, const PresetFileIdentity& identity,
                                                          const Digest& recorded, const History& history);
    // Creates the folder when it is missing.
    static Result<LibraryChange, StoreError> capture(std::string_view folder, const PresetDocument& document);
    // Reads and decodes the source before taking the lock; the library gets
    // the document written anew, not a copy of the source's bytes.
    static Result<LibraryChange, StoreError> import_preset(std::string_view folder, std::string_view source,
                                                           const History& history);
    // Writes the library file's very bytes over `destination`.
    static Status<StoreError> export_preset(std::string_view folder, const PresetFileIdentity& identity,
                                            const Digest& recorded, std::string_view destination,
                                            const History& history);
    static Result<PresetLibrary, StoreError> save_metadata(std::string_view folder, const PresetFileIdentity& identity,
                                                           const Digest& recorded, Metadata metadata,
                                                           const History& history);
    // Moves a preset to the other side under a new name; the copy is on disk
    // before the old file goes.
    static Result<LibraryChange, StoreError> trash_or_restore(std::string_view folder,
                                                              const PresetFileIdentity& identity,
                                                              const Digest& recorded);
};

// The listing after a change and the identity of the file it made.
struct LibraryChange {
    PresetLibrary listing;
    PresetFileIdentity identity;
};

// The lock of `folder`, or nullopt when the folder is missing and `create` is
// false.
Result<std::optional<LibraryLock>, StoreError> lock_library(std::string_view folder, bool create);
// As lock_library, a missing folder being a failure.
Result<LibraryLock, StoreError> open_locked_library(std::string_view folder, bool create);
Result<std::string, StoreError> resolve_preset_path(std::string_view folder, const PresetFileIdentity& identity);
// A regular file of at most 128 MiB, read whole.
Result<std::string, StoreError> read_preset_bytes(std::string_view path);
// The file's bytes when their digest equals `recorded`.
Result<std::string, StoreError> check_preset_unchanged(std::string_view folder, const PresetFileIdentity& identity,
                                                       const Digest& recorded);
// A new "preset-XXXXXX.bnpreset" in the folder or its trash; never replaces.
Result<PresetFileIdentity, StoreError> write_preset_file(std::string_view folder, std::string_view bytes,
                                                         bool to_trash);
// Replaces `destination` in one rename; a path without a folder part is
// written through the folder ".".
Status<StoreError> replace_preset_file(std::string_view destination, std::string_view bytes);
Status<StoreError> sync_folder(std::string_view folder);

// The application's handle of its chosen library. Copies share the listing.
class LibraryHandle {
public:
    // An absolute path; raises the identity and drops the listing.
    Status<StoreError> set_folder(std::string path);
    Result<std::string, StoreError> folder() const;
    Result<PresetEntry, StoreError> find_entry(const PresetFileIdentity& identity) const;
    // Accepted only while `identity` is still the handle's.
    bool replace_listing(std::uint64_t identity, PresetLibrary listing);

    std::uint64_t identity() const noexcept { return identity_; }
    const std::shared_ptr<const PresetLibrary>& listing() const noexcept { return listing_; }

private:
    std::optional<std::string> folder_;
    std::uint64_t identity_ = 0;
    std::shared_ptr<const PresetLibrary> listing_;
};

}  // namespace orrin::infra
