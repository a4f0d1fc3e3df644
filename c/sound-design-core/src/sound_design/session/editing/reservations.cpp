/*
 * Hands out identities for nodes, effects, assets and macros so that new ones do not collide with
 * those already reserved. A counter holds the next free identity of its kind, while the low macro
 * identities are tracked as bits in legacy_macros. absorb and merge only raise counters and set
 * bits, and allocate and remap consume from them.
 */
#include "orrin/sound_design/session/editing/reservations.hpp"

#include <algorithm>

#include "orrin/sound_design/session/editing/document.hpp"

namespace orrin::sound_design {

namespace {

// The sum is taken in 64 bits, so identity 4294967295 raises the counter to 4294967296 instead of
// wrapping to 0. A smaller identity leaves the counter alone.
void raise_past(std::uint64_t& counter, std::uint32_t identity) noexcept {
    counter = std::max(counter, std::uint64_t{identity} + 1);
}

// Returns a reference into the given reservations, so the increment in allocate reaches the stored
// counter.
std::uint64_t& counter_of(IdentityReservations& r, IdentityKind kind) noexcept {
    switch (kind) {
        case IdentityKind::Node: return r.node;
        case IdentityKind::Effect: return r.effect;
        case IdentityKind::Sample: return r.sample;
        case IdentityKind::Wavetable: return r.wavetable;
        case IdentityKind::Spectrum: return r.spectrum;
        case IdentityKind::Macro: break;
    }
    return r.macro;
}

std::string_view exhausted_text(IdentityKind kind) noexcept {
    switch (kind) {
        case IdentityKind::Node: return "node identities exhausted";
        case IdentityKind::Effect: return "effect identities exhausted";
        case IdentityKind::Sample: return "sample identities exhausted";
        case IdentityKind::Wavetable: return "wavetable identities exhausted";
        case IdentityKind::Spectrum: return "spectrum identities exhausted";
        case IdentityKind::Macro: break;
    }
    return "macro identities exhausted";
}

}  // namespace

// Takes the highest identity in the document, not the gaps: nodes 2 and 6 leave the node counter
// at 7 or more, so 3 to 5 are not handed out again. Absorbing the same document twice changes
// nothing more.
void IdentityReservations::absorb(const SoundDocument& document) noexcept {
    const synth::Patch& patch = document.patch()->document;
    for (const auto& n : patch.nodes) raise_past(node, n.id.value);
    for (const auto& n : document.effects()->nodes) raise_past(effect, n.id);
    for (const auto& s : patch.samples) raise_past(sample, s.id);
    for (const auto& w : patch.wavetables) raise_past(wavetable, w.id);
    for (const auto& s : patch.spectra) raise_past(spectrum, s.id);
    for (const auto& m : patch.macros) {
        // Macros below kLegacyMacroCount must not touch the counter, because next_macro looks for
        // them in the bit mask.
        if (m.id < kLegacyMacroCount) {
            legacy_macros |= static_cast<std::uint8_t>(1u << m.id);
        } else {
            raise_past(macro, m.id);
        }
    }
}

void IdentityReservations::merge(const IdentityReservations& other) noexcept {
    node = std::max(node, other.node);
    effect = std::max(effect, other.effect);
    sample = std::max(sample, other.sample);
    wavetable = std::max(wavetable, other.wavetable);
    spectrum = std::max(spectrum, other.spectrum);
    macro = std::max(macro, other.macro);
    legacy_macros |= other.legacy_macros;
}

// Only looks, and reserves nothing. The lowest clear bit wins: with legacy_macros at 0b101 the
// result is 1. The counter is consulted once the low slots are full.
Result<std::uint32_t, AuthoringError> IdentityReservations::next_macro() const {
    for (std::uint32_t i = 0; i < kLegacyMacroCount; ++i) {
        if ((legacy_macros & (1u << i)) == 0) return i;
    }
    if (macro < kIdentityLimit) return static_cast<std::uint32_t>(macro);
    return fail(AuthoringError::message(exhausted_text(IdentityKind::Macro)));
}

Result<std::uint32_t, AuthoringError> IdentityReservations::allocate(IdentityKind kind) {
    if (kind == IdentityKind::Macro) {
        ORRIN_ASSIGN_OR_RETURN(const std::uint32_t m, next_macro());
        if (m < kLegacyMacroCount) {
            legacy_macros |= static_cast<std::uint8_t>(1u << m);
        } else {
            raise_past(macro, m);
        }
        return m;
    }
    std::uint64_t& counter = counter_of(*this, kind);
    // The limit itself is not handed out. Below it, a counter at 5 returns 5 and moves on to 6.
    if (counter >= kIdentityLimit) return fail(AuthoringError::message(exhausted_text(kind)));
    return static_cast<std::uint32_t>(counter++);
}

// Pairs follow the order of the input. If identities run out midway, those already allocated stay
// taken, so a caller that needs all or nothing must work on a copy, as check_replay_correspondence
// does.
Result<std::vector<std::pair<std::uint32_t, std::uint32_t>>, AuthoringError> IdentityReservations::remap(
    IdentityKind kind, std::span<const std::uint32_t> old_identities) {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs;
    pairs.reserve(old_identities.size());
    for (const std::uint32_t old : old_identities) {
        ORRIN_ASSIGN_OR_RETURN(const std::uint32_t fresh_identity, allocate(kind));
        pairs.emplace_back(old, fresh_identity);
    }
    return pairs;
}

}  // namespace orrin::sound_design
