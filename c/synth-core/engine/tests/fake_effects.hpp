// A stand-in effects library for engine tests. A graph's text is "<kind>
// <latency> [gain] [level]": an input node 0 feeding node 1 at `gain`, whose
// runtime scales by its level (parameter Level, 0..4) and delays by `latency`
// samples, so a chain's latency is exact and its state is the sound inside
// its line. The stored level is no part of the routing. The text "cycle"
// fails to plan.
#pragma once

#include <algorithm>
#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "orrin/synth/engine/effects/prepare.hpp"
#include "orrin/synth/engine/effects/runtime.hpp"

namespace orrin::synth::testing {

// The parsed form of a graph's text, from which layouts, plans and runtimes are made: plan_graph
// parses it into a FakeGraphPlan, whose build makes the FakeEffectRuntime. Gain appears only in
// the layout and level only in the runtime.
struct FakeGraph {
    std::string kind;
    std::size_t latency = 0;
    double gain = 1.0;
    double level = 1.0;

    static std::optional<FakeGraph> parse(std::string_view text) {
        std::istringstream in{std::string(text)};
        FakeGraph g;
        if (!(in >> g.kind >> g.latency)) return std::nullopt;
        // Kind and latency are required, the other two optional: "echo 4 0.5" sets gain to 0.5 and
        // keeps level at 1.0. The text "cycle" has no latency to read, so it yields no graph.
        if (in >> g.gain) in >> g.level;
        return g;
    }

    std::uint8_t kind_code() const { return kind == "echo" ? 4 : kind == "gain" ? 1 : 9; }

    EffectGraphLayout layout() const {
        EffectGraphLayout out{1, 1, {}};
        out.nodes.push_back({0, 0, 0, {}});
        // Only an echo states its latency in the layout; other kinds give 0 here, though their
        // runtime still delays by it.
        out.nodes.push_back({1, kind_code(), kind == "echo" ? latency : 0, {{0, gain}}});
        return out;
    }
};

class FakeEffectRuntime final : public EffectRuntime {
public:
    // The runtime's gain is the graph's level, read before the graph is moved away. The layout and
    // the line are built from graph_, so graph_ must stay declared ahead of both.
    explicit FakeEffectRuntime(FakeGraph graph)
        : gain(graph.level), graph_(std::move(graph)), layout_(graph_.layout()), line_(graph_.latency) {}

    double gain = 1.0;
    std::uint64_t resets = 0;

    StereoSample process(float left, float right) noexcept override {
        const StereoSample in{static_cast<float>(left * gain), static_cast<float>(right * gain)};
        // With no latency there is no line, and the modulo below would divide by zero.
        if (line_.empty()) return in;
        // The oldest sample is read before its slot is overwritten, so the delay equals the line's
        // length: with latency 2, inputs a, b, c come out as 0, 0, a. Scaling is done on entry, so
        // samples already in the line keep the old level.
        const StereoSample out = line_[pos_];
        line_[pos_] = in;
        pos_ = (pos_ + 1) % line_.size();
        return out;
    }
    void set_tempo(double bpm) noexcept override { tempo_ = bpm; }
    double tempo() const noexcept override { return tempo_; }
    bool at_rest() const noexcept override {
        return std::all_of(line_.begin(), line_.end(), [](const StereoSample& s) { return s == StereoSample{}; });
    }
    void reset() noexcept override {
        std::fill(line_.begin(), line_.end(), StereoSample{});
        ++resets;
    }
    bool set_parameter_target(std::uint32_t node, EffectParameter parameter, double value) noexcept override {
        // The finite check is needed because clamping would turn an infinity into a limit and let
        // NaN through. A refused call leaves gain alone; an accepted one takes effect at once,
        // with 7 stored as 4.
        if (!std::isfinite(value) || !clamp_parameter(node, parameter, value)) return false;
        gain = *clamp_parameter(node, parameter, value);
        return true;
    }
    std::optional<double> clamp_parameter(std::uint32_t node, EffectParameter parameter,
                                          double value) const noexcept override {
        if (node != 1 || parameter != EffectParameter::Level) return std::nullopt;
        return std::clamp(value, 0.0, 4.0);
    }
    // Equal latency means equal line lengths, which take_state relies on. Gain and level may
    // differ.
    bool compatible_with(const EffectRuntime& running) const noexcept override {
        const auto* other = dynamic_cast<const FakeEffectRuntime*>(&running);
        return other != nullptr && other->graph_.kind == graph_.kind && other->graph_.latency == graph_.latency;
    }
    // Needs a runtime that compatible_with has accepted, since the cast is unchecked. Line and
    // position are swapped as a pair, because the position marks the oldest sample in its own
    // line; gain and tempo stay with their runtime.
    void take_state(EffectRuntime& running) noexcept override {
        auto& other = static_cast<FakeEffectRuntime&>(running);
        std::swap(line_, other.line_);
        std::swap(pos_, other.pos_);
    }
    // Compares ids and kinds in order; a different cable gain or latency still matches.
    bool matches(const EffectGraphLayout& graph) const noexcept override {
        const EffectGraphLayout& own = layout_;
        if (graph.nodes.size() != own.nodes.size()) return false;
        for (std::size_t i = 0; i < own.nodes.size(); ++i) {
            if (graph.nodes[i].id != own.nodes[i].id || graph.nodes[i].kind != own.nodes[i].kind) return false;
        }
        return true;
    }

private:
    FakeGraph graph_;
    EffectGraphLayout layout_;
    std::vector<StereoSample> line_;
    std::size_t pos_ = 0;
    double tempo_ = 120.0;
};

class FakeGraphPlan final : public EffectGraphPlan {
public:
    explicit FakeGraphPlan(FakeGraph graph) : graph_(std::move(graph)) {}
    dsp::StorageSize storage() const noexcept override { return {100 + 8 * graph_.latency, 2}; }
    std::uint64_t history_bytes() const noexcept override { return 8 * graph_.latency; }
    Result<std::unique_ptr<EffectRuntime>, EffectGraphError> build() const override {
        return std::make_unique<FakeEffectRuntime>(graph_);
    }

private:
    FakeGraph graph_;
};

class FakeEffectGraphs final : public EffectGraphs {
public:
    // The rates graphs were planned at.
    mutable std::vector<float> rates;

