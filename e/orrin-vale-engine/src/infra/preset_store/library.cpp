// The library's operations and listing, and the application's handle.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <memory>
#include <string>
#include <system_error>
#include <tuple>
#include <utility>

#include "infra/preset_store/paths.hpp"
#include "orrin/base/unicode/case.hpp"
#include "orrin/base/utf8.hpp"
#include "orrin/infra/preset_store/library.hpp"

namespace orrin::infra {
namespace {

using detail::digest_of;
using detail::joined;
using Kind = StoreError::Kind;

// Closes the stream on each way out of list_folder, whose loop has several early returns. closedir
// also closes the descriptor that fdopendir took over, so nothing else may close it once the
// stream exists. Copying is deleted because two owners would close the same stream twice.
class Directory {
public:
    explicit Directory(DIR* dir) noexcept : dir_(dir) {}
    Directory(const Directory&) = delete;
    Directory& operator=(const Directory&) = delete;
    ~Directory() {
        if (dir_ != nullptr) ::closedir(dir_);
    }
    DIR* get() const noexcept { return dir_; }

private:
    DIR* dir_;
};

// Keeps the sort key beside the entry, so a title is lower-cased once per file and not in each
// comparison. refresh drops the key when it moves the entries out.
struct Listed {
    PresetEntry entry;
    std::string title_key;  // the lower-cased title the order uses
};

// The entry of one ".bnpreset" name, or its problem line.
Result<Listed, std::string> read_entry(std::string_view folder, std::string name, bool in_trash) {
    PresetFileIdentity identity{std::move(name), in_trash};
    // Reads `identity` by reference at the moment an error occurs, so `identity` may be moved from
    // only after the last step that can fail.
    const auto problem = [&identity](const auto& error) { return identity.file_name + ": " + error_message(error); };
    ORRIN_TRY_WITH(validate_preset_file_name(identity), problem);
    ORRIN_ASSIGN_OR_RETURN_WITH(const std::string bytes, read_preset_bytes(joined(folder, identity.file_name)),
                                problem);
    ORRIN_ASSIGN_OR_RETURN_WITH(auto summary, sound_design::read_preset_summary(bytes), problem);
    // Title, description and tags joined by single spaces, lower-cased below: title "Warm Pad",
    // description "Soft" and tags "Slow", "Wide" give "warm pad soft slow wide". Both this text
    // and the title key must be built before the metadata is moved into the entry.
    std::string search = summary.metadata.title + ' ' + summary.metadata.description;
    search += ' ';
    for (std::size_t i = 0; i < summary.metadata.tags.size(); ++i) {
        if (i > 0) search += ' ';
        search += summary.metadata.tags[i];
    }
    Listed listed;
    listed.title_key = unicode::lower_case(summary.metadata.title);
    // The digest covers the same bytes the summary was read from, so it matches the metadata shown
    // in the listing even if the file changes afterwards.
    listed.entry = PresetEntry{std::move(identity), std::move(summary.metadata), unicode::lower_case(search),
                               digest_of(bytes), summary.origin == sound_design::PresetOrigin::Variation};
    return listed;
}

// Lists one folder of the library into `listed` and `problems`; `counted`
// runs over both folders.
Status<StoreError> list_folder(const std::string& folder, bool in_trash, std::size_t& counted,
                               std::vector<Listed>& listed, std::vector<std::string>& problems) {
    struct stat status {};
    if (::stat(folder.c_str(), &status) != 0) return {};  // no trash yet
    // stat above follows links and lstat does not. A symbolic link to a directory passes the first
    // call but fails the S_ISDIR test here, so it is refused and not listed.
    if (::lstat(folder.c_str(), &status) != 0) return fail(StoreError::system(errno));
    if (!S_ISDIR(status.st_mode)) return fail(StoreError::of(Kind::ListingNotFolder));
    detail::remove_stale_preset_temporaries(folder);
    // Opened without following a link swapped in since the check.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        // With O_DIRECTORY and O_NOFOLLOW together, a link may be reported under either code. Both
        // give the same answer as the S_ISDIR check above.
        if (errno == ELOOP || errno == ENOTDIR) return fail(StoreError::of(Kind::ListingNotFolder));
        return fail(StoreError::system(errno));
    }
    const Directory dir(::fdopendir(fd));
    if (dir.get() == nullptr) {
        // fdopendir takes the descriptor over only on success, so it is closed by hand here. errno
        // is saved first because close may overwrite it.
        const int error = errno;
        ::close(fd);
        return fail(StoreError::system(error));
    }
    for (;;) {
        // readdir returns null both at the end and on failure, and only errno tells the two apart.
        // It is cleared on each turn because reading the previous entry may have left a value in
        // it.
        errno = 0;
        const dirent* item = ::readdir(dir.get());
        if (item == nullptr) {
            if (errno != 0) return fail(StoreError::system(errno));
            break;
        }
        const std::string_view name = item->d_name;
        // Names that lack the suffix or are not valid UTF-8 are passed over: they are neither
        // counted nor reported as problems.
        if (!name.ends_with(kPresetSuffix) || !valid_utf8(name)) continue;
        // Counted before reading, so files that end up as problems count too, and the trash adds
        // to the same total. With the limit of 4096 that the message gives, 4000 library files and
        // 96 trashed ones pass, and one more fails the whole listing.
        if (++counted > kMaxLibraryFiles) return fail(StoreError::of(Kind::TooManyFiles));
        auto entry = read_entry(folder, std::string(name), in_trash);
        if (entry) {
            listed.push_back(std::move(*entry));
        } else {
            // One bad preset becomes a problem line and the loop goes on. Only errors of the
            // folder itself and the file limit end the listing.
            problems.push_back(std::move(entry).error());
        }
    }
    return {};
}

// The listing that ends a change, with the lock still held.
Result<LibraryChange, StoreError> changed(const LibraryLock& lock, PresetFileIdentity identity) {
    // The change is already on disk at this point, so an error from here concerns the listing
    // alone.
    ORRIN_ASSIGN_OR_RETURN(PresetLibrary listing, PresetLibrary::refresh(lock.folder()));
    return LibraryChange{std::move(listing), std::move(identity)};
}

// Decodes the whole preset, where read_entry reads only its summary, and turns a decoding error
// into a StoreError of the store's own type.
Result<PresetDocument, StoreError> decoded(std::string_view bytes, const History& history) {
    ORRIN_ASSIGN_OR_RETURN_WITH(PresetDocument document, sound_design::decode_preset(bytes, history),
                                StoreError::preset);
    return document;
}

}  // namespace

