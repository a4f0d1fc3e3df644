// The context's memory: values kept from one pass or frame to the next under a
// pair (id, value type). The same id holds values of different types
// independently. A temporary value lives while the program runs; a persisted
// one is also written out as text (save_text) and read back on the next start
// (load_text). A value read back from text stays text until its first
// persisted read of its type; a temporary read of it finds nothing.
//
// One read-write lock guards the memory, taken once per operation. The only
// code that runs under it is a read-modify-write's short change and a
// persisted type's codec; touching the memory from there stops the process
// rather than deadlocking.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>

#include "orrin/base/error.hpp"
#include "orrin/json/error.hpp"
#include "orrin/ulvar/gui/checked_lock.hpp"
#include "orrin/ulvar/gui/id.hpp"

namespace orrin::ulvar::gui {

// Text form of a persisted type: a stable name and a codec. Specialise for a
// type to make it persistable; text and f32, the only kinds the product
// persists, come built in.
template <class T>
struct PersistCodec;

template <>
struct PersistCodec<std::string> {
    static constexpr std::string_view name = "text";
    static std::string encode(const std::string& value) { return value; }
    static std::optional<std::string> decode(std::string_view text) { return std::string(text); }
};
// Finite values in the shortest form that reads back to the same bits;
// "nan", "inf" and "-inf" otherwise.
template <>
struct PersistCodec<float> {
    static constexpr std::string_view name = "f32";
    static std::string encode(float value);
    static std::optional<float> decode(std::string_view text);
};

template <class T>
concept Persistable = requires(const T& value, std::string_view text) {
    { PersistCodec<T>::name } -> std::convertible_to<std::string_view>;
    { PersistCodec<T>::encode(value) } -> std::same_as<std::string>;
    { PersistCodec<T>::decode(text) } -> std::same_as<std::optional<T>>;
};

// A failure to read the memory's text form; the memory is left unchanged.
class MemoryTextError {
public:
    enum class Kind : std::uint8_t {
        Json,                // not JSON, or JSON of another shape (json() tells where)
        TooLarge,            // "gui memory text exceeds 16 MiB"
        UnsupportedVersion,  // "unsupported gui memory version"
    };
    static MemoryTextError json(json::Error error) { return MemoryTextError(Kind::Json, std::move(error)); }
    static MemoryTextError too_large() { return MemoryTextError(Kind::TooLarge, std::nullopt); }
    static MemoryTextError unsupported_version() { return MemoryTextError(Kind::UnsupportedVersion, std::nullopt); }

    Kind kind() const noexcept { return kind_; }
    const std::optional<json::Error>& json_error() const noexcept { return json_; }
    std::string message() const;

private:
    MemoryTextError(Kind kind, std::optional<json::Error> error) : kind_(kind), json_(std::move(error)) {}
    Kind kind_;
    std::optional<json::Error> json_;
};

inline constexpr std::size_t kMaxMemoryText = std::size_t{16} << 20;

namespace memory_detail {

// What the memory knows of one value type.
struct TypeOps {
    void (*destroy)(void*) noexcept;
    std::string_view persist_name;  // empty for types without a codec
    std::string (*encode)(const void*);
};

template <class T>
const TypeOps* ops_of() noexcept {
    static constexpr TypeOps ops = [] {
        TypeOps o{[](void* p) noexcept { delete static_cast<T*>(p); }, {}, nullptr};
        if constexpr (Persistable<T>) {
            o.persist_name = PersistCodec<T>::name;
            o.encode = [](const void* p) { return PersistCodec<T>::encode(*static_cast<const T*>(p)); };
        }
        return o;
    }();
    return &ops;
}

struct Key {
    std::uint64_t id;
    const TypeOps* type;
    friend bool operator==(const Key&, const Key&) = default;
};
struct KeyHash {
    std::size_t operator()(const Key& k) const noexcept {
        std::uint64_t h = k.id ^ (reinterpret_cast<std::uintptr_t>(k.type) * 0x9e3779b97f4a7c15ull);
        return static_cast<std::size_t>(h ^ (h >> 29));
    }
};

struct Entry {
    void* value = nullptr;
    const TypeOps* type = nullptr;
    bool persisted = false;
    Entry() = default;
    Entry(void* v, const TypeOps* t, bool p) noexcept : value(v), type(t), persisted(p) {}
    Entry(Entry&& other) noexcept
        : value(std::exchange(other.value, nullptr)), type(other.type), persisted(other.persisted) {}
    Entry& operator=(Entry&&) = delete;
    ~Entry() {
        if (value != nullptr) type->destroy(value);
    }
};

// Texts read back and not yet decoded, by (id, type name).
struct TextKeyLess {
    using is_transparent = void;
    template <class A, class B>
    bool operator()(const A& a, const B& b) const noexcept {
        return std::pair<std::uint64_t, std::string_view>(a.first, a.second) <
               std::pair<std::uint64_t, std::string_view>(b.first, b.second);
    }
};
using TextMap = std::map<std::pair<std::uint64_t, std::string>, std::string, TextKeyLess>;

}  // namespace memory_detail

class Memory {
public:
    Memory() = default;
    Memory(const Memory&) = delete;
    Memory& operator=(const Memory&) = delete;

