/*
 * Keeps named texts in a map that is saved as one JSON object in a file. StoreFile::open reads the
 * file into a Store, and set() changes entries in memory while noting their keys as touched.
 * reread() lays the touched entries over the file's present contents, and flush() writes the whole
 * map back. To keep what another instance has written, reread() has to come before flush(),
 * because flush() itself does not look at the old contents.
 */
#include "orrin/ulvar/shell/store.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "orrin/base/files/read.hpp"
#include "orrin/base/files/temporary.hpp"
#include "orrin/base/utf8.hpp"
#include "orrin/json/json.hpp"

namespace orrin::ulvar::shell {

// Relative or empty variables are passed over, so the folder never depends on the working
// directory. With only HOME=/home/u set, "demo" gives /home/u/.local/share/demo. With neither
// usable there is no folder, and ShellCore then opens no store.
std::optional<std::filesystem::path> data_folder(std::string_view application_name) {
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && xdg[0] == '/')
        return std::filesystem::path(xdg) / application_name;
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/')
        return std::filesystem::path(home) / ".local" / "share" / application_name;
    return std::nullopt;
}

// All or nothing: a root that is not an object, a value that is not text or a repeated key refuses
// the whole store.
Result<Store, std::string> Store::parse(std::string_view text) {
    auto doc = json::Document::parse(text);
    if (!doc) return fail(doc.error().message());
    const json::Value root = doc->root();
    if (!root.is_object()) return fail(root.error("a store is a JSON object").message());
    Store store;
    for (const json::Member& m : root.members()) {
        if (!m.value.is_string()) return fail(m.value.error("the value of a store key is text").message());
        if (!store.entries_.emplace(std::string(m.name), std::string(m.value.string())).second)
            return fail(m.key.error("duplicate store key").message());
    }
    return store;
}

std::string Store::to_text() const {
    json::Writer w(json::Layout::Pretty);
    w.begin_object();
    for (const auto& [key, text] : entries_) {
        w.key(key);
        w.string(text);
    }
    w.end_object();
    // Keys and texts are valid UTF-8 (set() sees to it), so writing cannot fail.
    return std::move(w).finish().value_or(std::string("{}"));
}

// The view points into the stored entry, so setting the same key or merging can leave it dangling.
std::optional<std::string_view> Store::get(std::string_view key) const {
    const auto it = entries_.find(key);
    if (it == entries_.end()) return std::nullopt;
    return std::string_view(it->second);
}

// Both strings are checked before anything changes; a refused call leaves the entry and the
// touched keys as they were.
bool Store::set(std::string_view key, std::string_view text) {
    if (!valid_utf8(key) || !valid_utf8(text)) return false;
    entries_.insert_or_assign(std::string(key), std::string(text));
    touched_.emplace(key);
    return true;
}

// Other's entries win except for touched keys. If "a" was set here to "1" and other holds a="0"
// and b="2", the result is a="1", b="2". An untouched entry that other lacks disappears, and a
// touched key with no entry here is removed from the result.
void Store::merge_from(Store other) {
    for (const std::string& key : touched_) {
        if (const auto mine = entries_.find(key); mine != entries_.end())
            other.entries_.insert_or_assign(key, std::move(mine->second));
        else
            other.entries_.erase(key);
    }
    entries_ = std::move(other.entries_);
}

namespace {

std::string os_text(int err) { return std::strerror(err); }

// The store's bytes, or the reason they are not read: never more than the
// limit plus one byte, and never from what is not a regular file, which could
// block start-up (a FIFO) or hold anything (a device).
Result<std::string, std::string> read_store_bytes(const std::filesystem::path& path) {
    ORRIN_ASSIGN_OR_RETURN_WITH(std::string bytes, files::read_limited(path, kMaxStoreBytes),
                                [](files::LimitedReadError error) -> std::string {
                                    switch (error.kind) {
                                        case files::LimitedReadError::Kind::NotRegular:
                                            return "the store is not a regular file";
                                        case files::LimitedReadError::Kind::TooLarge:
                                            // Shifting by 20 turns bytes into whole MiB: 3145728
                                            // becomes 3.
                                            return "the store exceeds " + std::to_string(kMaxStoreBytes >> 20) + " MiB";
                                        case files::LimitedReadError::Kind::Os: break;
                                    }
                                    return "the file cannot be read: " + os_text(error.os_error);
                                });
    return bytes;
}

}  // namespace

namespace {

Result<Store, ShellError> read_store_file(const std::filesystem::path& path) {
    struct stat info {};
    // A missing file is an empty store, as on a first start. Other stat failures go on to the
    // read, which reports them.
    if (::stat(path.c_str(), &info) != 0 && errno == ENOENT) return Store();
    auto bytes = read_store_bytes(path);
    if (!bytes) return fail(ShellError::store_read(path.string(), bytes.error()));
    auto store = Store::parse(*bytes);
    if (!store) return fail(ShellError::store_read(path.string(), store.error()));
    return std::move(*store);
}

}  // namespace

Result<StoreFile, ShellError> StoreFile::open(std::filesystem::path path) {
    ORRIN_ASSIGN_OR_RETURN(Store store, read_store_file(path));
    return StoreFile(std::move(path), std::move(store));
}

Status<ShellError> StoreFile::reread() {
    // A failed read returns here, before the merge, so the entries in memory stay as they are.
    ORRIN_ASSIGN_OR_RETURN(Store on_disk, read_store_file(path_));
    store_.merge_from(std::move(on_disk));
    return {};
}

Status<ShellError> StoreFile::flush() {
    const auto fail_write = [&](const std::filesystem::path& p, int err) {
        return fail(ShellError::store_write(p.string(), os_text(err)));
    };
    // A bare file name has no parent path, and its folder is then the current one.
    const std::filesystem::path folder = path_.has_parent_path() ? path_.parent_path() : ".";
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) return fail_write(folder, ec.value());
    const std::string name = path_.filename().string();
    files::remove_stale_temporaries_of(folder, name);
    // Made in the store's own folder, because rename cannot move a file across file systems.
    auto temp = files::TemporaryFile::create(folder, name);
    if (!temp) return fail_write(path_, temp.error().os_error());
    const std::string text = store_.to_text() + "\n";
    std::size_t done = 0;
    while (done < text.size()) {
        // A write may take only part of the text: after 6 of 10 bytes, the next round offers the
        // remaining 4.
        const ssize_t n = ::write(temp->fd(), text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // A result of 0 sets no errno, so EIO stands in for it.
        if (n <= 0) return fail_write(temp->path(), n < 0 ? errno : EIO);
        done += static_cast<std::size_t>(n);
    }
    // On disk before the rename makes it the store; renamed while still
    // locked, so no other write's sweep takes it first.
    if (::fsync(temp->fd()) != 0) return fail_write(temp->path(), errno);
    if (::rename(temp->path().c_str(), path_.c_str()) != 0) return fail_write(path_, errno);
    // Reached only once the rename has succeeded; the failures above return with the temporary
    // uncommitted.
    temp->committed();
    if (const int err = temp->close(); err != 0) return fail_write(path_, err);
    // Each failure above returns before this, so the touched keys are kept and still win in the
    // next merge.
    store_.mark_flushed();
    return {};
}

}  // namespace orrin::ulvar::shell
