// Arbitrary bytes as a patch document whose sources are planned and prepared:
// both roads refuse the same patches with the same message, an admitted plan
// re-planned unchanged under the same budget plans nothing, the direct road's
// mixtures are reused from its own record, and the budget is empty again once
// every prepared source is gone.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "orrin/synth/modular/compile/assets/sources.hpp"
#include "orrin/synth/modular/patch/patch_json.hpp"

using namespace orrin;
using namespace orrin::synth;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto patch = parse_patch_json(text);
    if (!patch) return 0;

    const dsp::SynthesisBudget budget({64u << 20, 4096});
    {
        const auto plan = compile::plan_sources(*patch, nullptr, budget);
        const auto prepared = compile::prepare_sources(*patch, nullptr);
        if (plan.has_value() != prepared.has_value()) std::abort();
        if (!plan) {
            if (plan.error().message() != prepared.error().message()) std::abort();
            return 0;
        }
        auto lease = budget.reserve(plan->total.bytes, plan->total.allocations);
        if (!lease) return 0;  // larger than this budget: only planned
        auto admitted = compile::admit_source_plan(*patch, *plan, budget, std::move(*lease));
        if (!admitted) {
            // Every check passed while planning; only a mixture's own preparation may refuse.
            if (!admitted.error().message().starts_with("invalid modular patch: wavetable mixture preparation")) {
                std::abort();
            }
            if (!(budget.retained() == dsp::StorageSize{})) std::abort();
            return 0;
        }
        const auto again = compile::plan_sources(*patch, &*admitted, budget);
        if (!again || !(again->total == dsp::StorageSize{})) std::abort();

        const auto mixtures = compile::prepare_mixtures(*patch, *prepared, nullptr);
        if (!mixtures) return 0;
        const compile::PreviousSources direct = compile::remember_sources(*patch, *prepared, *mixtures);
        const auto reused = compile::prepare_sources(*patch, &direct);
        if (!reused || reused->banks.size() != prepared->banks.size()) std::abort();
        const auto kept = compile::prepare_mixtures(*patch, *reused, &direct);
        if (!kept) std::abort();
        for (std::size_t i = 0; i < kept->size(); ++i) {
            if ((*kept)[i].has_value() != (*mixtures)[i].has_value()) std::abort();
            if ((*kept)[i] && !(*kept)[i]->same_block(*(*mixtures)[i])) std::abort();
        }
    }
    if (!(budget.retained() == dsp::StorageSize{})) std::abort();
    return 0;
}
