// A byte container that seals two sections of a document under an 8-byte
// tag, a version and a SHA-256 digest, so that a reader refuses a truncated,
// altered, foreign or newer file before it parses anything:
//
//   tag (8) | version u32 | L1 u64 | first section | L2 u64 | second section | SHA-256 (32)
//
// All integers little-endian; the digest covers every byte before it. The
// first section holds at most 1 MiB; the whole container L1 + L2 + 60 bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "orrin/base/error.hpp"
#include "orrin/base/lifetime.hpp"

namespace orrin::synth {

enum class SealedDocumentError : std::uint8_t {
    // Over the caller's size limit, or a first section over 1 MiB.
    TooLarge = 0,
    // Sealed intact, but with another version than the one expected.
    UnsupportedVersion = 1,
    // Too short, another tag, a digest mismatch or lengths that do not add up.
    Invalid = 2,
};

std::string message(SealedDocumentError error);

// Views into the bytes given to decode: valid while those bytes live and stay
// unchanged.
struct SealedSections {
    std::span<const std::uint8_t> first;
    std::span<const std::uint8_t> second;
};

struct SealedDocument {
    static constexpr std::uint64_t kMaxFirstSection = 1'048'576;
    static constexpr std::uint64_t kOverhead = 60;
    static constexpr std::size_t kTagBytes = 8;

    // One allocation of exactly the final size; none when refused (TooLarge).
    // `tag` must be 8 bytes.
    static Result<std::vector<std::uint8_t>, SealedDocumentError> encode(std::string_view tag, std::uint32_t version,
                                                                         std::span<const std::uint8_t> first,
                                                                         std::span<const std::uint8_t> second,
                                                                         std::uint64_t size_limit);

    // Checks size, digest and tag, then version, then the section lengths, in
    // that order; a damaged file is therefore Invalid, never a version
    // problem. Copies nothing: the sections borrow `bytes`.
    static Result<SealedSections, SealedDocumentError> decode(std::span<const std::uint8_t> bytes, std::string_view tag,
                                                              std::uint32_t version, std::uint64_t size_limit) noexcept;
    template <class R>
    requires OwningTemporary<R>
    static Result<SealedSections, SealedDocumentError> decode(R&& bytes, std::string_view tag, std::uint32_t version,
                                                              std::uint64_t size_limit) = delete;
};

}  // namespace orrin::synth
