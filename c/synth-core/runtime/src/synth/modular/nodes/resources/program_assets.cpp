/*
 * Connects a compiled program to the node resource plan and to the assets its node states read.
 * plan_program_resources reduces the program to counts, phase laws and grain window requests,
 * which ResourcePlan::plan then prices. Once the NodeResources exist, ProgramNodeAssets::of
 * gathers their handles together with the program's claimed banks, spectra and samples, and view
 * hands the collection on to the node states.
 */
#include "orrin/synth/modular/nodes/resources/program_assets.hpp"

#include <algorithm>
#include <array>

#include "orrin/base/assert.hpp"
#include "orrin/synth/modular/nodes/adapters/sample.hpp"
#include "orrin/synth/modular/nodes/resources/grain_window.hpp"
#include "orrin/synth/modular/parameter/parameter_catalog.hpp"
#include "orrin/synth/modular/runtime/modular_voice.hpp"

namespace orrin::synth {

namespace {

// Room for the stored values of any granular node.
constexpr std::size_t kGranularValues = 64;

// The window a granular node asks for at its stored values resolved at the
// node rate.
GrainWindowRequest window_request(const compile::PlannedNode& node, float node_rate) noexcept {
    const auto rows = parameter_catalog::descriptors(parameter_catalog::key_of(node.kind));
    // Catalog rows and stored values are paired by index, so their counts must agree, and they
    // must fit the fixed buffer below.
    check(rows.size() == node.parameters.size() && rows.size() <= kGranularValues,
          "compiled parameters follow the catalog");
    std::array<float, kGranularValues> values{};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        values[i] = static_cast<float>(rows[i].resolve(node.parameters.value_at(i), node_rate).widened());
    }
    // Only the filled front of the buffer is passed on; the unused zeros behind it are not
    // settings.
    return grain_window_request(granular_settings_from(std::span<const float>(values).first(rows.size())), node_rate);
}

}  // namespace

std::expected<ResourcePlan, ResourcePlanRefusal> plan_program_resources(const compile::CompiledPatch& program,
                                                                        float sample_rate) noexcept {
    const std::size_t count = program.nodes.size();
    // ResourcePlan::plan refuses the same programs, but the test is needed here too: the fixed
    // arrays below are indexed and cut by these counts before plan runs.
    if (count > kResourceNodeSlots || program.assets.wavetables.size() > kResourceBankSlots) {
        return std::unexpected(ResourcePlanRefusal::TooManyNodesOrBanks);
    }
    const float node_rate = static_cast<float>(voice_transport_rate(sample_rate, program.document.quality));
    std::array<GrainWindowRequest, kResourceNodeSlots> requests{};
    // Banks keep no prepared reconstruction of their own: the wavetable
    // sources reconstruct from the bank.
    const std::array<std::optional<std::uint64_t>, kResourceBankSlots> banks{};
    // The shape points into the local arrays above. That holds because plan copies what it keeps
    // before this function returns.
    ResourceProgramShape shape;
    shape.node_count = count;
    // The entries are empty, so banks add nothing to the totals, yet their number reaches the plan
    // and NodeResources::build checks it.
    shape.bank_layouts = std::span(banks).first(program.assets.wavetables.size());
    shape.quality = static_cast<std::uint8_t>(program.document.quality);
    for (std::size_t i = 0; i < count; ++i) {
        const compile::PlannedNode& node = program.nodes[i].planned;
        // Anything but LegacyPoint counts as reconstructed, Moment20 included. A program with a
        // moment node therefore gets the phase plan as well as the prefilter, and
        // ProgramNodeAssets::of depends on having both.
        shape.any_reconstructed = shape.any_reconstructed || node.phase_source_law != PhaseSourceLaw::LegacyPoint;
        shape.any_moment = shape.any_moment || node.phase_source_law == PhaseSourceLaw::Moment20;
        if (node.kind.code() == NodeKindCode::Granular) requests[i] = window_request(node, node_rate);
    }
    shape.grain_requests = std::span(requests).first(count);
    // The plan applies the quality factor itself, so it takes the plain sample rate; node_rate
    // would be multiplied twice.
    return ResourcePlan::plan(shape, sample_rate);
}

