/*
 * Checks which host controls a panel lists for a chosen scope and search text. A target is first
 * described in a debug-style text; an entry then passes when its scope fits and the query is a
 * substring of its lower-cased name or description. The filter does not lower-case the query
 * itself, so control_query has to run on the typed text first. The search cases share one fixed
 * list and name the expected entries by their position in it.
 */
#include "orrin/service/editor/wire/filter.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace orrin::service::editor {
namespace {

using synth::EffectParameter;
using synth::ParameterCode;
using synth::ParameterId;

HostTarget parameter(std::uint32_t node, ParameterId id) {
    return HostTarget::parameter(synth::ParameterKey{synth::NodeId{node}, id});
}
// The number is an effect node's, which is separate from module nodes: effect node 3 does not
// belong to selected module 3.
HostTarget effect(std::uint32_t node, EffectParameter p) {
    return HostTarget::output_effect(synth_host::EffectParameterKey{node, p});
}
// The function under test appends to the caller's string, so each description starts from an empty
// one.
std::string description_of(const HostTarget& target) {
    std::string out;
    append_target_description(out, target);
    return out;
}

TEST(TargetDescription, EachKindByItsRule) {
    EXPECT_EQ(description_of(parameter(7, ParameterId(ParameterCode::PulseWidth))),
              "Parameter { key: ParameterKey { node: NodeId(7), parameter: PulseWidth } }");
    // The node number lies above the signed 32-bit range, so it would come out negative if it were
    // printed as signed. A member of a parameter family shows its index in parentheses.
    EXPECT_EQ(description_of(parameter(4000000000u, ParameterId(ParameterCode::PartialRatio, 7))),
              "Parameter { key: ParameterKey { node: NodeId(4000000000), parameter: PartialRatio(7) } }");
    // The key is written as the synth's own debug text writes it.
    const synth::ParameterKey key{synth::NodeId{12}, ParameterId(ParameterCode::PartialEnvelopeAmount, 63)};
    EXPECT_EQ(description_of(HostTarget::parameter(key)), "Parameter { key: " + synth::debug(key) + " }");
    EXPECT_EQ(description_of(HostTarget::macro(2)), "Macro { id: MacroId(2) }");
    EXPECT_EQ(description_of(HostTarget::macro(0)), "Macro { id: MacroId(0) }");
    EXPECT_EQ(description_of(effect(3, EffectParameter::TapBTime)),
              "OutputEffect { key: EffectParameterKey { node: EffectNodeId(3), parameter: TapBTime } }");
    EXPECT_EQ(description_of(HostTarget::global(5)), "Global { id: VelocityAmount }");

    // A name's position is its global id, so Attack is 0 and ReferenceHz is 19. Reordering the
    // list would change what each id is expected to print.
    const std::vector<std::string> globals = {
        "Attack",
        "Decay",
        "Sustain",
        "Release",
        "Gain",
        "VelocityAmount",
        "PlayMode",
        "Priority",
        "Legato",
        "LegatoVelocity",
        "GlideApplication",
        "GlideMode",
        "LinearGlideRise",
        "LinearGlideFall",
        "ExponentialGlideRise",
        "ExponentialGlideFall",
        "Transpose",
        "Fine",
        "ReferenceEnabled",
        "ReferenceHz",
    };
    for (std::uint8_t id = 0; id < globals.size(); ++id) {
        EXPECT_EQ(description_of(HostTarget::global(id)), "Global { id: " + globals[id] + " }");
    }
    // 20 is the first id past the list, and it has no name.
    EXPECT_EQ(global_control_description_name(20), "");
    // Without a name the description falls back to the plain number, so an unknown id still gives
    // readable text.
    EXPECT_EQ(description_of(HostTarget::global(200)), "Global { id: 200 }");
}

// The expected ids and labels are held in arrays of five, so the size is asserted before the loop
// indexes them.
TEST(ControlScopes, RowOrderLabelsAndSelectability) {
    const auto choices = control_scope_choices();
    ASSERT_EQ(choices.size(), 5u);
    const char* ids[] = {"all", "module", "global", "effects", "macros"};
    const char* labels[] = {"All", "Selected module", "Global", "Effects", "Macros"};
    for (std::size_t i = 0; i < choices.size(); ++i) {
        // The scope's numeric value has to equal its place in the row, so reordering either one
        // alone breaks this.
        EXPECT_EQ(static_cast<std::size_t>(choices[i].scope), i);
        EXPECT_EQ(choices[i].id, ids[i]);
        EXPECT_EQ(choices[i].label, labels[i]);
        // Without a module, the entry at position 1, the selected-module scope, is the one that
        // cannot be chosen. Once a module is given, all five can be.
        EXPECT_EQ(scope_selectable(choices[i].scope, std::nullopt), i != 1) << i;
        EXPECT_TRUE(scope_selectable(choices[i].scope, 3u));
    }
}

// One list with a target of every kind, node numbers that hold a 7 or not,
// and names in Greek and Cyrillic capitals.
const std::vector<HostControlEntry>& entries() {
    // The expected results below are positions in this list, so a new entry belongs at the end;
    // inserting one earlier would shift every number after it.
    static const std::vector<HostControlEntry> list = {
        {"Pulse width", parameter(7, ParameterId(ParameterCode::PulseWidth))},   // 0
        {"Cutoff", parameter(17, ParameterId(ParameterCode::Cutoff))},           // 1
        {"Level", parameter(3, ParameterId(ParameterCode::Level))},              // 2
        {"Resonance", parameter(3, ParameterId(ParameterCode::Resonance))},      // 3
        {"Tap B time", effect(3, EffectParameter::TapBTime)},                    // 4
        {"Brightness", HostTarget::macro(2)},                                    // 5
        {"Morph", HostTarget::macro(7)},                                         // 6
        {"Velocity amount", HostTarget::global(5)},                              // 7
        {"Attack", HostTarget::global(0)},                                       // 8
        {"ΦΙΛΤΡΟ ΟΔΟΣ", parameter(4, ParameterId(ParameterCode::Cutoff))},       // 9
        {"ЧАСТОТА", parameter(5, ParameterId(ParameterCode::Rate))},             // 10
        {"Detune 7", parameter(2, ParameterId(ParameterCode::Fine))},            // 11
        {"Partial", parameter(8, ParameterId(ParameterCode::PartialRatio, 7))},  // 12
        {"Macro bus", parameter(9, ParameterId(ParameterCode::Level))},          // 13
        {"Velocity_amount", parameter(6, ParameterId(ParameterCode::Level))},    // 14
    };
    return list;
}

TEST(HostControlFilter, ScopesAndSearchTexts) {
    struct Case {
        ControlScope scope;
        // The node number of the selected module. It matters only to the selected-module scope.
        std::optional<std::uint32_t> module;
        std::string search;  // as typed; the panel lower-cases it
        // Positions in entries(), in ascending order, because the filter keeps list order.
        std::vector<std::size_t> shown;
    };
    const std::optional<std::uint32_t> none;
    // Name and description are both searched, which explains some wide results. "Macro" finds
    // entries 5 and 6 by their target kind, and entry 13 by its name "Macro bus" although its
    // target is a parameter. The scope is tested as well as the text: "cutoff" finds nothing for
    // module 7, whose entry is the pulse width, and finds entry 1 for module 17.
    const Case cases[] = {
        {ControlScope::All, none, "", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}},
        {ControlScope::Global, none, "", {7, 8}},
        {ControlScope::Effects, none, "", {4}},
        {ControlScope::Macros, none, "", {5, 6}},
        // No module selected: nothing, whatever the text.
        {ControlScope::SelectedModule, none, "", {}},
        {ControlScope::SelectedModule, none, "level", {}},
        // Node 3's parameters, not effect node 3's output effect.
        {ControlScope::SelectedModule, 3u, "", {2, 3}},
        {ControlScope::SelectedModule, 3u, "tap", {}},
        // Kind words through the descriptions; names holding them too.
        {ControlScope::All, none, "Macro", {5, 6, 13}},
        {ControlScope::All, none, "outputeffect", {4}},
        {ControlScope::All, none, "global", {7, 8}},
        // Digits: node 7 and 17, macro 7, a name and a family member's diagnostic name.
        {ControlScope::All, none, "7", {0, 1, 6, 11, 12}},
        {ControlScope::All, none, "nodeid(7)", {0}},
        {ControlScope::All, none, "effectnodeid(3)", {4}},
        {ControlScope::All, none, "partialratio(7)", {12}},
        // The description holds velocityamount, without the underscore.
        {ControlScope::All, none, "velocity_amount", {14}},
        {ControlScope::All, none, "velocityamount", {7}},
        // Non-ASCII capitals, and the final sigma.
        {ControlScope::All, none, "φιλτρο", {9}},
        {ControlScope::All, none, "ΦΙΛΤΡΟ", {9}},
        {ControlScope::All, none, "οδος", {9}},
        {ControlScope::All, none, "οδοσ", {}},
        {ControlScope::All, none, "частота", {10}},
        // Exact substrings: no trimming, no accent folding.
        {ControlScope::All, none, "brightness ", {}},
        {ControlScope::All, none, "brightness", {5}},
        {ControlScope::All, none, "pulse width", {0}},
        {ControlScope::All, none, "pulsé", {}},
        // Outside the scope an equal name never passes.
        {ControlScope::Macros, none, "attack", {}},
        {ControlScope::Global, none, "brightness", {}},
        {ControlScope::Effects, none, "cutoff", {}},
        {ControlScope::SelectedModule, 7u, "cutoff", {}},
        {ControlScope::SelectedModule, 17u, "cutoff", {1}},
        {ControlScope::Macros, none, "7", {6}},
        // A byte the scope row never sets passes nothing.
        {static_cast<ControlScope>(5), 3u, "", {}},
    };
    // As the panel filters a frame: the search text lower-cased once, then
    // the entries that pass in list order.
    const auto shown_of = [](const Case& c) {
        // Made once before the loop, since the query is the same for every entry and the filter
        // expects it already lower-cased.
        const std::string query = control_query(c.search);
        std::vector<std::size_t> shown;
        const auto& listed = entries();
        for (std::size_t i = 0; i < listed.size(); ++i) {
            if (host_control_filter(c.scope, c.module, query, listed[i])) shown.push_back(i);
        }
        return shown;
    };
    for (const Case& c : cases) {
        // The scope is printed as a number because one case uses a value outside the named scopes.
        EXPECT_EQ(shown_of(c), c.shown) << "scope " << static_cast<int>(c.scope) << ", search \"" << c.search << "\"";
    }
}

TEST(HostControlFilter, QueryIsTheFullLowerCaseFormUntrimmed) {
    // Lower-casing follows full Unicode rules. The sigma that ends ΟΔΟΣ becomes the final form ς,
    // which is why a search typed with σ at the end finds nothing above. İ becomes an i followed
    // by a combining dot, so the text can grow in length. The blanks at both ends stay.
    EXPECT_EQ(control_query(" ΟΔΟΣ Ünd İ "), " οδος ünd i̇ ");
    // One word with both forms: the first sigma becomes σ and the last becomes ς.
    EXPECT_EQ(control_query("ΣΑΣ"), "σας");
    // A query that is not lower-cased finds no description.
    EXPECT_FALSE(host_control_filter(ControlScope::All, std::nullopt, "Macro", {"x", HostTarget::macro(1)}));
    // The name "x" does not hold the query, so this match can come only from the description.
    EXPECT_TRUE(host_control_filter(ControlScope::All, std::nullopt, "macro", {"x", HostTarget::macro(1)}));
}

}  // namespace
}  // namespace orrin::service::editor
