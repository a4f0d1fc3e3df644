// Any bytes as the inspector's parameter filter over every kind's catalog, in
// English and in Simplified Chinese: the filter never stops, keeps rows in
// catalog order and keeps every row when it lower-cases to nothing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "orrin/base/unicode/case.hpp"
#include "orrin/ulvar/kit/i18n/catalog_language.hpp"
#include "orrin/vale/ui/catalog.hpp"
#include "orrin/vale/views/inspector/inspector.hpp"

namespace {

using namespace orrin;

// Builds one module per node kind, runs the filter text over its catalog rows in both languages,
// and compares the kept rows with the full list. The expected result for an empty filter is worked
// out once, before the loops, since it depends on neither language nor kind.
void require(bool holds) {
    if (!holds) std::abort();
}

// Reads the kind's layout to see which settings it takes. A count goes to its maximum, so a
// catalog that grows with the count is filtered at full length; settings not named here keep their
// defaults.
synth::NodeKind largest(synth::NodeKindCode code) {
    const synth::NodeKindLayout& layout = synth::node_kind_layout(code);
    synth::NodeKind::Settings settings;
    for (const synth::NodeSettingField& field : layout.fields) {
        if (field.slot == synth::NodeSettingSlot::Count) settings.count = layout.count_maximum;
        if (field.slot == synth::NodeSettingSlot::Frequency) settings.frequency = 20;
    }
    return synth::NodeKind::with(code, settings);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view filter(reinterpret_cast<const char*>(data), size);
    // Judged on the lower-cased text, not on the input size, so the check follows the text after
    // case mapping.
    const bool empty = unicode::lower_case(filter).empty();
    for (const auto language : {ulvar::kit::Language::English, ulvar::kit::Language::ChineseSimplified}) {
        const ulvar::kit::Catalog catalog = vale::ui::APP_TEXTS.for_language(static_cast<std::uint8_t>(language));
        for (std::size_t code = 0; code < synth::kNodeKindCount; ++code) {
            synth::NodeSpec module;
            module.kind = largest(static_cast<synth::NodeKindCode>(code));
            const auto rows = synth::parameter_catalog::descriptors(synth::parameter_catalog::key_of(module.kind));
            const auto kept = vale::views::filtered_parameters(catalog, module, filter);
            require(kept.size() <= rows.size());
            if (empty) require(kept.size() == rows.size());
            // Strictly rising entries rule out a repeated row as well as a wrong order.
            for (std::size_t i = 1; i < kept.size(); ++i) require(kept[i - 1] < kept[i]);
        }
    }
    return 0;
}