ProgramNodeAssets ProgramNodeAssets::of(const compile::CompiledPatch& program, const NodeResources& resources) {
    const compile::ClaimedAssets& claimed = program.assets;
    const compile::PreviousSources& sources = claimed.sources;
    // Sources and definitions are matched by index, so equal lengths are what ties a prepared
    // sample to its own spec below.
    check(sources.banks.size() == claimed.wavetables.size() &&
              sources.spectrum_banks.size() == claimed.spectra.size() &&
              sources.prepared_samples.size() == claimed.samples.size(),
          "prepared sources follow the program's definitions");
    check(program.nodes.size() <= kResourceNodeSlots, "index out of bounds");
    ProgramNodeAssets assets;
    assets.wavetables.reserve(sources.banks.size());
    for (const auto& bank : sources.banks) assets.wavetables.push_back(bank.object);
    // Spectral nodes hold the prepared spectrum itself; one copy serves every voice.
    assets.spectra.reserve(sources.spectrum_banks.size());
    for (const auto& bank : sources.spectrum_banks) {
        // The nullopt stands where a reservation share would go: this handle carries no charge.
        assets.spectra.emplace_back(std::nullopt, bank.object->spectrum());
    }
    assets.samples.reserve(sources.prepared_samples.size());
    for (std::size_t i = 0; i < sources.prepared_samples.size(); ++i) {
        const SampleSpec& spec = *claimed.samples[i];
        assets.samples.push_back(
            NodeSampleAsset{sources.prepared_samples[i].object, spec.sample_rate, spec.root_frequency});
    }
    assets.grain_windows.resize(program.nodes.size());
    for (std::size_t i = 0; i < program.nodes.size(); ++i) {
        assets.grain_windows[i] = resources.grain_window(i);
        const auto& layout = resources.comb_layout(i);
        // Equal layouts are kept once, so three comb nodes of which two agree give two entries.
        // The list is therefore not indexed by node, unlike grain_windows.
        if (layout && std::ranges::find(assets.combs, *layout) == assets.combs.end()) assets.combs.push_back(*layout);
    }
    // Moment wavetables integrate at 32 x the node rate with the resources'
    // prefilter and source plan, present whenever a node has the moment law.
    const bool moment_nodes = std::ranges::any_of(
        program.nodes, [](const auto& n) { return n.planned.phase_source_law == PhaseSourceLaw::Moment20; });
    if (moment_nodes) {
        check(resources.moment_prefilter().has_value(), "prepared moment prefilter");
        check(resources.phase_source_plan().has_value(), "prepared source reconstruction");
        // The effective rate already includes oversampling: a 48000 Hz program at quality 1 binds
        // its moment tables at 32 x 96000 = 3072000 Hz.
        const double node_rate = static_cast<double>(resources.effective_rate());
        for (const auto& mixture : claimed.mixtures) {
            if (!mixture) {
                // The null entry holds the place of an absent mixture, so an index means the same
                // in mixtures, moments and moment_sources.
                assets.moments.push_back(nullptr);
                continue;
            }
            assets.moments.push_back(std::make_unique<MomentWavetableResources>(
                MomentWavetableResources::bind((*mixture)->mixture_template(), 32.0 * node_rate,
                                               *resources.moment_prefilter(), *resources.phase_source_plan())));
        }
    }
    // Raw pointers to objects that moments owns. These sit on the heap, so moving the assets
    // leaves the pointers right, but replacing an entry of moments would not.
    for (const auto& m : assets.moments) assets.moment_sources.push_back(m.get());
    assets.phase_source_plan = resources.phase_source_plan();
    return assets;
}

NodeStateAssets ProgramNodeAssets::view() const noexcept {
    NodeStateAssets view;
    view.combs = combs;
    view.spectra = spectra;
    view.samples = samples;
    view.wavetables = wavetables;
    view.grain_windows = grain_windows;
    view.moment_sources = moment_sources;
    // Points at the optional inside this object, so the view must not outlive the object, and a
    // view taken before a move still refers to the old place.
    if (phase_source_plan) view.phase_source_plan = &*phase_source_plan;
    return view;
}

}  // namespace orrin::synth