// Takes an errno value and keeps only its text, so callers must read errno before another call can
// change it.
StoreError StoreError::system(int code) { return StoreError(Kind::System, std::system_category().message(code)); }

StoreError StoreError::temporary_write(int code, std::string_view path) {
    return StoreError(Kind::System, std::system_category().message(code) + " at path \"" + std::string(path) + "\"");
}

// The reason survives only as the kind. message() later fetches the text for it from the name
// rules, so both report the same words.
StoreError StoreError::name(PresetNameError error) noexcept {
    return of(error == PresetNameError::ReservedOnWindows ? Kind::ReservedName : Kind::InvalidName);
}

// System and Preset take their text from the payload, which must hold the type that belongs to the
// kind, or std::get throws. The other kinds have fixed texts. A kind added without a case here
// would give an empty string.
std::string StoreError::message() const {
    switch (kind_) {
        case Kind::FolderMissing: return "Library folder does not exist";
        case Kind::NotAFolder: return "Choose a library folder";
        case Kind::LockNotRegular: return "Library lock must be a regular file";
        case Kind::Busy: return "The library is busy in another process; retry when it finishes";
        case Kind::TrashNotFolder: return "Trash must be a real directory";
        case Kind::PresetNotRegular: return "Preset must be a regular file within 128 MiB";
        case Kind::PresetGrew: return "Preset exceeds 128 MiB";
        case Kind::PresetChanged: return "Preset changed on disk; refresh the library before continuing";
        case Kind::NoParentFolder: return "Preset destination needs a parent folder";
        case Kind::DestinationNotFolder: return "Preset destination must be a real directory";
        case Kind::RestoreFirst: return "Restore this preset before editing metadata";
        case Kind::LibraryFull: return "Library already contains 4096 preset files";
        case Kind::TooManyTemporaryFiles: return "too many temporary files exist";
        case Kind::RelativeFolder: return "Choose an absolute library folder";
        case Kind::IdentitiesExhausted: return "Library identities exhausted";
        case Kind::NoFolderChosen: return "Choose a library folder first";
        case Kind::NoSuchPreset: return "Choose an existing preset";
        case Kind::ListingNotFolder: return "Library or trash folder must be a real directory";
        case Kind::TooManyFiles: return "Library contains more than 4096 preset files; choose a smaller folder";
        case Kind::InvalidName: return infra::message(PresetNameError::Invalid);
        case Kind::ReservedName: return infra::message(PresetNameError::ReservedOnWindows);
        case Kind::System: return std::get<std::string>(payload_);
        case Kind::Preset: return std::get<PresetError>(payload_).message();
    }
    return {};
}

