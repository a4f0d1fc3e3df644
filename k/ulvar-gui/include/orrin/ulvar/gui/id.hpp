// Widget ids: 64-bit, never 0, the same in every frame, run and build, since
// state kept from one run to the next is stored under them.
//
// Three fixed-seed 64-bit hashes (XXH3, compiled inline so nothing is linked):
// - id_of(v...)           I(v): the id of a value;
// - child_id(parent, v...) C(parent, v): the parent's number, then the value;
// - salt(v...)            S(v): reduces a value to a number before it serves as
//                          the value of a child id or a region's id salt.
// A value with several members hashes them in order: integers as eight
// little-endian bytes, texts as their bytes. A hash that comes out as 0 becomes 1.
#pragma once

#include <array>
#include <bit>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string_view>

#define XXH_INLINE_ALL
// Forced inlining fails to compile in the test sources' -Og builds; the
// compiler inlines the small hashes of ids on its own in optimised ones.
#ifndef XXH_NO_INLINE_HINTS
#define XXH_NO_INLINE_HINTS 1
#endif
#include <xxhash.h>

namespace orrin::ulvar::gui {

class Id {
public:
    // An id from a number kept earlier; 0 becomes 1.
    static constexpr Id from_raw(std::uint64_t value) noexcept { return Id(value == 0 ? 1 : value); }
    constexpr std::uint64_t value() const noexcept { return value_; }
    friend constexpr bool operator==(Id, Id) noexcept = default;
    friend constexpr auto operator<=>(Id, Id) noexcept = default;

private:
    constexpr explicit Id(std::uint64_t value) noexcept : value_(value) {}
    std::uint64_t value_;
};

namespace id_detail {

inline constexpr std::uint64_t kIdSeed = 0x6f7276616c652d49ull;     // I
inline constexpr std::uint64_t kChildSeed = 0x6f7276616c652d43ull;  // C
inline constexpr std::uint64_t kSaltSeed = 0x6f7276616c652d53ull;   // S

// A member of a hashed value: an integer or a text.
struct Part {
    Part(std::uint64_t v) noexcept : integer(v), is_text(false) {}  // NOLINT: implicit by design
    template <std::signed_integral T>
    Part(T v) noexcept : integer(static_cast<std::uint64_t>(static_cast<std::int64_t>(v))), is_text(false) {}
    template <std::unsigned_integral T>
    requires(!std::same_as<T, std::uint64_t> && !std::same_as<T, bool>) Part(T v)
    noexcept : integer(v), is_text(false) {}
    Part(Id id) noexcept : integer(id.value()), is_text(false) {}
    Part(std::string_view t) noexcept : text(t), is_text(true) {}
    Part(const char* t) noexcept : text(t), is_text(true) {}
    std::uint64_t integer = 0;
    std::string_view text;
    bool is_text;
    std::size_t size() const noexcept { return is_text ? text.size() : 8; }
};

inline void put_le(unsigned char* out, std::uint64_t v) noexcept {
    for (int i = 0; i < 8; ++i) out[i] = static_cast<unsigned char>(v >> (8 * i));
}

inline std::uint64_t hash_parts(std::uint64_t seed, std::initializer_list<Part> parts) noexcept {
    std::size_t total = 0;
    for (const Part& p : parts) total += p.size();
    std::uint64_t h;
    if (total <= 256) {
        std::array<unsigned char, 256> buffer;
        std::size_t at = 0;
        for (const Part& p : parts) {
            if (p.is_text) {
                if (!p.text.empty()) std::memcpy(buffer.data() + at, p.text.data(), p.text.size());
            } else {
                put_le(buffer.data() + at, p.integer);
            }
            at += p.size();
        }
        h = XXH3_64bits_withSeed(buffer.data(), total, seed);
    } else {
        // Streaming gives the one-shot hash of the concatenation.
        XXH3_state_t state;
        XXH3_INITSTATE(&state);
        XXH3_64bits_reset_withSeed(&state, seed);
        for (const Part& p : parts) {
            if (p.is_text) {
                XXH3_64bits_update(&state, p.text.data(), p.text.size());
            } else {
                unsigned char bytes[8];
                put_le(bytes, p.integer);
                XXH3_64bits_update(&state, bytes, 8);
            }
        }
        h = XXH3_64bits_digest(&state);
    }
    return h == 0 ? 1 : h;
}

}  // namespace id_detail

// I(v): the id of a value.
template <class... Parts>
Id id_of(const Parts&... parts) noexcept {
    return Id::from_raw(id_detail::hash_parts(id_detail::kIdSeed, {id_detail::Part(parts)...}));
}

// C(parent, v): the child id of a parent id and a value.
template <class... Parts>
Id child_id(Id parent, const Parts&... parts) noexcept {
    return Id::from_raw(
        id_detail::hash_parts(id_detail::kChildSeed, {id_detail::Part(parent.value()), id_detail::Part(parts)...}));
}

// S(v): the salt of a value, never 0.
template <class... Parts>
std::uint64_t salt(const Parts&... parts) noexcept {
    return id_detail::hash_parts(id_detail::kSaltSeed, {id_detail::Part(parts)...});
}

struct IdHash {
    std::size_t operator()(Id id) const noexcept { return static_cast<std::size_t>(id.value()); }
};

}  // namespace orrin::ulvar::gui
