/*
 * Packs two byte sections into one sealed container and unpacks them again. The layout is an
 * 8-byte tag, a 32-bit version, a 64-bit length and the first section, a 64-bit length and the
 * second section, then a SHA-256 digest of everything before it, with integers in little-endian
 * order. decode checks size, digest, tag, version and lengths in that order, and returns views
 * into its input instead of copies.
 */
#include "orrin/synth/project/document/sealed.hpp"

#include <algorithm>
#include <cstring>

#include "orrin/base/assert.hpp"
#include "orrin/synth/project/document/sha256.hpp"

namespace orrin::synth {
namespace {

// These offsets follow from the field widths: 8 tag bytes, then 4 for the version, then 8 for the
// first length. Changing one shifts those after it, and kOverhead has to agree with 20 + 8 + 32 =
// 60.
constexpr std::size_t kVersionAt = 8;
constexpr std::size_t kFirstLengthAt = 12;
constexpr std::size_t kFirstSectionAt = 20;
constexpr std::size_t kDigestBytes = 32;

// The argument's type sets the number of bytes written, so version must stay 32 bits wide and the
// lengths 64.
template <class T>
void store_le(std::uint8_t* out, T value) noexcept {
    for (std::size_t i = 0; i < sizeof(T); ++i) out[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

template <class T>
T load_le(const std::uint8_t* bytes) noexcept {
    T value = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i) value |= static_cast<T>(static_cast<T>(bytes[i]) << (8 * i));
    return value;
}

void require_tag(std::string_view tag) noexcept {
    check(tag.size() == SealedDocument::kTagBytes, "sealed document tag must be 8 bytes");
}

}  // namespace

std::string message(SealedDocumentError error) {
    switch (error) {
        case SealedDocumentError::TooLarge: return "sealed document is too large";
        case SealedDocumentError::UnsupportedVersion: return "sealed document version is not supported";
        case SealedDocumentError::Invalid: return "sealed document is invalid";
    }
    return "sealed document is invalid";
}

Result<std::vector<std::uint8_t>, SealedDocumentError> SealedDocument::encode(std::string_view tag,
                                                                              std::uint32_t version,
                                                                              std::span<const std::uint8_t> first,
                                                                              std::span<const std::uint8_t> second,
                                                                              std::uint64_t size_limit) {
    require_tag(tag);
    const std::uint64_t l1 = first.size();
    const std::uint64_t l2 = second.size();
    // Order matters: the second test rules out overflow, so the sum in the third one is exact.
    if (l1 > kMaxFirstSection || l2 > UINT64_MAX - kOverhead - l1 || l1 + l2 + kOverhead > size_limit) {
        return fail(SealedDocumentError::TooLarge);
    }
    std::vector<std::uint8_t> out(l1 + l2 + kOverhead);
    std::uint8_t* p = out.data();
    std::memcpy(p, tag.data(), kTagBytes);
    store_le(p + kVersionAt, version);
    store_le(p + kFirstLengthAt, l1);
    if (l1 != 0) std::memcpy(p + kFirstSectionAt, first.data(), l1);
    // With sections of 5 and 3 bytes, the second length lands at 25, the second section at 33 and
    // the digest at 36, for 68 bytes in total.
    store_le(p + kFirstSectionAt + l1, l2);
    if (l2 != 0) std::memcpy(p + kFirstSectionAt + l1 + 8, second.data(), l2);
    const std::size_t sealed = out.size() - kDigestBytes;
    const Digest digest = sha256(std::span(out).first(sealed));
    std::memcpy(p + sealed, digest.data(), kDigestBytes);
    return out;
}

Result<SealedSections, SealedDocumentError> SealedDocument::decode(std::span<const std::uint8_t> bytes,
                                                                   std::string_view tag, std::uint32_t version,
                                                                   std::uint64_t size_limit) noexcept {
    require_tag(tag);
    const std::uint64_t n = bytes.size();
    // The size is judged before any hashing, so an oversized file costs nothing.
    if (n > size_limit) return fail(SealedDocumentError::TooLarge);
    // Everything below reads fixed fields without further tests, and the subtractions of kOverhead
    // and kDigestBytes would wrap on a shorter input.
    if (n < kOverhead) return fail(SealedDocumentError::Invalid);
    const std::size_t sealed = bytes.size() - kDigestBytes;
    const Digest digest = sha256(bytes.first(sealed));
    // A damaged document fails here as Invalid, so UnsupportedVersion is reported only for one
    // that is intact and carries the expected tag.
    if (!std::equal(digest.begin(), digest.end(), bytes.begin() + sealed) ||
        std::memcmp(bytes.data(), tag.data(), kTagBytes) != 0) {
        return fail(SealedDocumentError::Invalid);
    }
    if (load_le<std::uint32_t>(bytes.data() + kVersionAt) != version) {
        return fail(SealedDocumentError::UnsupportedVersion);
    }
    const std::uint64_t l1 = load_le<std::uint64_t>(bytes.data() + kFirstLengthAt);
    if (l1 > kMaxFirstSection) return fail(SealedDocumentError::TooLarge);
    // Bounding l1 first keeps the read of the second length inside the input.
    if (l1 > n - kOverhead) return fail(SealedDocumentError::Invalid);
    const std::uint64_t l2 = load_le<std::uint64_t>(bytes.data() + kFirstSectionAt + l1);
    // Demanding equality means the two sections fill the document exactly, with no stray bytes
    // ahead of the digest.
    if (l2 != n - kOverhead - l1) return fail(SealedDocumentError::Invalid);
    return SealedSections{bytes.subspan(kFirstSectionAt, l1), bytes.subspan(kFirstSectionAt + l1 + 8, l2)};
}

}  // namespace orrin::synth