// Takes no lock itself. Its callers here hold the library lock, which they need because
// list_folder also removes stale temporaries. The library folder is listed first and the trash
// second, both into one vector.
Result<PresetLibrary, StoreError> PresetLibrary::refresh(std::string_view folder) {
    std::size_t counted = 0;
    std::vector<Listed> listed;
    PresetLibrary library{std::string(folder), {}, {}};
    ORRIN_TRY(list_folder(library.folder, false, counted, listed, library.problems));
    // Marks where the library's entries end and the trashed ones begin, so it must be read between
    // the two list_folder calls.
    const std::size_t in_library = listed.size();
    ORRIN_TRY(list_folder(joined(folder, kTrashFolderName), true, counted, listed, library.problems));
    // Each side apart keeps every trashed entry after every library entry.
    const auto order = [](const Listed& a, const Listed& b) {
        // Titles that differ only in case, such as "Pad" and "pad", compare equal and fall back to
        // the file name. Names are unique within a folder, so the result does not depend on the
        // order readdir gives.
        return std::tie(a.title_key, a.entry.identity.file_name) < std::tie(b.title_key, b.entry.identity.file_name);
    };
    // Formed only after both folders are listed, since growing the vector would invalidate an
    // earlier iterator.
    const auto split = listed.begin() + static_cast<std::ptrdiff_t>(in_library);
    std::stable_sort(listed.begin(), split, order);
    std::stable_sort(split, listed.end(), order);
    library.entries.reserve(listed.size());
    for (Listed& item : listed) library.entries.push_back(std::move(item.entry));
    return library;
}

Result<PresetLibrary, StoreError> PresetLibrary::open(std::string_view folder) {
    ORRIN_ASSIGN_OR_RETURN(const auto lock, lock_library(folder, false));
    // Having no lock without an error is not a failure: the caller gets an empty library that
    // still names the folder.
    if (!lock) return PresetLibrary{std::string(folder), {}, {}};
    return refresh(lock->folder());
}

Result<PresetDocument, StoreError> PresetLibrary::load_preset(std::string_view folder,
                                                              const PresetFileIdentity& identity,
                                                              const Digest& recorded, const History& history) {
    ORRIN_ASSIGN_OR_RETURN(const LibraryLock lock, open_locked_library(folder, false));
    // The check hands back the bytes it compared with `recorded`, and those are decoded. A second
    // read could return different content.
    ORRIN_ASSIGN_OR_RETURN(const std::string bytes, check_preset_unchanged(lock.folder(), identity, recorded));
    return decoded(bytes, history);
}

Result<LibraryChange, StoreError> PresetLibrary::capture(std::string_view folder, const PresetDocument& document) {
    // Encoding comes before the lock, so a document that cannot be encoded fails without touching
    // the library.
    ORRIN_ASSIGN_OR_RETURN_WITH(const std::string bytes, sound_design::encode_preset(document), StoreError::preset);
    ORRIN_ASSIGN_OR_RETURN(const LibraryLock lock, open_locked_library(folder, true));
    ORRIN_ASSIGN_OR_RETURN(const PresetLibrary before, refresh(lock.folder()));
    // Problem files take up room as well, because list_folder counts them. If the limit is 4096,
    // 4095 files leave room for one more and 4096 do not, so the new file cannot push the closing
    // listing over the limit.
    if (before.entries.size() + before.problems.size() >= kMaxLibraryFiles) {
        return fail(StoreError::of(Kind::LibraryFull));
    }
    ORRIN_ASSIGN_OR_RETURN(PresetFileIdentity identity, write_preset_file(lock.folder(), bytes, false));
    return changed(lock, std::move(identity));
}

// The source is read and decoded before capture takes the lock. The library receives a fresh
// encoding of the document, not a copy of the source bytes, so the two files may differ.
Result<LibraryChange, StoreError> PresetLibrary::import_preset(std::string_view folder, std::string_view source,
                                                               const History& history) {
    ORRIN_ASSIGN_OR_RETURN(const std::string bytes, read_preset_bytes(source));
    ORRIN_ASSIGN_OR_RETURN(const PresetDocument document, decoded(bytes, history));
    return capture(folder, document);
}

Status<StoreError> PresetLibrary::export_preset(std::string_view folder, const PresetFileIdentity& identity,
                                                const Digest& recorded, std::string_view destination,
                                                const History& history) {
    ORRIN_ASSIGN_OR_RETURN(const LibraryLock lock, open_locked_library(folder, false));
    ORRIN_ASSIGN_OR_RETURN(const std::string bytes, check_preset_unchanged(lock.folder(), identity, recorded));
    // Decoding serves only as a check and its document is dropped. The destination gets the stored
    // bytes unchanged.
    ORRIN_TRY(decoded(bytes, history));
    return replace_preset_file(destination, bytes);
}

