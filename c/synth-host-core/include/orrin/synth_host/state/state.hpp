// The processor's persistent state: the document the host keeps in its project
// for each instance, the editor receives in a snapshot and every admitted edit
// produces. A plain value (the patch and effect documents are copies, not
// shared handles). Its JSON form is compact with the keys in field order;
// optional keys are left out while they hold their default.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "orrin/base/error.hpp"
#include "orrin/fx/graph/document.hpp"
#include "orrin/synth/modular/patch/patch.hpp"
#include "orrin/synth_host/channel/identities/controls.hpp"
#include "orrin/synth_host/runtime/live/target.hpp"
#include "orrin/synth_host/state/allocation_history.hpp"
#include "orrin/synth_host/state/retired_binding.hpp"
#include "orrin/synth_host/sustain/damper/damper.hpp"

namespace orrin::synth_host {

// Longest encoding a document may have, read or written (66 MiB).
inline constexpr std::size_t kHostStateMaxBytes = 69'206'016;

// Whether a replacement sound's new targets go into never-used slots.
enum class NewTargetPolicy : std::uint8_t { Automatic = 0, Manual = 1 };

// One failure of reading, writing or checking a host state: a fixed text, or
// the message of the JSON reader, the patch reader or the effect graph.
class HostStateError {
public:
    enum class Kind : std::uint8_t { Fixed, Json, Patch, Effects };

    static HostStateError fixed(std::string_view text) { return HostStateError(Kind::Fixed, std::string(text)); }
    static HostStateError of(Kind kind, std::string message) { return HostStateError(kind, std::move(message)); }

    Kind kind() const noexcept { return kind_; }
    const std::string& message() const noexcept { return message_; }

    friend bool operator==(const HostStateError&, const HostStateError&) = default;

private:
    HostStateError(Kind kind, std::string message) : kind_(kind), message_(std::move(message)) {}
    Kind kind_;
    std::string message_;
};

inline constexpr std::string_view kTooLarge = "host state is too large";

// A fixed-text refusal, for any result of the host state's operations.
inline std::unexpected<HostStateError> refuse_host_state(std::string_view text) {
    return std::unexpected(HostStateError::fixed(text));
}

struct State {
    std::uint32_t version = 1;
    synth::Patch patch;
    // One per control slot; none is a vacant slot.
    std::vector<std::optional<HostTarget>> bindings;
    // Binary64 bit patterns of the slots' normalized values.
    std::vector<std::uint64_t> normalized_bits;
    ChannelControls channels;
    Damper pedals;
    std::optional<fx::EffectDocument> output_effects;
    std::vector<RetiredBinding> retired_bindings;
    std::vector<RetiredBinding> dormant_bindings;
    std::vector<HostTarget> absent_omissions;
    std::optional<AllocationHistory> allocations;
    NewTargetPolicy new_target_policy = NewTargetPolicy::Automatic;

    // The compact JSON text; "host state is too large" past the limit.
    Result<std::string, HostStateError> write_json() const;
    // The same encoding counted without keeping it; stops at the first byte
    // past the limit.
    Status<HostStateError> check_encoded_size() const;

    // The allocation history the state implies, raised by its stored
    // `allocations`. Only for a state whose stored history passed
    // check_allocation_history (stops otherwise).
    AllocationHistory allocation_history() const;
    // Keeps `full` in minimal form (absent when the state implies all of it)
    // and sets `version` anew from the features the state then uses.
    void store_allocation_history(const AllocationHistory& full);
    // The stored `allocations` against the history the state implies.
    Status<HostStateError> check_allocation_history() const;
    // Raises the state's history by `explicit_history` and re-checks it; the
    // state is dropped on failure.
    static Result<State, HostStateError> with_allocation_history(State state,
                                                                 const AllocationHistory& explicit_history);
    // The retired, dormant and absent lists: limits, slots, targets, values.
    Status<HostStateError> check_retired_bindings() const;

    // Channel and pedal values compare bit for bit, so that a document
    // read back from its own text is equal to it whatever its values.
    friend bool operator==(const State& a, const State& b);
};

// The size limit and the document's shape, nothing more: one object with the
// twelve keys (unknown, repeated and missing required keys refused by name).
Result<State, HostStateError> decode_host_state(std::string_view bytes);

}  // namespace orrin::synth_host
