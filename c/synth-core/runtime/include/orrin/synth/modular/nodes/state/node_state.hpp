// The runtime state of one node in one voice: one of 37 variants, told apart
// by NodeStateIndex. The step dispatches with one switch on the index; the
// state types live with their kernels and are only named here, so this header
// stays light. Each state type declares its index through NodeStateTraits.
#pragma once

#include <cstdint>
#include <span>
#include <utility>

#include "orrin/base/assert.hpp"
#include "orrin/synth/modular/nodes/state/state_index.hpp"

namespace orrin::synth {

// State types in index order (defined beside their kernels).
struct OscillatorState;
struct SyncAdapterState;
struct MultiWaveState;
struct WavefolderState;
struct CombState;
struct FmSource;
struct NativeFmSource;
struct AdditiveState;
struct WavetableSource;
struct LfoState;
struct EnvelopeNodeState;
struct FilterNodeState;
struct SvfNodeState;
struct LadderNodeState;
struct NativeLadderNodeState;
struct NativeSvfNodeState;
struct FilterBankNodeState;
struct NoiseState;
struct ColoredNoiseState;
struct SampleHoldState;
struct SampleHoldBankState;
struct SlewNodeState;
struct StepClock;
struct MusicalClockNode;
struct SwitchState;
struct ControlSequencerState;
struct TriggerDelayState;
struct UnitDelayState;
struct ValueNodeState;
struct UtilityState;
struct ContourNodeState;
struct FunctionState;
struct NativeFunctionState;
struct SpectralMorphState;
struct SamplePlayerState;
struct GranularState;
struct UnisonState;

template <class T>
struct NodeStateTraits;

// Checkpoint copy of one state into another of the same variant and shape:
// the state's own `copy_from` where it has one, else its assignment, which
// reuses the target's storage because both were built from one plan.
void copy_node_state(ValueNodeState& to, const ValueNodeState& from) noexcept;
template <class T>
void copy_node_state(T& to, const T& from) noexcept {
    if constexpr (requires { to.copy_from(from); }) {
        to.copy_from(from);
    } else {
        to = from;
    }
}

struct NodeStateSource;
struct NodeStateAssets;

#define ORRIN_NODE_STATE(Type, Index)                                  \
    template <>                                                        \
    struct NodeStateTraits<Type> {                                     \
        static constexpr NodeStateIndex index = NodeStateIndex::Index; \
    };
ORRIN_NODE_STATE(OscillatorState, Oscillator)
ORRIN_NODE_STATE(SyncAdapterState, SyncOscillator)
ORRIN_NODE_STATE(MultiWaveState, MultiWave)
ORRIN_NODE_STATE(WavefolderState, Wavefolder)
ORRIN_NODE_STATE(CombState, Comb)
ORRIN_NODE_STATE(FmSource, Fm)
ORRIN_NODE_STATE(NativeFmSource, NativeFm)
ORRIN_NODE_STATE(AdditiveState, Additive)
ORRIN_NODE_STATE(WavetableSource, Wavetable)
ORRIN_NODE_STATE(LfoState, Lfo)
ORRIN_NODE_STATE(EnvelopeNodeState, Envelope)
ORRIN_NODE_STATE(FilterNodeState, Filter)
ORRIN_NODE_STATE(SvfNodeState, StateVariable)
ORRIN_NODE_STATE(LadderNodeState, Ladder)
ORRIN_NODE_STATE(NativeLadderNodeState, NativeLadder)
ORRIN_NODE_STATE(NativeSvfNodeState, NativeStateVariable)
ORRIN_NODE_STATE(FilterBankNodeState, FilterBank)
ORRIN_NODE_STATE(NoiseState, Noise)
ORRIN_NODE_STATE(ColoredNoiseState, ColoredNoise)
ORRIN_NODE_STATE(SampleHoldState, SampleHold)
ORRIN_NODE_STATE(SampleHoldBankState, SampleHoldBank)
ORRIN_NODE_STATE(SlewNodeState, Slew)
ORRIN_NODE_STATE(StepClock, StepSequencer)
ORRIN_NODE_STATE(MusicalClockNode, MusicalClock)
ORRIN_NODE_STATE(SwitchState, SequentialSwitch)
ORRIN_NODE_STATE(ControlSequencerState, ControlSequencer)
ORRIN_NODE_STATE(TriggerDelayState, TriggerDelay)
ORRIN_NODE_STATE(UnitDelayState, UnitDelay)
ORRIN_NODE_STATE(ValueNodeState, WideValue)
ORRIN_NODE_STATE(UtilityState, Utility)
ORRIN_NODE_STATE(ContourNodeState, ContourEnvelope)
ORRIN_NODE_STATE(FunctionState, Function)
ORRIN_NODE_STATE(NativeFunctionState, NativeFunction)
ORRIN_NODE_STATE(SpectralMorphState, SpectralMorph)
ORRIN_NODE_STATE(SamplePlayerState, SamplePlayer)
ORRIN_NODE_STATE(GranularState, Granular)
ORRIN_NODE_STATE(UnisonState, Unison)
#undef ORRIN_NODE_STATE

// The compiled storage's state record: variant index and construction bytes
// (counts, modes, resource index).
struct NodeStateConstruction {
    NodeStateIndex index = NodeStateIndex::Utility;
    std::uint8_t count = 0;
    std::uint8_t second = 0;
    std::uint16_t resource = 0;
    bool has_resource = false;
};

// Owns one state of one variant. Built on the control thread; the audio
// thread only reads and steps it.
class NodeState {
public:
    NodeState() = default;
    NodeState(NodeState&& other) noexcept
        : index_(other.index_), state_(std::exchange(other.state_, nullptr)), drop_(other.drop_), copy_(other.copy_) {}
    NodeState& operator=(NodeState&& other) noexcept {
        if (this != &other) {
            reset();
            index_ = other.index_;
            state_ = std::exchange(other.state_, nullptr);
            drop_ = other.drop_;
            copy_ = other.copy_;
        }
        return *this;
    }
    NodeState(const NodeState&) = delete;
    NodeState& operator=(const NodeState&) = delete;
    ~NodeState() { reset(); }

