#include "orrin/synth/modular/nodes/resources/program_assets.hpp"

#include <algorithm>

#include "orrin/base/assert.hpp"
#include "orrin/synth/modular/nodes/adapters/sample.hpp"
#include "orrin/synth/modular/nodes/resources/grain_window.hpp"
#include "orrin/synth/modular/nodes/resources/plan.hpp"

namespace orrin::synth {

ProgramNodeAssets ProgramNodeAssets::of(const compile::CompiledPatch& program, float node_rate) {
    const compile::ClaimedAssets& claimed = program.assets;
    const compile::PreviousSources& sources = claimed.sources;
    check(sources.banks.size() == claimed.wavetables.size() && sources.spectrum_banks.size() == claimed.spectra.size() &&
              sources.prepared_samples.size() == claimed.samples.size(),
          "prepared sources follow the program's definitions");
    ProgramNodeAssets assets;
    assets.wavetables.reserve(sources.banks.size());
    for (const auto& bank : sources.banks) assets.wavetables.push_back(bank.object);
    // Spectral nodes hold the prepared spectrum itself; one copy serves every voice.
    assets.spectra.reserve(sources.spectrum_banks.size());
    for (const auto& bank : sources.spectrum_banks) {
        assets.spectra.emplace_back(std::nullopt, bank.object->spectrum());
    }
    assets.samples.reserve(sources.prepared_samples.size());
    for (std::size_t i = 0; i < sources.prepared_samples.size(); ++i) {
        const SampleSpec& spec = *claimed.samples[i];
        assets.samples.push_back(
            NodeSampleAsset{sources.prepared_samples[i].object, spec.sample_rate, spec.root_frequency});
    }
    // Moment wavetables integrate at 32 x the node rate; one prefilter and
    // decimator law serve them all.
    if (std::ranges::any_of(claimed.mixtures, [](const auto& m) { return m.has_value(); })) {
        const dsp::SharedHandle<PrefilterLaw> prefilter(std::nullopt, PrefilterLaw::create());
        const dsp::SharedHandle<DecimatorLaw> decimator(std::nullopt, build_decimator_law());
        for (const auto& mixture : claimed.mixtures) {
            if (!mixture) {
                assets.moments.push_back(nullptr);
                continue;
            }
            assets.moments.push_back(std::make_unique<MomentWavetableResources>(MomentWavetableResources::bind(
                (*mixture)->mixture_template(), 32.0 * double(node_rate), prefilter, decimator)));
        }
    }
    for (const auto& m : assets.moments) assets.moment_sources.push_back(m.get());
    for (const compile::ExecutableNode& node : program.nodes) {
        const NodeKind& kind = node.planned.kind;
        if (kind.code() != NodeKindCode::CombResonator) continue;
        const auto layout = CombMemoryLayout::create(double(node_rate), kind.minimum_frequency_hz().value_or(0));
        check(layout.has_value(), "prepared comb layout");
        if (std::ranges::find(assets.combs, *layout) == assets.combs.end()) assets.combs.push_back(*layout);
    }
    return assets;
}

void ProgramNodeAssets::prepare_grain_window(std::span<const float> parameters, float node_rate) {
    if (grain_window) return;
    const GrainWindowRequest request = grain_window_request(granular_settings_from(parameters), node_rate);
    if (request.shape == kNoGrainWindow) return;
    const std::uint64_t count = std::min(request.length, kGrainWindowPool);
    grain_window.emplace(std::nullopt, GrainWindowTable::build(request.length, request.width, request.peak,
                                                               request.shape, count));
}

NodeStateAssets ProgramNodeAssets::view() const noexcept {
    NodeStateAssets view;
    view.combs = combs;
    view.spectra = spectra;
    view.samples = samples;
    view.wavetables = wavetables;
    view.grain_window = grain_window;
    view.moment_sources = moment_sources;
    return view;
}

}  // namespace orrin::synth
