// The effects library as the engine drives it: planning a setup's graphs at a
// rate, building their runtimes, and the per-frame and control operations of
// a running graph. The engine holds runtimes only through this interface, so
// it never depends on how a graph processes.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "orrin/base/error.hpp"
#include "orrin/dsp/memory/resources.hpp"
#include "orrin/synth/effect/error.hpp"
#include "orrin/synth/effect/parameter.hpp"
#include "orrin/synth/effect/setup.hpp"
#include "orrin/synth/latency/delay.hpp"

namespace orrin::synth {

// The routing of one effect graph: what stays fixed while its parameters
// change. A node's variant field (echo capacity, equalizer mode, ...) is kept
// as its bits, 0 for kinds without one.
struct EffectConnectionLayout {
    std::uint32_t source = 0;
    double gain = 0.0;
};

struct EffectNodeLayout {
    std::uint32_t id = 0;
    std::uint8_t kind = 0;
    std::uint64_t field = 0;
    std::vector<EffectConnectionLayout> inputs;
};

struct EffectGraphLayout {
    std::uint32_t schema_version = 0;
    std::uint32_t output = 0;
    std::vector<EffectNodeLayout> nodes;
};

// A parameter's range on a node kind; `integer` 1 asks for whole values and
// 2 marks an absent entry.
struct EffectParameterRange {
    EffectParameter key = EffectParameter::Level;
    double minimum = 0.0;
    double maximum = 0.0;
    std::uint8_t integer = 0;
};

// A running effects graph. Every operation but the destructor may run on the
// render thread and never allocates, frees, locks or waits.
class EffectRuntime {
public:
    virtual ~EffectRuntime() = default;

    // One stereo frame through the graph.
    virtual StereoSample process(float left, float right) noexcept = 0;
    // The frames of one sub-block in place, with the bits of `process` frame
    // by frame; a graph overrides it to render node by node.
    virtual void process_run(std::span<float> left, std::span<float> right) noexcept {
        for (std::size_t i = 0; i < left.size() && i < right.size(); ++i) {
            const StereoSample s = process(left[i], right[i]);
            left[i] = s.left;
            right[i] = s.right;
        }
    }
    // The tempo (BPM) tempo-synchronised processors follow; 120 at start.
    virtual void set_tempo(double bpm) noexcept = 0;
    virtual double tempo() const noexcept = 0;
    // No processor holds sound.
    virtual bool at_rest() const noexcept = 0;
    // Clears delay lines and processor states.
    virtual void reset() noexcept = 0;
    // False for a non-finite value or an unknown node or parameter.
    virtual bool set_parameter_target(std::uint32_t node, EffectParameter parameter, double value) noexcept = 0;
    // The value clamped into the parameter's range; none when the node or
    // parameter is unknown.
    virtual std::optional<double> clamp_parameter(std::uint32_t node, EffectParameter parameter,
                                                  double value) const noexcept = 0;
    // Whether this runtime can take over the state of `running`.
    virtual bool compatible_with(const EffectRuntime& running) const noexcept = 0;
    // Moves processor and delay-line state out of `running`, node by node.
    virtual void take_state(EffectRuntime& running) noexcept = 0;
    // Whether a graph of this routing can drive this runtime in place.
    virtual bool matches(const EffectGraphLayout& graph) const noexcept = 0;
};

// One graph compiled at a rate, sized before anything is built.
class EffectGraphPlan {
public:
    virtual ~EffectGraphPlan() = default;
    virtual dsp::StorageSize storage() const noexcept = 0;
    virtual std::uint64_t history_bytes() const noexcept = 0;
    virtual Result<std::unique_ptr<EffectRuntime>, EffectGraphError> build() const = 0;
};

// The latency of every chain of a setup, in samples.
struct EffectsSetupLatency {
    std::vector<float> tracks;  // per track index, at most 256, 0 without a bus
    float largest_track = 0.0f;
    float master = 0.0f;
};

class EffectGraphs {
public:
    virtual ~EffectGraphs() = default;
    // At most 257 buses, no bus twice, track buses below `tracks`, every
    // graph valid.
    virtual Status<EffectGraphError> validate_setup(const EffectsSetup& setup, std::size_t tracks) const = 0;
    // The chain latencies of a validated setup.
    virtual EffectsSetupLatency measure_setup(const EffectsSetup& setup) const = 0;
    virtual Result<std::unique_ptr<EffectGraphPlan>, EffectGraphError> plan_graph(std::string_view graph,
                                                                                  float rate) const = 0;
    // The routing of a valid graph's text.
    virtual Result<EffectGraphLayout, EffectGraphError> graph_layout(std::string_view graph) const = 0;
    // The parameter ranges of a node's kind (with its variant field).
    virtual std::vector<EffectParameterRange> parameter_ranges(const EffectNodeLayout& node) const = 0;
};

}  // namespace orrin::synth