    Status<EffectGraphError> validate_setup(const EffectsSetup& setup, std::size_t tracks) const override {
        if (auto buses = check_effect_buses(setup, tracks); !buses) return buses;
        for (const EffectBusSpec& bus : setup.buses) {
            // The text "cycle" is let through here, so its failure comes from plan_graph; other
            // text that does not parse is refused now.
            if (bus.graph != "cycle" && !FakeGraph::parse(bus.graph)) {
                return fail(EffectGraphError::invalid("unknown output identity"));
            }
        }
        return {};
    }
    EffectsSetupLatency measure_setup(const EffectsSetup& setup) const override {
        EffectsSetupLatency out;
        for (const EffectBusSpec& bus : setup.buses) {
            const auto g = FakeGraph::parse(bus.graph);
            const float latency = g ? static_cast<float>(g->latency) : 0.0f;
            if (bus.bus.is_master()) {
                out.master = latency;
                continue;
            }
            // Lower tracks without a bus get 0: a lone bus on track 2 with latency 64 gives 0, 0,
            // 64. The master's latency does not count towards largest_track.
            if (out.tracks.size() <= bus.bus.track_index()) out.tracks.resize(bus.bus.track_index() + 1, 0.0f);
            out.tracks[bus.bus.track_index()] = latency;
            out.largest_track = std::max(out.largest_track, latency);
        }
        return out;
    }
    Result<std::unique_ptr<EffectGraphPlan>, EffectGraphError> plan_graph(std::string_view graph,
                                                                          float rate) const override {
        // Records only within the capacity already there, so logging never reallocates and a test
        // that wants the rates must reserve room first. The rate is noted even if the graph then
        // fails to parse.
        if (rates.size() < rates.capacity()) rates.push_back(rate);
        const auto g = FakeGraph::parse(graph);
        if (!g) return fail(EffectGraphError::invalid("graph contains a cycle"));
        return std::make_unique<FakeGraphPlan>(*g);
    }
    Result<EffectGraphLayout, EffectGraphError> graph_layout(std::string_view graph) const override {
        const auto g = FakeGraph::parse(graph);
        if (!g) return fail(EffectGraphError::invalid("graph contains a cycle"));
        return g->layout();
    }
    std::vector<EffectParameterRange> parameter_ranges(const EffectNodeLayout& node) const override {
        if (node.kind == 0) return {};
        // Level's limits must agree with the runtime's clamp_parameter. Only an echo, kind 4, gets
        // PingPong as well.
        std::vector<EffectParameterRange> out{{EffectParameter::Mix, 0.0, 1.0, 2},
                                              {EffectParameter::Level, 0.0, 4.0, 0},
                                              {EffectParameter::Frequency, 20.0, 20000.0, 0}};
        if (node.kind == 4) out.push_back({EffectParameter::PingPong, 0.0, 1.0, 1});
        return out;
    }
};

inline EffectsSetup setup_of(std::initializer_list<std::pair<EffectBus, const char*>> buses) {
    EffectsSetup setup;
    for (const auto& [bus, graph] : buses) setup.buses.push_back({bus, graph});
    return setup;
}

}  // namespace orrin::synth::testing
