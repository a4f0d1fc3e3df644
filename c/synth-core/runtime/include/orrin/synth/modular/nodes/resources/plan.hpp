// The read-only resources every voice of one modular instrument shares: the
// phase source plan, filter pair and moment prefilter of the reconstructed
// sources, the grain windows of the granular nodes, the comb memory layouts
// and a header. They are planned once, which
// fixes their exact bytes and allocations, then built by splitting one
// reservation in a fixed order until nothing is left.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>

#include "orrin/dsp/memory/resources.hpp"
#include "orrin/dsp/memory/shared.hpp"
#include "orrin/filter/oversample/kaiser.hpp"
#include "orrin/synth/modular/comb_memory/layout.hpp"
#include "orrin/synth/modular/nodes/resources/grain_window.hpp"
#include "orrin/synth/modular/nodes/resources/moment_prefilter.hpp"
#include "orrin/synth/modular/patch/node_kind.hpp"
#include "orrin/synth/phase_reconstruction/resources.hpp"

namespace orrin::synth {

inline constexpr std::size_t kResourceNodeSlots = 128;
inline constexpr std::size_t kResourceBankSlots = 16;
inline constexpr std::uint64_t kGrainWindowPool = 65536;

enum class ResourcePlanRefusal : std::uint8_t { TooManyNodesOrBanks = 0, Overflow = 1 };
std::string message(ResourcePlanRefusal refusal);

// What the resource plan reads of a compiled program.
struct ResourceProgramShape {
    std::size_t node_count = 0;
    // One slot per wavetable bank: the bytes of its prepared reconstruction
    // layout at 32 × the effective rate, absent when it needs none.
    std::span<const std::optional<std::uint64_t>> bank_layouts;
    bool any_reconstructed = false;
    bool any_moment = false;
    std::uint8_t quality = 0;  // oversampling 1, 2, 4
    // Per node: the window request of a granular node (shape 4 otherwise).
    std::span<const GrainWindowRequest> grain_requests;
};

struct GrainWindowEntry {
    enum State : std::uint8_t { Hann = 0, Gaussian = 2, Tukey = 3, None = 4, Shared = 5 };
    std::uint8_t state = None;  // the fresh window's shape, or None / Shared
    std::uint16_t shared_with = 0;
    std::uint64_t prepared = 0;
    std::uint64_t value_bytes = 0;
    std::uint64_t owner_bytes = 0;
    std::uint64_t owner_allocations = 0;
    std::uint64_t total_bytes = 0;
    std::uint64_t total_allocations = 0;
    GrainWindowRequest request;

    bool fresh() const noexcept { return state != None && state != Shared; }
};

// The two Kaiser designs of the reconstructed sources.
struct ResourceFilterPair {
    std::array<float, filter::kHalfbandTaps> beta8;
    std::array<float, filter::kKaiserLowpassTaps> beta7;
};

struct ResourceHeader {
    float effective_rate = 0.0f;
    std::uint64_t value_bytes = 0;
};

class ResourcePlan {
public:
    static std::expected<ResourcePlan, ResourcePlanRefusal> plan(const ResourceProgramShape& program,
                                                                 float sample_rate) noexcept;

    dsp::StorageSize total() const noexcept { return {total_bytes_, total_allocations_}; }
    std::uint64_t value_bytes() const noexcept { return value_bytes_; }
    float effective_rate() const noexcept { return effective_rate_; }
    const GrainWindowEntry& grain_window(std::size_t node) const noexcept;

private:
    friend class NodeResources;
    std::array<std::optional<std::uint64_t>, kResourceBankSlots> banks_{};
    std::array<GrainWindowEntry, kResourceNodeSlots> windows_{};
    std::size_t node_count_ = 0;
    std::size_t bank_count_ = 0;
    bool any_reconstructed_ = false;
    bool any_moment_ = false;
    std::uint64_t total_bytes_ = 0;
    std::uint64_t total_allocations_ = 0;
    std::uint64_t value_bytes_ = 0;
    float effective_rate_ = 0.0f;
};

class NodeResources {
public:
    // Consumes the plan's grain entries. A present reservation must hold
    // exactly the plan's total; node kinds give the comb layouts.
    static NodeResources build(ResourcePlan& plan, std::span<const NodeKind> nodes, std::size_t bank_count,
                               std::optional<dsp::SynthesisReservation> reservation);

    // Present when some node has a reconstructed law: the FM operators'
    // reconstruction plan and the moment wavetables' source reconstruction.
    const std::optional<PhaseResourceBlock>& phase_source_plan() const noexcept { return phase_plan_; }
    const std::optional<dsp::SharedHandle<ResourceFilterPair>>& filter_pair() const noexcept { return filter_pair_; }
    // Present when some node has the moment law.
    const std::optional<MomentPrefilterHandle>& moment_prefilter() const noexcept { return moment_prefilter_; }
    const std::optional<dsp::SharedHandle<PreparedGrainWindow>>& grain_window(std::size_t node) const noexcept;
    const std::optional<CombMemoryLayout>& comb_layout(std::size_t node) const noexcept;
    // A second record holding every built block of this one under another
    // reference (a cold twin's); the bank shares kept for reconstructions not
    // built yet stay with this record.
    NodeResources share_all() const;
    float effective_rate() const noexcept { return (*header_)->effective_rate; }
    std::uint64_t value_bytes() const noexcept { return (*header_)->value_bytes; }

private:
    NodeResources() = default;
    // Shares held for the bank reconstructions until their builders take them.
    std::array<std::optional<dsp::SynthesisReservation>, kResourceBankSlots> bank_shares_{};
    std::optional<PhaseResourceBlock> phase_plan_;
    std::optional<dsp::SharedHandle<ResourceFilterPair>> filter_pair_;
    std::optional<MomentPrefilterHandle> moment_prefilter_;
    std::array<std::optional<dsp::SharedHandle<PreparedGrainWindow>>, kResourceNodeSlots> windows_{};
    std::array<std::optional<CombMemoryLayout>, kResourceNodeSlots> combs_{};
    std::optional<dsp::SharedHandle<ResourceHeader>> header_;
};

}  // namespace orrin::synth
