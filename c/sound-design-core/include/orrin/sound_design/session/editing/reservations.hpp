// The identities a session has handed out, per kind: the next free node,
// effect, sample, wavetable, spectrum and macro identity, and the eight legacy
// macro identities one bit each. They only grow, so an identity taken once is
// never handed out again, not even after its change is undone.
#pragma once

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "orrin/base/error.hpp"
#include "orrin/sound_design/session/editing/error.hpp"

namespace orrin::sound_design {

class SoundDocument;

enum class IdentityKind : std::uint8_t { Node, Effect, Sample, Wavetable, Spectrum, Macro };

// Counters are 64-bit so that "exhausted" (2^32 and above) is a value.
inline constexpr std::uint64_t kIdentityLimit = std::uint64_t{1} << 32;
// Macro identities below this are the legacy ones, tracked by bits.
inline constexpr std::uint64_t kLegacyMacroCount = 8;

struct IdentityReservations {
    std::uint64_t node = 1;
    std::uint64_t effect = 1;
    std::uint64_t sample = 1;
    std::uint64_t wavetable = 1;
    std::uint64_t spectrum = 1;
    std::uint64_t macro = kLegacyMacroCount;
    std::uint8_t legacy_macros = 0;  // bit i: legacy macro i is taken

    static IdentityReservations fresh() noexcept { return {}; }

    // Raises the counters past every identity the document's patch and output
    // effects use.
    void absorb(const SoundDocument& document) noexcept;
    // Element-wise maximum; union of the legacy bits.
    void merge(const IdentityReservations& other) noexcept;

    // The macro identity the next allocation gives: the lowest free legacy
    // one, else the counter; "macro identities exhausted" past 2^32 − 1.
    Result<std::uint32_t, AuthoringError> next_macro() const;
    // Takes one identity of `kind`; the kind's exhaustion error changes nothing.
    Result<std::uint32_t, AuthoringError> allocate(IdentityKind kind);
    // A new identity for each old one, in the order given; the first
    // exhaustion ends the walk and is the result.
    Result<std::vector<std::pair<std::uint32_t, std::uint32_t>>, AuthoringError> remap(
        IdentityKind kind, std::span<const std::uint32_t> old_identities);

    friend bool operator==(const IdentityReservations&, const IdentityReservations&) = default;
};

}  // namespace orrin::sound_design
