// The `Reservations` record: identity reservations as saved inside replay
// records, each kind as the largest identity in use (null for none). Reading
// is strict about keys and checks no ranges; the replay reader does.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "orrin/base/error.hpp"
#include "orrin/json/document.hpp"
#include "orrin/json/error.hpp"
#include "orrin/sound_design/session/editing/reservations.hpp"

namespace orrin::sound_design {

struct Reservations {
    std::optional<std::uint32_t> maximum_node;
    std::optional<std::uint32_t> maximum_effect;
    std::optional<std::uint32_t> maximum_sample;
    std::optional<std::uint32_t> maximum_wavetable;
    std::optional<std::uint32_t> maximum_spectrum;
    std::vector<std::uint32_t> legacy_macros;
    std::optional<std::uint32_t> maximum_macro;

    // The largest identity each counter has handed out; legacy bits ascending.
    static Reservations of(const IdentityReservations& reservations);

    friend bool operator==(const Reservations&, const Reservations&) = default;
};

// Compact, keys in field order, null written as null.
std::string reservations_to_json(const Reservations& record);
// An object with exactly the known keys (only `legacy_macros` required) or an
// array of all seven values in key order.
Result<Reservations, json::Error> read_reservations(const json::Value& value);
Result<Reservations, json::Error> reservations_from_json(std::string_view text);

}  // namespace orrin::sound_design
