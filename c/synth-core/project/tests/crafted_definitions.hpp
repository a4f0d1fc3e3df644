// Hand-made project, automation and tempo documents whose replacement section
// holds many definitions: each a scene source of track 0 whose payload is its
// own index, the last one repeating the first when asked. Nothing under the
// definitions is ever decoded before the duplicate check, so the scene and the
// payloads are plain bytes. Shared by the tests and the benchmarks.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "orrin/synth/project/document/sha256.hpp"

namespace orrin::synth::crafted {

using Bytes = std::vector<std::uint8_t>;

inline void put_u32(Bytes& b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
inline void put_u64(Bytes& b, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
inline void put_text(Bytes& b, std::string_view text) {
    for (const char c : text) b.push_back(static_cast<std::uint8_t>(c));
}
inline void put_sized(Bytes& b, std::span<const std::uint8_t> bytes) {
    put_u64(b, bytes.size());
    b.insert(b.end(), bytes.begin(), bytes.end());
}
inline void seal(Bytes& b) {
    const Digest d = sha256(b);
    b.insert(b.end(), d.begin(), d.end());
}

// A version-2 project of `count` definitions (at least 2) and one entry for each.
inline Bytes project(std::uint32_t count, bool last_repeats_first) {
    Bytes b;
    b.reserve(std::size_t{count} * 72 + 256);
    put_text(b, std::string_view("BNPROJ\r\n", 8));
    put_u32(b, 2);
    const Bytes scene{'s', 'c', 'e', 'n', 'e'};
    const Digest scene_digest = sha256(scene);
    b.insert(b.end(), scene_digest.begin(), scene_digest.end());
    put_sized(b, scene);

    // An empty closed take at 48 kHz whose gap flags say "replaced".
    Bytes take;
    put_text(take, std::string_view("BNREC\0\r\n", 8));
    put_u32(take, 1);
    put_u32(take, 48000);
    for (int i = 0; i < 3; ++i) put_u64(take, 0);  // start, end, next sequence
    put_u32(take, 4);
    put_u64(take, 0);
    put_sized(b, take);

    put_u32(b, count);
    for (std::uint32_t i = 0; i < count; ++i) {
        put_u32(b, 1);  // one track: 0
        put_u32(b, 0);
        Bytes payload;
        put_u32(payload, last_repeats_first && i + 1 == count ? 0 : i);
        const Digest d = sha256(payload);
        b.insert(b.end(), d.begin(), d.end());
        put_sized(b, payload);
    }
    put_u32(b, count);
    for (std::uint32_t i = 0; i < count; ++i) {
        put_u64(b, 0);
        put_u64(b, 0);
        put_u32(b, i);
    }
    seal(b);
    return b;
}

// A version-1 automation document without lanes around `project`.
inline Bytes automation(std::span<const std::uint8_t> project) {
    Bytes b;
    put_text(b, std::string_view("BNAUTO\r\n", 8));
    put_u32(b, 1);
    put_u32(b, 1);  // quantum
    put_sized(b, project);
    put_u32(b, 0);
    seal(b);
    return b;
}

// A tempo document without a tempo around `automation`.
inline Bytes tempo(std::span<const std::uint8_t> automation) {
    Bytes b;
    put_text(b, "BNTEMPO\n");
    put_u32(b, 1);
    const Bytes null{'n', 'u', 'l', 'l'};
    put_sized(b, null);
    put_sized(b, automation);
    seal(b);
    return b;
}

}  // namespace orrin::synth::crafted
