// The prepared mixture of one wavetable that `moment20` wavetable nodes render
// from: its band-limited bank, the reconstruction's level tables and the
// template that the rate-bound geometry reads. Preparation runs in four
// stages (geometry, harmonic tables, Taylor tables, reader tables), each
// inside its own part of one reservation share, or all unaccounted.
#pragma once

#include "orrin/base/error.hpp"
#include "orrin/dsp/memory/resources.hpp"
#include "orrin/dsp/memory/shared.hpp"
#include "orrin/synth/wavetable/bank.hpp"
#include "orrin/synth/wavetable/reconstruction/mixture/geometry.hpp"
#include "orrin/synth/wavetable/reconstruction/storage/plan.hpp"

#include <cstdint>
#include <optional>

namespace orrin::synth {

// The reconstruction plan split by preparation stage; the four parts sum to
// the plan's total.
struct MixturePlan {
    ReconstructionPlan reconstruction;
    dsp::StorageSize geometry;  // the template's level list, 8 bytes per level
    dsp::StorageSize harmonic;  // the level tables, the harmonic records and their scratch
    dsp::StorageSize taylor;    // the moment trees
    dsp::StorageSize reader;    // the frame references
    dsp::StorageSize total;
};

Result<MixturePlan, ConstructionShapeError> mixture_plan(const WavetableSpec& spec);

using SharedBank = dsp::SharedHandle<WavetableBank>;

class WavetableMixture {
public:
    // Prepares the mixture of `bank`, which must have been built from the
    // planned wavetable; the mixture shares the bank, it does not pay for it. A present share must hold exactly the
    // plan's total (else the process stops). A refused stage returns its share to the budget.
    static Result<WavetableMixture, ReconstructionPreparationError> prepare(
        SharedBank bank, const MixturePlan& plan, std::optional<dsp::SynthesisReservation> share);

    const WavetableBank& bank() const noexcept { return *bank_; }
    const SharedBank& shared_bank() const noexcept { return bank_; }
    const MixtureTemplateHandle& mixture_template() const noexcept { return template_; }
    const ReconstructionStorage& storage() const noexcept { return **template_->frames; }
    std::uint32_t id() const noexcept { return bank_->id(); }
    // True when the mixture was prepared inside a share.
    bool accounted() const noexcept { return geometry_share_.has_value(); }

    WavetableMixture(WavetableMixture&&) noexcept = default;

private:
    WavetableMixture(SharedBank bank, MixtureTemplateHandle t) noexcept
        : bank_(std::move(bank)), template_(std::move(t)) {}
    // First, so that they go last. The parts whose tables the reconstruction
    // table builder fills stay reserved with the mixture.
    std::optional<dsp::SynthesisReservation> geometry_share_;
    std::optional<dsp::SynthesisReservation> harmonic_share_;
    std::optional<dsp::SynthesisReservation> taylor_share_;
    std::optional<dsp::SynthesisReservation> reader_share_;
    SharedBank bank_;
    MixtureTemplateHandle template_;
};

using MixtureHandle = dsp::SharedHandle<WavetableMixture>;

// The template of a built reconstruction: its levels, frames and frame bounds,
// the largest magnitude, Bernstein's slope bound for the richest level and the
// crossfade and frame-blend error factors as triangle bounds of the level and
// frame ranges. None when a bound is not finite.
std::optional<MixtureTemplate> mixture_template_from(ReconstructionStorageHandle storage);

// The complete template of a built reconstruction: the geometry part above,
// the integrator's tables and the five constants, every one finite and not
// negative. The amplitude scale bounds both the tables and their series, the
// slope bound both slopes per cycle, the reader error the table polynomials
// against the series and the base error the series against the table's own
// samples. The tables' refusals pass on; a constant that is not finite gives
// Nonfinite.
Result<MixtureTemplate, ReconstructionPreparationError> build_reconstruction_tables(
    ReconstructionStorageHandle storage);

}  // namespace orrin::synth
