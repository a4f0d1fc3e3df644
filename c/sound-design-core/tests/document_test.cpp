/*
 * Checks how a sound document gets its digest and history cost, and how a generation draw turns a
 * key and a label into a float. Expected digests come from reference_sha256 over bytes the test
 * lays out itself with le64, so a change in the hash or in the hashed layout shows as a mismatch.
 * The shared fixtures supply the patches and effect graphs that go in.
 */
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstring>
#include <limits>
#include <string>

#include "orrin/fx/graph/document_json.hpp"
#include "orrin/sound_design/session/editing/document.hpp"
#include "orrin/synth/modular/patch/patch_json.hpp"
#include "sound_fixtures.hpp"

namespace orrin::sound_design {
namespace {

using namespace testing;

// A plain FIPS 180-4 SHA-256 over one buffer, apart from the library's.
Digest reference_sha256(std::string message) {
    static constexpr std::uint32_t k[64] = {
        0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
        0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
        0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
        0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
        0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
        0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
        0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
        0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};
    std::uint32_t h[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                          0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    // Taken before padding, because the trailer holds the length of the original message. For
    // "abc" this is 24 bits: 0x80 and 52 zeros bring its 3 bytes to 56, and the eight length bytes
    // complete one 64-byte block. A 56-byte message spills into a second block.
    const std::uint64_t bits = std::uint64_t{message.size()} * 8;
    message.push_back('\x80');
    while (message.size() % 64 != 56) message.push_back('\0');
    for (int i = 7; i >= 0; --i) message.push_back(static_cast<char>(bits >> (8 * i)));
    for (std::size_t block = 0; block < message.size(); block += 64) {
        std::uint32_t w[64];
        for (int i = 0; i < 16; ++i) {
            // Words are read big-endian through unsigned char, since a plain char may be signed
            // and would spread its sign into the upper bits.
            const auto* p = reinterpret_cast<const unsigned char*>(message.data() + block + 4 * i);
            w[i] = (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
        }
        for (int i = 16; i < 64; ++i) {
            const std::uint32_t s0 = std::rotr(w[i - 15], 7) ^ std::rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
            const std::uint32_t s1 = std::rotr(w[i - 2], 17) ^ std::rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
            w[i] = w[i - 16] + s0 + w[i - 7] + s1;
        }
        std::uint32_t v[8];
        // The rounds work on a copy because h must keep the previous state until it is added back
        // at the end of the block.
        std::memcpy(v, h, sizeof v);
        for (int i = 0; i < 64; ++i) {
            const std::uint32_t t1 = v[7] + (std::rotr(v[4], 6) ^ std::rotr(v[4], 11) ^ std::rotr(v[4], 25)) +
                                     ((v[4] & v[5]) ^ (~v[4] & v[6])) + k[i] + w[i];
            const std::uint32_t t2 = (std::rotr(v[0], 2) ^ std::rotr(v[0], 13) ^ std::rotr(v[0], 22)) +
                                     ((v[0] & v[1]) ^ (v[0] & v[2]) ^ (v[1] & v[2]));
            // Both sums must be formed before this shift, as they read the old state. After it
            // v[4] holds the old v[3], which takes t1. The ranges overlap, so memcpy would not do.
            std::memmove(v + 1, v, 7 * sizeof(std::uint32_t));
            v[4] += t1;
            v[0] = t1 + t2;
        }
        for (int i = 0; i < 8; ++i) h[i] += v[i];
    }
    Digest out;
    // Each word is written high byte first: byte 5 comes from h[1] shifted right by 16.
    for (int i = 0; i < 32; ++i) out[i] = static_cast<std::uint8_t>(h[i / 4] >> (24 - 8 * (i % 4)));
    return out;
}

// Lowest byte first whatever the host's byte order: 258 gives 02 01 and then six zeros.
std::string le64(std::uint64_t value) {
    std::string out;
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>(value >> (8 * i)));
    return out;
}

TEST(DocumentDigest, IsTaggedSha256OfBothTexts) {
    EXPECT_EQ(reference_sha256("abc")[0], 0xba);  // FIPS 180-4's first example
    EXPECT_EQ(reference_sha256("abc")[31], 0xad);
    for (const fx::EffectDocument& effects : {fx::EffectDocument::pass_through(), echo_effects()}) {
        const SoundDocument doc = sound(small_patch("digest", 2), effects);
        const std::string p = synth::patch_to_json(doc.patch()->document).value();
        const std::string e = fx::effect_document_to_json(effects).value();
        // A length ahead of each text fixes where it ends, so bytes cannot move from one text to
        // the other without changing the hash. The tag is exactly 28 characters, and its zero byte
        // is appended separately because the counted constructor leaves out the terminator.
        const std::string hashed =
            std::string("brenik.sound-design.document", 28) + '\0' + le64(p.size()) + p + le64(e.size()) + e;
        EXPECT_EQ(doc.digest(), reference_sha256(hashed));
        // Effects add twice their JSON length and 1024 for each node on top of the patch's own
        // cost.
        EXPECT_EQ(doc.history_cost(),
                  compiled_history_cost(*doc.patch(), p.size()) + 2 * e.size() + 1024 * effects.nodes.size());
    }
}

TEST(DocumentDigest, PassThroughEffectsAreNoEffects) {
    const CompiledPatchHandle program = compiled(small_patch());
    const SoundDocument plain = document_digest_of(program).value();
    // An explicitly supplied pass-through graph must give the same digest as supplying no effects,
    // otherwise one sound would have two identities.
    const SoundDocument copy = document_digest(program, fx::EffectDocument(fx::EffectDocument::pass_through())).value();
    const SoundDocument custom = document_digest(program, echo_effects()).value();
    EXPECT_EQ(plain.digest(), copy.digest());
    EXPECT_FALSE(plain.custom_effects());
    EXPECT_FALSE(copy.custom_effects());
    EXPECT_TRUE(custom.custom_effects());
    EXPECT_NE(custom.digest(), plain.digest());
    // The document refers to the very block that was passed in, so the compiled patch is shared
    // and not duplicated.
    EXPECT_TRUE(plain.patch().same_block(program));

    // Another patch is another sound.
    EXPECT_NE(sound(small_patch("other")).digest(), plain.digest());
}

TEST(DocumentDigest, InvalidEffectsAreRefused) {
    fx::EffectDocument broken = echo_effects();
    broken.output = 7;  // no such node
    const auto refused = document_digest(compiled(small_patch()), broken);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind(), AuthoringError::Kind::Effects);
    // The refusal carries the serializer's own message, which ties digesting to the same validity
    // rules as writing the effects.
    EXPECT_EQ(refused.error().message(), fx::effect_document_to_json(broken).error().message());
}

// The cost is twice the JSON length, plus 128 for each registered parameter, plus a flat
// 1,048,576, and it stops at the largest 64-bit value instead of wrapping to a small number. An
// empty patch with 1000 bytes of JSON costs 2000 + 1,048,576.
TEST(DocumentDigest, CompiledHistoryCostSaturates) {
    const CompiledPatch empty;
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    EXPECT_EQ(compiled_history_cost(empty, 0), 1'048'576u);
    EXPECT_EQ(compiled_history_cost(empty, 1000), 2000u + 1'048'576u);
    EXPECT_EQ(compiled_history_cost(empty, std::uint64_t{1} << 63), kMax);
    EXPECT_EQ(compiled_history_cost(empty, kMax), kMax);
    // 2 × (2^63 − 1) still fits: the length alone does not saturate.
    EXPECT_EQ(compiled_history_cost(empty, (std::uint64_t{1} << 62)), (std::uint64_t{1} << 63) + 1'048'576u);
    // Doubling gives 2^64 - 2, which fits, but the flat part then passes the limit, so the
    // addition has to saturate as well as the doubling.
    EXPECT_EQ(compiled_history_cost(empty, (std::uint64_t{1} << 63) - 1), kMax);

    // 128 bytes per parameter a compiled node registers.
    const CompiledPatchHandle program = compiled(small_patch("params", 3));
    std::uint64_t parameters = 0;
    for (const auto& n : program->nodes) parameters += n.planned.parameters.size();
    // Without at least one parameter the next check would pass even if the parameter term were
    // dropped.
    ASSERT_GT(parameters, 0u);
    EXPECT_EQ(compiled_history_cost(*program, 10), 20u + 128 * parameters + 1'048'576u);
}

// A draw depends on seed, index and label, so changing any of the expected values changes what
// existing seeds generate. Bits are compared rather than rounded decimals: 0x3f5d631c is about
// 0.8648. The rows include an empty label and the largest 64-bit seed.
TEST(GenerationDraw, TableOfKeys) {
    // Expected bits from an outside SHA-256 and an exact binary32 division.
    const struct {
        DrawKey key;
        std::string_view label;
        std::uint32_t bits;
    } cases[] = {
        {{0, 0}, "", 0x3f5d631c},
        {{0, 1}, "", 0x3f30f5e6},
        {{1, 0}, "motion", 0x3de20f91},
        {{42, 3}, "detune", 0x3e393341},
        {{0xffffffffffffffff, 255}, "resonant.exciter.seed", 0x3f3921a6},
        {{7, 2}, "partial.3.attack_curve", 0x3f0661a9},
    };
    for (const auto& c : cases) {
        const float value = generation_draw(c.key, c.label);
        // The index is widened to int so that a failure prints a number and not a character.
        EXPECT_EQ(std::bit_cast<std::uint32_t>(value), c.bits)
            << c.key.seed << " " << int{c.key.index} << " " << c.label;
        EXPECT_GE(value, 0.0f);
        EXPECT_LE(value, 1.0f);
    }
}

}  // namespace
}  // namespace orrin::sound_design
