#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "graph_fixtures.hpp"
#include "orrin/vale/workbench/modulation/rules.hpp"

namespace orrin::vale::workbench {
namespace {

using namespace testing;
using synth::MappingValue;
using ulvar::kit::Catalog;
using ulvar::kit::CatalogEntry;
using ulvar::kit::Language;
using ulvar::kit::LanguageTable;

std::vector<std::string> names(const std::vector<const synth::ParameterDescriptor*>& found) {
    std::vector<std::string> out;
    for (const auto* d : found) out.emplace_back(d->parameter.text().view());
    return out;
}

TEST(TargetChooser, CandidatesTakeRoutesAndHoldEverySearchWord) {
    const Catalog english;
    const NodeKind bank(NodeKindCode::FilterBank);
    EXPECT_EQ(names(target_candidates(bank, "center03", english)), std::vector<std::string>{"center03"});
    // Two words in either order, any case; white space of any kind splits.
    const std::vector<std::string> center03{"center03"};  // "Band 3 center"
    EXPECT_EQ(names(target_candidates(bank, "3 center", english)), center03);
    EXPECT_EQ(names(target_candidates(bank, " CENTER\t3 ", english)), center03);
    EXPECT_EQ(target_candidates(bank, "center", english).size(), 12u);
    EXPECT_TRUE(target_candidates(bank, "centre", english).empty());

    // An empty search lists every eligible parameter, in catalog order; phase
    // and discrete ones never.
    const auto all = names(target_candidates(oscillator(), "", english));
    EXPECT_FALSE(all.empty());
    EXPECT_EQ(std::ranges::count(all, std::string("phase")), 0);
    EXPECT_EQ(std::ranges::count(all, std::string("retrigger")), 0);
    EXPECT_EQ(target_candidates(oscillator(), "phase", english).size(), 0u);

    // A kind without such parameters: the count line says 0 over an empty list.
    EXPECT_TRUE(target_candidates(sample_hold(), "", english).empty());
    EXPECT_FALSE(kind_has_modulatable_parameter(sample_hold()));
    EXPECT_EQ(target_count_text(english, 0), "0 eligible parameters");
    EXPECT_EQ(target_count_text(english, 12), "12 eligible parameters");
}

TEST(TargetChooser, TheTranslatedLabelIsSearchedAndShown) {
    static const CatalogEntry zh[] = {{"Band 3 center", "\u9891\u6bb53\u4e2d\u5fc3"},
                                      {"{count} eligible parameters", "{count} \u4e2a\u53ef\u8c03\u5236\u53c2\u6570"}};
    static const LanguageTable tables[] = {{zh, Language::ChineseSimplified}};
    const Catalog chinese{{}, tables, Language::ChineseSimplified};
    const NodeKind bank(NodeKindCode::FilterBank);
    const auto found = target_candidates(bank, "\u9891\u6bb53", chinese);
    ASSERT_EQ(names(found), std::vector<std::string>{"center03"});
    EXPECT_EQ(target_choice_text(chinese, *found[0]), "\u9891\u6bb53\u4e2d\u5fc3 \u00b7 center03");
    EXPECT_EQ(target_count_text(chinese, 1), "1 \u4e2a\u53ef\u8c03\u5236\u53c2\u6570");
    EXPECT_EQ(names(target_candidates(bank, "band 3 center", chinese)), std::vector<std::string>{"center03"});

    EXPECT_EQ(target_search_element(7), "graph-target-search:7");
    EXPECT_EQ(target_count_element(7), "graph-target-count:7");
    EXPECT_EQ(target_choice_element(7, ParameterId(ParameterCode::Center03)), "graph-target-choice:7:center03");
    EXPECT_EQ(target_chooser_width(40.0f), 100.0f);
    EXPECT_EQ(target_chooser_width(180.0f), 180.0f);
    EXPECT_EQ(target_chooser_width(900.0f), 260.0f);
}

TEST(RouteDraft, ValuesFollowTheMappingPrecisionAndTheSourceResetsItsPort) {
    synth::Patch d = patch_of({{1, oscillator()}, {2, lowpass()}, {3, lfo()}, {4, sample_hold()}});
    const synth::ParameterKey cutoff{synth::NodeId{2}, ParameterId(ParameterCode::Cutoff)};
    RouteDraft draft;
    draft.target = cutoff;
    draft.new_scale = MappingValue::binary64(0.1);
    draft.new_offset = MappingValue::binary32(0.1f);

    // In a binary64 design the typed 0.1 stays the binary64 0.1 and a binary32
    // value is widened; in a binary32 one both are binary32.
    d.mapping_precision = synth::PrecisionLaw::Binary64;
    auto route = route_draft_edit(draft, d);
    ASSERT_TRUE(route);
    EXPECT_EQ(route->scale, MappingValue::binary64(0.1));
    EXPECT_EQ(route->offset, MappingValue::binary64(static_cast<double>(0.1f)));
    EXPECT_EQ(route->target, cutoff);
    d.mapping_precision = synth::PrecisionLaw::LegacyF32;
    route = route_draft_edit(draft, d);
    ASSERT_TRUE(route);
    EXPECT_EQ(route->scale, MappingValue::binary32(0.1f));
    EXPECT_EQ(route->offset, MappingValue::binary32(0.1f));

    // No route for no target, a missing module or a parameter without routes.
    for (const std::optional<synth::ParameterKey> target :
         {std::optional<synth::ParameterKey>{}, std::optional{synth::ParameterKey{synth::NodeId{9}, cutoff.parameter}},
          std::optional{synth::ParameterKey{synth::NodeId{1}, ParameterId(ParameterCode::Phase)}}}) {
        draft.target = target;
        EXPECT_EQ(route_draft_edit(draft, d), std::nullopt);
    }

    // The source: a module without outputs gives way to the first with one
    // other than the target's, at port 0; choosing another resets the port.
    draft.target = synth::ParameterKey{synth::NodeId{1}, ParameterId(ParameterCode::Level)};
    draft.source_module = 4;  // sample and hold has an output
    draft.source_port = 7;
    prepare_modulation_source(draft, d);
    EXPECT_EQ(draft.source_module, 4u);
    EXPECT_EQ(draft.source_port, 0);  // past the outputs
    draft.source_module = 99;
    draft.source_port = 0;
    prepare_modulation_source(draft, d);
    EXPECT_EQ(draft.source_module, 2u);  // not 1: the target's module
    draft.source_port = 1;
    choose_modulation_source(draft, 3);
    EXPECT_EQ(draft.source_port, 0);
    // Without any module with outputs the stored source stays.
    const synth::Patch silent;
    draft.source_module = 99;
    prepare_modulation_source(draft, silent);
    EXPECT_EQ(draft.source_module, 99u);
}

TEST(RouteDraft, RoutesOfATargetRunNewestFirstAtAFixedPitch) {
    synth::Patch d = patch_of({{1, lfo()}, {2, lowpass()}});
    const ParameterId cutoff(ParameterCode::Cutoff);
    d.modulations = {route(1, 0, 2, cutoff), route(1, 0, 2, ParameterId(ParameterCode::Resonance)),
                     route(1, 0, 2, cutoff)};
    EXPECT_EQ(routes_newest_first(d, {synth::NodeId{2}, cutoff}), (std::vector<std::size_t>{2, 0}));
    d.modulations.push_back(route(1, 0, 2, cutoff));  // a new route comes first
    EXPECT_EQ(routes_newest_first(d, {synth::NodeId{2}, cutoff}).front(), 3u);
    EXPECT_EQ(route_row_padding(40.0f), 24.0f);
    EXPECT_EQ(route_row_padding(40.01f), 24.0f - 0.0f);  // 23.99 rounds to 1/32: 24
    EXPECT_EQ(route_row_padding(50.3f), 13.6875f);
    EXPECT_EQ(route_row_padding(70.0f), 0.0f);
}

}  // namespace
}  // namespace orrin::vale::workbench
