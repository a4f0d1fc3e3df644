// What a signals view observes: up to eight watched parameters, or up to
// eight outputs of the selected module, and the probe slots the engine is
// asked for. The views keep one selection each and correct it every frame
// against the design before they build the slots.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "orrin/base/error.hpp"
#include "orrin/synth/modular/patch/patch.hpp"
#include "orrin/synth/observation/probe.hpp"

namespace orrin::vale::workbench {

inline constexpr std::size_t kMaxSignals = 8;
inline constexpr std::string_view kWatchLimitText = "Eight parameters are watched. Remove one before adding another.";

struct WatchedParameter {
    std::uint32_t module = 0;
    synth::ParameterId parameter;
    friend bool operator==(const WatchedParameter&, const WatchedParameter&) = default;
};

// Which voice is observed: the newest ("signals-newest"), a voice slot
// ("signals-slot"), or a note by its 64-bit identity.
struct VoiceChoice {
    using Kind = synth::ProbeRequest::Voice;
    Kind kind = Kind::Sounding;
    std::uint8_t slot = 0;
    std::uint64_t note = 0;
    friend bool operator==(const VoiceChoice&, const VoiceChoice&) = default;
};

struct SignalSelection {
    static constexpr std::uint8_t kModuleOutputs = 0;
    static constexpr std::uint8_t kWatchedParameters = 1;

    std::vector<WatchedParameter> watched;  // at most eight, in the order added
    // Output indexes of the selected module, at most eight; none when no
    // module is selected or it is not in the design.
    std::optional<std::vector<std::uint8_t>> outputs;
    std::string filter;  // the parameter search field's text
    std::uint8_t mode = kModuleOutputs;
    bool has_module = false;
    std::uint32_t module = 0;
    VoiceChoice voice;
    std::uint8_t track = 0;  // the view option, carried into the slots

    bool parameter_mode() const noexcept { return mode == kWatchedParameters; }
    friend bool operator==(const SignalSelection&, const SignalSelection&) = default;
};

// The observation target: the voice, eight slots (each empty, a module
// output or a watched parameter) and the track.
struct ProbeSlots {
    VoiceChoice voice;
    std::array<synth::ProbeRow, kMaxSignals> slots{};
    std::uint8_t track = 0;

    // The request handed to the instrument.
    synth::ProbeRequest request() const noexcept;
    friend bool operator==(const ProbeSlots&, const ProbeSlots&) = default;
};

// Refusal of a ninth watched parameter.
enum class WatchError : std::uint8_t { LimitReached };
std::string message(WatchError error);

// Switches to parameter mode, then toggles the entry: a watched one is
// removed, a new one appended unless eight are watched.
Status<WatchError> add_watched_parameter(SignalSelection& selection, const WatchedParameter& entry);
// Each frame: drops watched entries the design no longer has, takes over the
// module selection (rebuilding the outputs when it changed) and drops output
// indexes past the module's outputs.
void update_watched_parameter(SignalSelection& selection, const synth::Patch& design, bool has_module,
                              std::uint32_t module);
// None when disabled, in module mode without a module, or with every slot empty.
std::optional<ProbeSlots> selection_slots(const SignalSelection& selection, bool enabled);

}  // namespace orrin::vale::workbench
