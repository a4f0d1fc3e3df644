// The edit controller's shared state: its copy of the processor's host state
// (the parameter model) under the controller model lock, the component
// handler slot, the host-callback depth, the model generation and the
// synthesis budget every state it prepares is compiled against.
#pragma once

#include <atomic>
#include <bitset>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "orrin/base/error.hpp"
#include "orrin/dsp/memory/resources.hpp"
#include "orrin/plugin/bridge/transport.hpp"
#include "orrin/plugin/controller/gestures.hpp"
#include "orrin/plugin/controller/pump.hpp"
#include "orrin/plugin/controller/signals.hpp"
#include "orrin/plugin/controller/views.hpp"
#include "orrin/plugin/interface/guard.hpp"
#include "orrin/service/editor/session/asynchronous/observation.hpp"
#include "orrin/synth_host/state/validation.hpp"

namespace orrin::plugin::coordinator {
class EditorOwner;
}

namespace orrin::plugin::controller {

inline constexpr std::string_view kControllerModelLock = "controller model lock";
inline constexpr std::string_view kHostHandlerLock = "host handler lock";
// restartComponent flags.
inline constexpr std::int32_t kParamValuesChanged = 4;
inline constexpr std::int32_t kLatencyChanged = 8;
inline constexpr std::int32_t kParamTitlesChanged = 16;

// The two values that name a processor document.
struct DocumentIdentity {
    std::uint64_t first = 0;
    std::uint64_t second = 0;
    friend constexpr bool operator==(DocumentIdentity, DocumentIdentity) = default;
};

struct ControllerModel {
    ControllerModel(synth_host::PreparedState prepared, std::uint64_t controller_number);

    synth_host::State state;
    synth_host::LiveBank bank;
    // Slots whose host value the editor shows instead of the document's.
    std::bitset<synth_host::kControlSlotCount> edited;
    std::optional<DocumentIdentity> document_identity;
    GestureRegistry gestures;
    synth_host::CompiledPatchHandle program;

    // Replaces state, bank and program, clearing the edited flags.
    void adopt(synth_host::PreparedState prepared);
    bool is_retired(std::uint32_t slot) const noexcept;
    double slot_value(std::uint32_t slot) const noexcept;
    void set_slot_value(std::uint32_t slot, double value) noexcept;
};

// A process-wide count from 1; none once exhausted.
std::optional<std::uint64_t> next_controller_number() noexcept;

class ControllerShared {
public:
    // The budget, the built-in default sound's first document and a
    // controller number.
    static Result<std::shared_ptr<ControllerShared>, std::string> create();
    ControllerShared(dsp::SynthesisBudget budget, synth_host::PreparedState initial, std::uint64_t number);

    dsp::SynthesisBudget budget;
    const std::uint64_t controller_number;
    PoisonLock<ControllerModel> model;
    PoisonLock<HandlerRef> handler;
    std::atomic<std::uint64_t> depth{0};
    std::atomic<std::uint64_t> model_generation{0};
    // Host UI thread only.
    bool initialized = false;
    std::int32_t selected_unit = 0;
    // The editor transport's client end; none once identities ran out.
    std::unique_ptr<EditorTransport> transport =
        EditorTransport::create(TransportRole::Client, nullptr, &service::editor::check_hosted_observation);
    // The plug views' registry and retired list.
    ViewServices views;
    // The observation intent and its one request; the clock times the
    // request out (tests set it).
    PoisonLock<ObservationState> observation{kObservationIntentLock};
    ObservationClock observation_clock;
    // The controller timer the views start: its step polls the observation
    // and is pending until it is idle.
    std::shared_ptr<ControllerPump> pump;
    // The editor owner slot, made by the first view (coordinator::editor_owner).
    std::shared_ptr<coordinator::EditorOwner> editor_owner;
};

// The budget of a controller: 512 MiB and a million allocations.
inline constexpr dsp::ResourceLimits kControllerBudget{536'870'912, 1'000'000};

// Raises a depth counter for a scope.
class DepthRaise {
public:
    explicit DepthRaise(std::atomic<std::uint64_t>& depth) noexcept : depth_(depth) { depth_.fetch_add(1); }
    DepthRaise(const DepthRaise&) = delete;
    DepthRaise& operator=(const DepthRaise&) = delete;
    ~DepthRaise() { depth_.fetch_sub(1); }

private:
    std::atomic<std::uint64_t>& depth_;
};

}  // namespace orrin::plugin::controller
