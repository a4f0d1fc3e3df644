// The per-voice render of a compiled modular graph: one output frame is 1, 2
// or 4 sub-samples of the whole graph (or of the wide epoch), reduced by the
// voice's output stage and scaled by its envelope, gain, velocity response
// and level. The ordinary route cannot fail; the checked route (graphs with
// checked sources) reports the first failing node. Nothing here allocates.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "orrin/synth/modular/patch/graph.hpp"
#include "orrin/synth/render/source_error.hpp"

namespace orrin::synth {

struct ModularVoice;
struct NodeWorkTally;
struct InputBinding;
namespace compile {
struct CompiledPatch;
}

// Last reference and offset (by their bits) and the frequency they gave.
struct FrequencyCache {
    std::uint64_t reference_key = ~std::uint64_t{0};
    std::uint64_t offset_key = ~std::uint64_t{0};
    double hz = 0.0;

    // reference × 2^(offset / 12) (reference alone for a non-finite offset),
    // clamped to 1e-6..1e6; evaluated again only when an input changes bit
    // for bit.
    double frequency(double reference, double offset) noexcept;
};

// Every node's input bindings, in node order; shared by a program's voices.
using GraphBindings = std::vector<std::vector<InputBinding>>;
std::shared_ptr<const GraphBindings> graph_bindings(const compile::CompiledPatch& program);

// Why a checked frame stopped: the node step's refusal, the failing node and
// the sub-sample of the frame it happened in.
class VoiceRenderFault {
public:
    VoiceRenderFault(InstrumentSourceError error, NodeId node, std::uint8_t sub_sample) noexcept
        : error_(error), node_(node), sub_sample_(sub_sample) {}

    // The node step's refusal's kind.
    InstrumentSourceError::Kind kind() const noexcept { return error_.kind(); }
    const InstrumentSourceError& error() const noexcept { return error_; }
    NodeId node() const noexcept { return node_; }
    std::uint8_t sub_sample() const noexcept { return sub_sample_; }
    // "node 3, sub-sample 1: " and the refusal's text.
    std::string message() const;

    friend bool operator==(const VoiceRenderFault&, const VoiceRenderFault&) = default;

private:
    InstrumentSourceError error_;
    NodeId node_;
    std::uint8_t sub_sample_ = 0;
};

enum class FrameOutcome : std::uint8_t { Produced, Silent };

// The envelope still runs, or the output stage still drains its tail.
bool voice_sounds(const ModularVoice& voice) noexcept;

namespace modular_voice {

// One frame on the checked route; writes `left`/`right` only when produced.
// `work` accumulates the checked sources' work (the caller zeroes it).
std::expected<FrameOutcome, VoiceRenderFault> render(ModularVoice& voice, float& left, float& right,
                                                     NodeWorkTally& work) noexcept;
// One frame on the ordinary route (the voice must sound); a checked source
// failing here is a broken invariant.
std::array<float, 2> render_ordinary(ModularVoice& voice, NodeWorkTally& work) noexcept;
// Frames on the ordinary route while the voice sounds, at most the shorter
// buffer's length; overwrite or add. Give the frames rendered.
std::size_t render_voice_into(ModularVoice& voice, std::span<float> left, std::span<float> right) noexcept;
std::size_t render_voice_add(ModularVoice& voice, std::span<float> left, std::span<float> right) noexcept;
// The most voices render_voices_add takes.
inline constexpr std::size_t kVoicesSideBySide = 8;
// Whether two voices can render side by side: one program (their bindings
// are its own), no glide.
bool render_together(const ModularVoice& a, const ModularVoice& b) noexcept;
// At most kVoicesSideBySide voices that render together, in slot order: the frames each
// render_voice_add call in turn adds, with the same bits. When the graph has
// a node that runs several voices at once, they render side by side.
void render_voices_add(std::span<ModularVoice* const> voices, std::span<float> left, std::span<float> right) noexcept;

}  // namespace modular_voice
}  // namespace orrin::synth