// The new content is completely built in memory before the file is replaced, so refused metadata
// or a failed encoding leaves the preset as it was. The file keeps its name, which is why a
// listing is returned without an identity.
Result<PresetLibrary, StoreError> PresetLibrary::save_metadata(std::string_view folder,
                                                               const PresetFileIdentity& identity,
                                                               const Digest& recorded, Metadata metadata,
                                                               const History& history) {
    if (identity.in_trash) return fail(StoreError::of(Kind::RestoreFirst));
    ORRIN_ASSIGN_OR_RETURN(const LibraryLock lock, open_locked_library(folder, false));
    ORRIN_ASSIGN_OR_RETURN(const std::string bytes, check_preset_unchanged(lock.folder(), identity, recorded));
    ORRIN_ASSIGN_OR_RETURN(PresetDocument document, decoded(bytes, history));
    ORRIN_TRY_WITH(document.set_metadata(std::move(metadata)), StoreError::preset);
    ORRIN_ASSIGN_OR_RETURN(const std::string path, resolve_preset_path(lock.folder(), identity));
    ORRIN_ASSIGN_OR_RETURN_WITH(const std::string written, sound_design::encode_preset(document), StoreError::preset);
    ORRIN_TRY(replace_preset_file(path, written));
    return refresh(lock.folder());
}

// Moves a preset by writing a copy on the other side and then removing the old file. The order
// matters: a failure in between leaves two copies, while the reverse could leave none.
Result<LibraryChange, StoreError> PresetLibrary::trash_or_restore(std::string_view folder,
                                                                  const PresetFileIdentity& identity,
                                                                  const Digest& recorded) {
    ORRIN_ASSIGN_OR_RETURN(const LibraryLock lock, open_locked_library(folder, false));
    ORRIN_ASSIGN_OR_RETURN(const std::string bytes, check_preset_unchanged(lock.folder(), identity, recorded));
    // The negated flag picks the other side: a library preset goes to the trash and a trashed one
    // comes back. The copy's identity is the one to use afterwards, since the old one names a
    // removed file.
    ORRIN_ASSIGN_OR_RETURN(PresetFileIdentity moved, write_preset_file(lock.folder(), bytes, !identity.in_trash));
    ORRIN_ASSIGN_OR_RETURN(const std::string old_path, resolve_preset_path(lock.folder(), identity));
    if (::unlink(old_path.c_str()) != 0) return fail(StoreError::system(errno));
    // This is the folder that lost the file: the trash after a restore, the library folder
    // otherwise.
    const std::string old_folder = identity.in_trash ? joined(lock.folder(), kTrashFolderName) : lock.folder();
    ORRIN_TRY(sync_folder(old_folder));
    return changed(lock, std::move(moved));
}

Status<StoreError> LibraryHandle::set_folder(std::string path) {
    if (path.empty() || path.front() != '/') return fail(StoreError::of(Kind::RelativeFolder));
    // Wrapping round would let a number from long ago match again in replace_listing. Both
    // refusals come before any change, so the former folder and listing stay in place.
    if (identity_ == std::numeric_limits<std::uint64_t>::max()) return fail(StoreError::of(Kind::IdentitiesExhausted));
    ++identity_;
    folder_ = std::move(path);
    // Without this, find_entry would go on answering with entries of the former folder.
    listing_.reset();
    return {};
}

Result<std::string, StoreError> LibraryHandle::folder() const {
    if (!folder_) return fail(StoreError::of(Kind::NoFolderChosen));
    return *folder_;
}

// Searches the cached listing and not the disk, and returns a copy. Before a listing has been
// accepted, the answer is NoSuchPreset for any identity.
Result<PresetEntry, StoreError> LibraryHandle::find_entry(const PresetFileIdentity& identity) const {
    if (listing_) {
        for (const PresetEntry& entry : listing_->entries) {
            if (entry.identity == identity) return entry;
        }
    }
    return fail(StoreError::of(Kind::NoSuchPreset));
}

// Accepts a listing only for the folder choice it was made for. If work starts under identity 3
// and set_folder moves on to 4, the listing that arrives with 3 is dropped and false is returned.
bool LibraryHandle::replace_listing(std::uint64_t identity, PresetLibrary listing) {
    if (identity != identity_) return false;
    // A new object replaces the old one and neither is modified, so a holder of the earlier
    // pointer keeps a consistent listing.
    listing_ = std::make_shared<const PresetLibrary>(std::move(listing));
    return true;
}

}  // namespace orrin::infra