    // A copy of the value, or nothing when absent, of another type only, or
    // still text.
    template <class T>
    std::optional<T> get_temp(Id id) const {
        Lock lock(*this, false);
        const auto it = values_.find(key<T>(id));
        if (it == values_.end()) return std::nullopt;
        return *static_cast<const T*>(it->second.value);
    }

    // What `read` returns for the value, read in place without a copy, or
    // nothing when absent (as for get_temp). `read` must not use the memory.
    template <class T, class F>
    auto read_temp(Id id, F&& read) const -> std::optional<std::invoke_result_t<F, const T&>> {
        Lock lock(*this, false);
        const auto it = values_.find(key<T>(id));
        if (it == values_.end()) return std::nullopt;
        return std::invoke(std::forward<F>(read), *static_cast<const T*>(it->second.value));
    }

    // Stores a copy as a temporary value, replacing what (id, T) held.
    template <class T>
    void insert_temp(Id id, T value) {
        Lock lock(*this, true);
        store<T>(id, std::move(value), false);
    }

    // Stores a copy as a persisted value.
    template <Persistable T>
    void insert_persisted(Id id, T value) {
        Lock lock(*this, true);
        store<T>(id, std::move(value), true);
    }

    // The value, decoding it from its text the first time. A text that does
    // not decode stays as it is (and is saved unchanged); the read finds nothing.
    template <Persistable T>
    std::optional<T> get_persisted(Id id) {
        Lock lock(*this, true);
        const auto it = values_.find(key<T>(id));
        if (it != values_.end()) return *static_cast<const T*>(it->second.value);
        std::optional<T> decoded = take_text<T>(id);
        if (decoded)
            values_.emplace(key<T>(id), memory_detail::Entry(new T(*decoded), memory_detail::ops_of<T>(), true));
        return decoded;
    }

    // Drops the value of type T under the id (its text too).
    template <class T>
    void remove(Id id) {
        Lock lock(*this, true);
        values_.erase(key<T>(id));
        drop_text<T>(id);
    }

    // Runs `change` on the value (a default-made one when absent) and stores
    // the result, all inside one write access; the entry keeps its kind
    // (a new one is temporary). A value still held as text that decodes is
    // changed as a persisted value rather than lost. Returns what `change`
    // returns.
    template <class T, class F>
    decltype(auto) update(Id id, F&& change) {
        Lock lock(*this, true);
        auto it = values_.find(key<T>(id));
        if (it == values_.end()) {
            std::optional<T> saved;
            if constexpr (Persistable<T>) saved = take_text<T>(id);
            const bool persisted = saved.has_value();
            T* value = saved ? new T(std::move(*saved)) : new T();
            it = values_.emplace(key<T>(id), memory_detail::Entry(value, memory_detail::ops_of<T>(), persisted)).first;
        }
        return std::invoke(std::forward<F>(change), *static_cast<T*>(it->second.value));
    }

    // Count of values and undecoded texts.
    std::size_t size() const;

    // The persisted values and undecoded texts as
    // {"version":1,"entries":[{"id":"<16 hex>","type":"<name>","text":"..."}]},
    // entries ordered by id and type name. Fails only when a text is not
    // valid UTF-8.
    Result<std::string, json::Error> save_text() const;

    // Replaces every persisted value with the entries of a saved text (kept as
    // text until read); temporary values stay. On failure nothing changes.
    Status<MemoryTextError> load_text(std::string_view text);

private:
    class Lock : CheckedLock {
    public:
        Lock(const Memory& memory, bool write)
            : CheckedLock(memory.mutex_, &memory, write, "gui memory used again while its lock is held") {}
    };

    template <class T>
    static memory_detail::Key key(Id id) noexcept {
        return {id.value(), memory_detail::ops_of<T>()};
    }

    // The decoded text of (id, T), which leaves the texts; nothing when there
    // is none or it does not decode (it then stays).
    template <Persistable T>
    std::optional<T> take_text(Id id) {
        if (texts_.empty()) return std::nullopt;
        const auto text = texts_.find(std::pair<std::uint64_t, std::string_view>(id.value(), PersistCodec<T>::name));
        if (text == texts_.end()) return std::nullopt;
        std::optional<T> decoded = PersistCodec<T>::decode(text->second);
        if (decoded) texts_.erase(text);
        return decoded;
    }

    template <class T>
    void drop_text(Id id) {
        if constexpr (Persistable<T>) {
            if (!texts_.empty()) {
                const auto it =
                    texts_.find(std::pair<std::uint64_t, std::string_view>(id.value(), PersistCodec<T>::name));
                if (it != texts_.end()) texts_.erase(it);
            }
        }
    }

    template <class T>
    void store(Id id, T&& value, bool persisted) {
        const auto it = values_.find(key<T>(id));
        if (it != values_.end()) {
            *static_cast<T*>(it->second.value) = std::move(value);
            it->second.persisted = persisted;
            return;
        }
        drop_text<T>(id);
        values_.emplace(key<T>(id),
                        memory_detail::Entry(new T(std::move(value)), memory_detail::ops_of<T>(), persisted));
    }

    mutable std::shared_mutex mutex_;
    std::unordered_map<memory_detail::Key, memory_detail::Entry, memory_detail::KeyHash> values_;
    memory_detail::TextMap texts_;
};

}  // namespace orrin::ulvar::gui
