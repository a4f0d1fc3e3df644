// The per-user key-value store: one JSON object of key → text in
// `$XDG_DATA_HOME/<application name>/store.json` (else under
// `~/.local/share`), written atomically: a temporary file beside it, fsync,
// rename.
#pragma once

#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "orrin/base/error.hpp"
#include "orrin/ulvar/shell/error.hpp"

namespace orrin::ulvar::shell {

inline constexpr std::string_view kStoreFileName = "store.json";
// The GUI memory's text form is kept under this key.
inline constexpr std::string_view kGuiMemoryKey = "ulvar.gui-memory.v1";
// A store file larger than this is refused unread: far above what the
// program writes, and bounded so a stray file cannot exhaust memory.
inline constexpr std::size_t kMaxStoreBytes = std::size_t{16} << 20;

// The application's per-user data folder, from XDG_DATA_HOME when it is an
// absolute path, else from HOME; none when neither is usable.
std::optional<std::filesystem::path> data_folder(std::string_view application_name);

class Store {
public:
    // The JSON text of a store: an object whose members are all strings,
    // each key once. Failures carry the reader's text and position.
    static Result<Store, std::string> parse(std::string_view text);
    // Pretty JSON, keys in byte order.
    std::string to_text() const;

    std::optional<std::string_view> get(std::string_view key) const;
    // False (and nothing stored) when key or text is not valid UTF-8.
    bool set(std::string_view key, std::string_view text);
    const std::map<std::string, std::string, std::less<>>& entries() const noexcept { return entries_; }
    // Equal entries; what was set since the last flush is not compared.
    friend bool operator==(const Store& a, const Store& b) { return a.entries_ == b.entries_; }

    // Another writer's entries taken in: this store's value for every key
    // set here since the last flush, the other's for the rest.
    void merge_from(Store other);
    // Forgets which keys were set here, once they are on disk.
    void mark_flushed() noexcept { touched_.clear(); }

private:
    std::map<std::string, std::string, std::less<>> entries_;
    // Keys set since the last flush.
    std::set<std::string, std::less<>> touched_;
};

// A store bound to its file.
class StoreFile {
public:
    // A missing file is an empty store; a file that cannot be read, is not a
    // regular file, exceeds kMaxStoreBytes or is not a store is an error, and
    // the file is left as it is. Never waits (a FIFO is refused at once).
    static Result<StoreFile, ShellError> open(std::filesystem::path path);

    Store& store() noexcept { return store_; }
    const Store& store() const noexcept { return store_; }
    const std::filesystem::path& path() const noexcept { return path_; }
    // Takes in what another instance flushed since: the file is read again
    // (a missing one is empty) and merged under this store's own changes.
    // A file that cannot be read or is no store leaves the store as it is.
    Status<ShellError> reread();
    // Writes the store, creating the folder when needed. The temporary
    // (".store.json.", six letters or digits, ".tmp") is locked while it
    // lives; those a killed write left go when the next flush starts.
    Status<ShellError> flush();

private:
    StoreFile(std::filesystem::path path, Store store) : path_(std::move(path)), store_(std::move(store)) {}
    std::filesystem::path path_;
    Store store_;
};

}  // namespace orrin::ulvar::shell
