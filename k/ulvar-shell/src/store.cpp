#include "orrin/ulvar/shell/store.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "orrin/base/utf8.hpp"
#include "orrin/json/json.hpp"

namespace orrin::ulvar::shell {

std::optional<std::filesystem::path> data_folder(std::string_view application_name) {
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && xdg[0] == '/')
        return std::filesystem::path(xdg) / application_name;
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/')
        return std::filesystem::path(home) / ".local" / "share" / application_name;
    return std::nullopt;
}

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

std::optional<std::string_view> Store::get(std::string_view key) const {
    const auto it = entries_.find(key);
    if (it == entries_.end()) return std::nullopt;
    return std::string_view(it->second);
}

bool Store::set(std::string_view key, std::string_view text) {
    if (!valid_utf8(key) || !valid_utf8(text)) return false;
    entries_.insert_or_assign(std::string(key), std::string(text));
    return true;
}

void Store::remove(std::string_view key) {
    if (const auto it = entries_.find(key); it != entries_.end()) entries_.erase(it);
}

Result<StoreFile, ShellError> StoreFile::open(std::filesystem::path path) {
    std::error_code ec;
    if (!std::filesystem::exists(path, ec) && !ec) return StoreFile(std::move(path), Store());
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    if (!in || !(bytes << in.rdbuf())) return fail(ShellError::store_read(path.string(), "the file cannot be read"));
    auto store = Store::parse(bytes.view());
    if (!store) return fail(ShellError::store_read(path.string(), store.error()));
    return StoreFile(std::move(path), std::move(*store));
}

namespace {

std::string os_text(int err) { return std::strerror(err); }

}  // namespace

Status<ShellError> StoreFile::flush() const {
    const auto fail_write = [&](const std::filesystem::path& p, int err) {
        return fail(ShellError::store_write(p.string(), os_text(err)));
    };
    std::error_code ec;
    std::filesystem::create_directories(path_.parent_path(), ec);
    if (ec) return fail_write(path_.parent_path(), ec.value());
    std::string temp = path_.string() + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) return fail_write(path_, errno);
    const std::string text = store_.to_text() + "\n";
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const int err = n < 0 ? errno : EIO;
            ::close(fd);
            ::unlink(temp.c_str());
            return fail_write(temp, err);
        }
        done += static_cast<std::size_t>(n);
    }
    // On disk before the rename makes it the store.
    const int synced = ::fsync(fd) == 0 ? 0 : errno;
    const int closed = ::close(fd) == 0 ? 0 : errno;
    if (synced != 0 || closed != 0) {
        ::unlink(temp.c_str());
        return fail_write(temp, synced != 0 ? synced : closed);
    }
    if (::rename(temp.c_str(), path_.c_str()) != 0) {
        const int err = errno;
        ::unlink(temp.c_str());
        return fail_write(path_, err);
    }
    return {};
}

}  // namespace orrin::ulvar::shell