    template <class T, class... Args>
    static NodeState make(Args&&... args) {
        NodeState state;
        state.index_ = NodeStateTraits<T>::index;
        state.state_ = new T(std::forward<Args>(args)...);
        state.drop_ = [](void* p) noexcept { delete static_cast<T*>(p); };
        state.copy_ = [](void* to, const void* from) noexcept {
            copy_node_state(*static_cast<T*>(to), *static_cast<const T*>(from));
        };
        return state;
    }

    // The runtime state of one compiled node (state/persist.hpp). Allocates;
    // never called on the audio thread.
    static NodeState build(const NodeStateSource& source, const NodeStateAssets& assets);

    NodeStateIndex index() const noexcept { return index_; }
    // Copies a state of the same variant without allocating; false (nothing
    // copied) for another variant or an empty side.
    bool copy_from(const NodeState& other) noexcept {
        if (state_ == nullptr || other.state_ == nullptr || index_ != other.index_) return false;
        copy_(state_, other.state_);
        return true;
    }
    bool empty() const noexcept { return state_ == nullptr; }

    // The state as its type; another variant stops the process.
    template <class T>
    T& get() noexcept {
        check(state_ != nullptr && index_ == NodeStateTraits<T>::index, "node state variant");
        return *static_cast<T*>(state_);
    }
    template <class T>
    const T& get() const noexcept {
        check(state_ != nullptr && index_ == NodeStateTraits<T>::index, "node state variant");
        return *static_cast<const T*>(state_);
    }

private:
    void reset() noexcept {
        if (state_ != nullptr) drop_(state_);
        state_ = nullptr;
    }

    NodeStateIndex index_ = NodeStateIndex::Utility;
    void* state_ = nullptr;
    void (*drop_)(void*) noexcept = nullptr;
    void (*copy_)(void*, const void*) noexcept = nullptr;
};

}  // namespace orrin::synth
