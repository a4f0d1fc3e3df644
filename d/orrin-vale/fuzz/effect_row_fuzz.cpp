// Arbitrary stored values (NaN, infinities, beyond the descriptor, 10^300)
// for every parameter of one effect kind at an arbitrary rate, through the
// row budget, the value texts, the choice bounds and the slider mapping, and
// the remaining bytes as a palette query: no stop, every width finite and
// not negative, every slider position inside its slider's bounds.
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "orrin/sound_design/library/current/effect_kinds.hpp"
#include "orrin/vale/workbench/effects/palette.hpp"
#include "orrin/vale/workbench/effects/rows.hpp"

namespace {

using namespace orrin;
using namespace orrin::vale::workbench;

void require(bool holds) {
    if (!holds) std::abort();
}

// The sign test alone would let positive infinity through, so finiteness is required as well.
bool finite_width(float w) { return std::isfinite(w) && w >= 0.0f; }

// When fewer than eight bytes remain, this returns 0.0 and leaves the index where it is. The index
// therefore never passes the size, which keeps size - i from wrapping below, and the leftover
// bytes go to the palette query.
double take_double(const std::uint8_t* data, std::size_t size, std::size_t& i) {
    if (i + 8 > size) return 0.0;
    std::uint64_t bits = 0;
    std::memcpy(&bits, data + i, 8);
    i += 8;
    return std::bit_cast<double>(bits);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The header takes six bytes: one for the kind, four for the field and one for the rate. The
    // reads up to the rate rely on this test and check no bounds themselves.
    if (size < 6) return 0;
    std::size_t i = 0;
    const auto code = static_cast<fx::EffectKindCode>(data[i++] % fx::kEffectKindCount);
    std::uint32_t field = 0;
    std::memcpy(&field, data + i, 4);
    i += 4;
    // The structural field as a validated document holds it.
    fx::EffectKind kind = fx::EffectKind::from_bits(code, field % 4);
    if (code == fx::EffectKindCode::Equalizer) kind = fx::EffectKind::from_bits(code, field % 5);
    // Gives 2 to 12: a field of 25 leaves 3 and makes 5. The echo below takes whole numbers from 1
    // to 5000 in the same way.
    if (code == fx::EffectKindCode::Phaser) kind = fx::EffectKind::phaser(2 + field % 11);
    if (code == fx::EffectKindCode::Echo) kind = fx::EffectKind::echo(1.0f + static_cast<float>(field % 5000));
    const std::uint8_t rate_pick = data[i++];
    // Holds both ends of the accepted range, a value just outside each, one in the middle, and
    // zero, a negative rate and NaN.
    constexpr float kRates[] = {0.0f, 7999.0f, 384001.0f, NAN, 48000.0f, 8000.0f, 384000.0f, -1.0f};
    const float rate = kRates[rate_pick % 8];
    // The width comes from the same byte as the rate and runs from -40 to 470, so bytes below 20
    // ask for a budget at a negative width.
    const float width = static_cast<float>(rate_pick) * 2.0f - 40.0f;

    const EffectRowBudget budget = effect_row_budget(code, width);
    for (const float w : {budget.a, budget.b, budget.c, budget.s, budget.fixed, budget.label_column, budget.one_line,
                          budget.in_row_slider}) {
        require(finite_width(w));
    }

    const ulvar::kit::Catalog english;
    fx::EffectNodeSpec node(1, kind);
    node.inputs.push_back({0, 1.0});
    const std::vector<fx::EffectParameterDescriptor> descriptors = fx::effect_parameter_descriptors(kind);
    // Values are stored as read, without clamping to the descriptor, because the texts and the
    // slider mapping have to cope with them.
    for (const fx::EffectParameterDescriptor& d : descriptors)
        node.parameters[d.parameter] = take_double(data, size, i);
    fx::EffectDocument document;
    document.nodes.push_back(node);
    document.output = 1;

    for (const fx::EffectParameterDescriptor& d : descriptors) {
        const double value = node.parameters[d.parameter];
        // The bounds are computed only to show that the call returns for this descriptor; nothing
        // is required of the values.
        const auto [lowest, highest] = effect_choice_bounds(d);
        (void)lowest;
        (void)highest;
        require(!effect_value_label(english, effect_special_choices(d.parameter), d.parameter, value).empty());
        const EffectiveParameter effective = effective_effect_parameter(document, 1, d.parameter, rate);
        // NaN makes both range comparisons false, so it needs the finiteness test. For 8000, 48000
        // and 384000 the state is left open, since it may depend on more than the rate.
        if (rate == 0.0f || !std::isfinite(rate) || rate < 8000.0f || rate > 384000.0f) {
            require(effective.state != EffectiveParameter::State::Available);
        }
        if (!has_effect_slider(d)) continue;
        const EffectSliderRange range = effect_slider_range(code, d, effective);
        require(range.lower <= range.upper);
        // The stored value goes in raw. A NaN position would fail both comparisons below, so the
        // mapping has to turn even a NaN value into a real position.
        const double position = effect_slider_position(range, value);
        require(position >= range.slider_minimum() && position <= range.slider_maximum());
    }

    const std::string_view query(reinterpret_cast<const char*>(data + i), size - i);
    const std::vector<sound_design::EffectKindEntry> catalogue = sound_design::effect_kind_catalog();
    std::vector<std::size_t> kept;
    // Filtering may drop entries but must not list more than the catalogue holds, whatever bytes
    // the query contains.
    filter_effect_kinds(english, catalogue, query, kept);
    require(kept.size() <= catalogue.size());
    return 0;
}
