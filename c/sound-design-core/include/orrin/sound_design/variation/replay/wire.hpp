// The replay record of a resampled variation: the session's baseline sound,
// the correspondence from the recipe baseline's identities to the session
// baseline's, and the session's identity reservations, so that a saved
// variation restores with exactly the identities it was made under. Texts of
// the baseline and its effects are carried verbatim.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "orrin/base/error.hpp"
#include "orrin/dsp/memory/resources.hpp"
#include "orrin/json/document.hpp"
#include "orrin/json/error.hpp"
#include "orrin/json/writer.hpp"
#include "orrin/sound_design/session/editing/commit.hpp"
#include "orrin/sound_design/session/editing/reservations_json.hpp"

namespace orrin::sound_design {

using IdentityMap = std::map<std::uint32_t, std::uint32_t>;

// Per kind: identity in the recipe's baseline → identity in the replay's.
struct Correspondence {
    IdentityMap nodes;
    IdentityMap effects;
    IdentityMap macros;
    IdentityMap samples;
    IdentityMap wavetables;
    IdentityMap spectra;
    friend bool operator==(const Correspondence&, const Correspondence&) = default;
};

using ReplayAddresses = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

// The saved form: lists of pairs, as made ascending by the first identity.
struct CorrespondenceWire {
    ReplayAddresses nodes;
    ReplayAddresses effects;
    ReplayAddresses macros;
    ReplayAddresses samples;
    ReplayAddresses wavetables;
    ReplayAddresses spectra;
    friend bool operator==(const CorrespondenceWire&, const CorrespondenceWire&) = default;
};

// The most identities of each kind one sound can hold.
inline constexpr std::size_t kMaxReplayNodes = 128;
inline constexpr std::size_t kMaxReplayEffects = 64;
inline constexpr std::size_t kMaxReplayMacros = 8;
inline constexpr std::size_t kMaxReplayAssets = 16;  // samples, wavetables, spectra each
inline constexpr std::size_t kMaxLegacyMacros = 8;

struct ReplayWire {
    std::uint32_t version = 1;
    std::string baseline;                // the patch document's text
    std::optional<std::string> effects;  // absent for the pass-through effects
    CorrespondenceWire remap;
    Reservations identities;

    // Compact; the two texts inserted as they are.
    void serialize(json::Writer& writer) const;
    std::string to_json() const;

    friend bool operator==(const ReplayWire&, const ReplayWire&) = default;
};

// The whole of `text` as a record; address lists and legacy macros longer
// than their active domain are refused while reading.
Result<ReplayWire, json::Error> read_replay_wire(std::string_view text);

Result<ReplayWire, PresetError> build_replay_wire(const Correspondence& remap, const IdentityReservations& reservations,
                                                  const SoundDocument& sound);

struct DecodedReplay {
    Correspondence remap;
    IdentityReservations reservations;
    SoundDocument baseline;
};

// Checks shape, order and reservation rules (each refusal "invalid replay
// binding or allocation history") and compiles the baseline, against the
// history when given, else within `limits` (the engine's when none are given).
Result<DecodedReplay, PresetError> decode_replay(const ReplayWire& wire,
                                                 const std::optional<AllocationHistoryHandle>& history,
                                                 const std::optional<dsp::ResourceLimits>& limits);

}  // namespace orrin::sound_design
