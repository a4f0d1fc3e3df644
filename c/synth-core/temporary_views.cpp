// Compiled by temporary_views.cmake. As it stands every argument outlives the
// result that refers to it, and it compiles; each CASE passes a temporary to a
// function whose result keeps a view of or pointers into it, which must be
// refused as a call of a deleted function.
#include <cstdint>
#include <span>
#include <vector>

#include "orrin/synth/modular/compile/assets/sources.hpp"
#include "orrin/synth/phase_reconstruction/trajectory/polynomial.hpp"
#include "orrin/synth/project/document/sealed.hpp"
#include "orrin/synth/spectrum/bank.hpp"

namespace orrin::synth {

void keep_arguments_alive() {
    const std::vector<SampleSpec> samples;
    (void)compile::collect_source_specs(samples);
    (void)compile::collect_source_specs(std::span<const SampleSpec>(samples));
    const PhaseTrajectory trajectory{};
    (void)prepare_trajectory(trajectory);
    const std::vector<SpectrumSpec> spectra;
    (void)validate_spectra(spectra);
    const std::vector<std::uint8_t> bytes;
    (void)SealedDocument::decode(bytes, "ORRINTAG", 1, 64);
#if defined(CASE) && CASE == 1
    (void)compile::collect_source_specs(std::vector<SampleSpec>{});
#elif defined(CASE) && CASE == 2
    (void)prepare_trajectory(PhaseTrajectory{});
#elif defined(CASE) && CASE == 3
    (void)validate_spectra(std::vector<SpectrumSpec>{});
#elif defined(CASE) && CASE == 4
    (void)SealedDocument::decode(std::vector<std::uint8_t>{}, "ORRINTAG", 1, 64);
#endif
}

}  // namespace orrin::synth
