/*
 * Checks the JSON forms of control updates and bindings in both directions. Small helpers parse
 * text and read a wire value from it, or write a value as compact text, and the tests compare the
 * results with expected values, exact strings or a refusal. Reading settles whether the text has
 * the right shape and number ranges, while ControlWire::check judges the value behind the bits, so
 * the two are tested apart. The last test follows bindings through the text and on to the
 * selection they stand for.
 */
#include "orrin/service/editor/wire/codec/controls.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <string>

#include "orrin/json/writer.hpp"
#include "orrin/service/editor/wire/codec/bindings.hpp"

namespace orrin::service::editor {
namespace {

// Syntax errors and errors of shape come back through the same result, so a refusal seen by a test
// can be either.
Result<ControlWire, json::Error> read_control_text(std::string_view text) {
    ORRIN_ASSIGN_OR_RETURN(const auto document, json::Document::parse(text));
    return read_control_wire(document.root());
}

std::string write_control_text(const ControlWire& update) {
    json::Writer w(json::Layout::Compact);
    // EXPECT is used because the ASSERT macros return without a value, which does not compile in a
    // function returning a string.
    EXPECT_TRUE(write_control_wire(w, update));
    return *std::move(w).finish();
}

Result<BindingsWire, json::Error> read_bindings_text(std::string_view text) {
    ORRIN_ASSIGN_OR_RETURN(const auto document, json::Document::parse(text));
    return read_bindings_wire(document.root());
}

std::string write_bindings_text(const BindingsWire& bindings) {
    json::Writer w(json::Layout::Compact);
    EXPECT_TRUE(write_bindings_wire(w, bindings));
    return *std::move(w).finish();
}

// Builds a JSON array: item "7" with count 3 gives [7,7,7], and count 0 gives [].
std::string repeated(std::string_view item, std::size_t count) {
    std::string out = "[";
    for (std::size_t i = 0; i < count; ++i) {
        out += i ? "," : "";
        out += item;
    }
    return out + "]";
}

TEST(ControlWires, ValuesTravelAsTheirBitsWithTypeFirst) {
    constexpr std::string_view kParameter =
        R"({"type":"parameter","key":{"node":3,"parameter":"cutoff"},"bits":1056964608})";
    const auto parameter = read_control_text(kParameter);
    ASSERT_TRUE(parameter) << parameter.error().message();
    // The wire holds the bit pattern as an integer: 0.5f is 0x3F000000, which is 1056964608 in
    // decimal.
    EXPECT_EQ(std::get<ControlWire::Parameter>(parameter->value).bits, std::bit_cast<std::uint32_t>(0.5f));
    // Comparing the whole text also pins the order of the members, with "type" first.
    EXPECT_EQ(write_control_text(*parameter), kParameter);

    const ControlWire macro64{ControlWire::Macro64{2, std::bit_cast<std::uint64_t>(0.5)}};
    EXPECT_EQ(write_control_text(macro64), R"({"type":"macro64","id":2,"bits":4602678819172646912})");
    // The 1 is a bit pattern, not the value 1.0. Writing and reading carry it unchanged; whether
    // the control accepts it is left to ControlWire::check.
    const ControlWire global{ControlWire::Global{synth::GlobalControl::ReferenceFrequency, 1}};
    EXPECT_EQ(write_control_text(global), R"({"type":"global","id":"reference_hz","bits":1})");

    // "type" last, and the array form, read the same.
    for (const std::string_view text : {
             R"({"key":{"parameter":"cutoff","node":3},"bits":1056964608,"type":"parameter"})",
             R"(["parameter",{"node":3,"parameter":"cutoff"},1056964608])",
         }) {
        const auto again = read_control_text(text);
        ASSERT_TRUE(again) << text;
        EXPECT_EQ(*again, *parameter);
    }
    // Macro and OutputEffect have no text spelled out in this test, so for them only the round
    // trip is checked.
    for (const ControlWire& update : {macro64, global, ControlWire{ControlWire::Macro{7, 1}},
                                      ControlWire{ControlWire::OutputEffect{{4, synth::EffectParameter::Level}, 9}}}) {
        // A failed read holds no value and compares unequal, so it fails here without a separate
        // test.
        EXPECT_EQ(read_control_text(write_control_text(update)), update);
    }
}

// The texts stay close to valid ones, so that a refusal points at a single rule. 4294967296 is one
// more than 32 bits hold and 18446744073709551616 one more than 64 bits hold; others lack a
// member, add one, use an unknown name, give a global's id as a number or leave the array form one
// element short.
TEST(ControlWires, MalformedUpdatesAreRefused) {
    for (const std::string_view text : {
             R"({"key":{"node":3,"parameter":"cutoff"},"bits":1})",
             R"({"type":"parameter","key":{"node":3,"parameter":"cutoff"}})",
             R"({"type":"parameter","key":{"node":3,"parameter":"cutoff"},"bits":4294967296})",
             R"({"type":"parameter","key":{"node":3,"parameter":"cutoff"},"bits":0.5})",
             R"({"type":"parameter","key":{"node":3,"parameter":"cutoff"},"bits":1,"extra":0})",
             R"({"type":"macro64","id":1,"bits":18446744073709551616})",
             R"({"type":"macro64","id":1,"bits":-1})",
             R"({"type":"global","id":"volume","bits":1})",
             R"({"type":"global","id":6,"bits":1})",
             R"({"type":"knob","id":1,"bits":1})",
             R"(["macro",1])",
         }) {
        EXPECT_FALSE(read_control_text(text)) << text;
    }
    // u64 exact: the largest pattern is not rounded through binary64.
    const auto widest = read_control_text(R"({"type":"macro64","id":1,"bits":18446744073709551615})");
    ASSERT_TRUE(widest);
    EXPECT_EQ(std::get<ControlWire::Macro64>(widest->value).bits, UINT64_MAX);
}

TEST(ControlWires, CheckAdmitsOnlyFiniteLiveValues) {
    // The limits come from the control's own law, so the cases below still lie inside or outside
    // the range if the law's numbers change.
    const synth::ControlLaw& attack = synth::ControlLaw::of(synth::GlobalControl::Attack);
    const auto bits64 = [](double v) { return std::bit_cast<std::uint64_t>(v); };
    // The patterns sit on both sides of the finite range. 0x7F7FFFFF is the largest finite float
    // and 0xFF7FFFFF its negative, while 0x7F800000 is infinity and 0x7FC00000 a NaN; the 64-bit
    // rows do the same for double. Attack is tried at its default, above its maximum and below its
    // minimum. PlayMode is refused even at its own default, so that refusal does not come from the
    // range.
    const struct {
        ControlWire update;
        bool admitted;
    } cases[] = {
        {{ControlWire::Macro{1, 0x7F7F'FFFFu}}, true},
        {{ControlWire::Macro{1, 0xFF7F'FFFFu}}, true},
        {{ControlWire::Macro{1, 0x7F80'0000u}}, false},
        {{ControlWire::Macro{1, 0x7FC0'0000u}}, false},
        {{ControlWire::Macro64{1, 0x7FEF'FFFF'FFFF'FFFFull}}, true},
        {{ControlWire::Macro64{1, 0x7FF0'0000'0000'0000ull}}, false},
        {{ControlWire::OutputEffect{{1, synth::EffectParameter::Level}, 0xFFF8'0000'0000'0000ull}}, false},
        {{ControlWire::Global{synth::GlobalControl::Attack, bits64(attack.default_value)}}, true},
        {{ControlWire::Global{synth::GlobalControl::Attack, bits64(attack.maximum * 2 + 1)}}, false},
        {{ControlWire::Global{synth::GlobalControl::Attack, bits64(attack.minimum - 1)}}, false},
        {{ControlWire::Global{synth::GlobalControl::PlayMode, 0}}, false},
        {{ControlWire::Global{synth::GlobalControl::PlayMode,
                              bits64(synth::ControlLaw::of(synth::GlobalControl::PlayMode).default_value)}},
         false},
    };
    for (const auto& c : cases) {
        const auto checked = ControlWire::check(c.update);
        EXPECT_EQ(checked.has_value(), c.admitted) << write_control_text(c.update);
        if (!checked) {
            // Infinity, NaN, a value out of range and a refused control all give this one message.
            EXPECT_EQ(checked.error().message(), "invalid editor transport payload");
        }
    }
}

TEST(ControlWires, ListsHoldAtMostTheirLimit) {
    // Each item is valid by itself, so only the count can cause a refusal. Both lists are tried at
    // the limit and one past it: 256 and 257 updates, 1024 and 1025 targets.
    const auto updates = [](std::size_t count) {
        auto document = json::Document::parse(repeated(R"({"type":"macro","id":1,"bits":0})", count));
        return read_control_updates(document->root());
    };
    EXPECT_EQ(updates(256)->size(), 256u);
    // The ASSERT has to come first, because error() may be called only on a failed result.
    ASSERT_FALSE(updates(257));
    // Checking the text shows that the count was the cause and not a malformed item.
    EXPECT_EQ(updates(257).error().text(), "entry limit");

    const auto targets = [](std::size_t count) {
        auto document = json::Document::parse(repeated(R"({"type":"macro","id":1})", count));
        return read_binding_targets(document->root());
    };
    EXPECT_EQ(targets(1024)->size(), 1024u);
    ASSERT_FALSE(targets(1025));
    EXPECT_EQ(targets(1025).error().text(), "entry limit");
}

TEST(BindingWires, ModeAndTargetsReadInEitherOrder) {
    // A default BindingsWire means automatic new targets, and it is written without a "targets"
    // member.
    const BindingsWire automatic;
    EXPECT_EQ(write_bindings_text(automatic), R"({"mode":"automatic_new_targets"})");
    // An explicit empty list is a choice of its own and must not read as the automatic mode.
    const BindingsWire explicit_empty{BindingsWire::Mode::Explicit, {}, NewTargetPolicy::Automatic};
    const BindingsWire replace_manual{
        BindingsWire::Mode::ReplaceWithPolicy, {HostTarget::macro(2)}, NewTargetPolicy::Manual};
    EXPECT_EQ(write_bindings_text(replace_manual),
              R"({"mode":"replace_with_policy","targets":{"targets":[{"type":"macro","id":2}],"policy":"manual"}})");
    // Each text is another spelling of one of the three values above. The shape of "targets"
    // depends on the mode: null or absent, a list, or an object with its own list and policy.
    // Where "targets" comes first, its shape cannot be judged until the mode has been read.
    const struct {
        std::string_view text;
        const BindingsWire& expected;
    } cases[] = {
        {R"({"mode":"automatic_new_targets"})", automatic},
        {R"({"mode":"automatic_new_targets","targets":null})", automatic},
        {R"({"targets":null,"mode":{"automatic_new_targets":null}})", automatic},
        {R"({"targets":[],"mode":"explicit"})", explicit_empty},
        {R"(["explicit",[]])", explicit_empty},
        {R"({"targets":{"policy":"manual","targets":[{"id":2,"type":"macro"}]},"mode":"replace_with_policy"})",
         replace_manual},
    };
    for (const auto& c : cases) {
        const auto read = read_bindings_text(c.text);
        ASSERT_TRUE(read) << c.text << ": " << read.error().message();
        EXPECT_EQ(*read, c.expected) << c.text;
    }
    EXPECT_EQ(read_bindings_text(write_bindings_text(replace_manual)), replace_manual);
}

// Repeated members are refused even when both copies agree. Apart from unknown names and extra
// members, the other texts break the tie between mode and targets, such as a list given with the
// automatic mode, null with replace, or a policy object that lacks its policy.
TEST(BindingWires, MalformedBindingsAreRefused) {
    for (const std::string_view text : {
             R"({})",
             R"({"targets":[]})",
             R"({"mode":"explicit"})",
             R"({"mode":"replace","targets":null})",
             R"({"mode":"explicit","mode":"explicit","targets":[]})",
             R"({"mode":"explicit","targets":[],"targets":[]})",
             R"({"mode":"explicit","targets":[],"extra":1})",
             R"({"mode":"automatic_new_targets","targets":[]})",
             R"({"mode":"replace_with_policy","targets":{"targets":[]}})",
             R"({"mode":"replace_with_policy","targets":{"targets":[],"policy":"manual","x":1}})",
             R"({"mode":"replace_with_policy","targets":{"targets":[],"policy":"sometimes"}})",
             R"({"mode":"merge","targets":[]})",
             R"(["explicit"])",
             R"("explicit")",
         }) {
        EXPECT_FALSE(read_bindings_text(text)) << text;
    }
}

TEST(BindingWires, WiresTravelAndBecomeTheirSelections) {
    using synth_host::BindingSelection;
    using Mode = BindingsWire::Mode;
    // Two kinds of target, so that a list is not tested with macros alone.
    const std::vector<HostTarget> some{HostTarget::macro(2), HostTarget::global(0)};
    // Pairs each wire with the selection expected after the trip. The empty lists show that
    // explicit and replace_with_policy keep their meaning with no targets at all.
    const struct {
        BindingsWire wire;
        BindingSelection selection;
    } rows[] = {
        {{}, BindingSelection::automatic_new_targets()},
        {{Mode::Explicit, {}, NewTargetPolicy::Automatic}, BindingSelection::explicit_targets({})},
        {{Mode::Explicit, some, NewTargetPolicy::Automatic}, BindingSelection::explicit_targets(some)},
        // The policy travels only with its mode.
        {{Mode::Replace, some, NewTargetPolicy::Manual}, BindingSelection::replace(some)},
        {{Mode::ReplaceWithPolicy, some, NewTargetPolicy::Manual},
         BindingSelection::replace_with_policy(some, NewTargetPolicy::Manual)},
        {{Mode::ReplaceWithPolicy, {}, NewTargetPolicy::Automatic},
         BindingSelection::replace_with_policy({}, NewTargetPolicy::Automatic)},
    };
    for (const auto& row : rows) {
        // What the processor reads is the same selection.
        const auto read = read_bindings_text(write_bindings_text(row.wire));
        ASSERT_TRUE(read);
        // Selections are compared, not wires. The Replace row starts with a Manual policy that its
        // text does not carry, so the wire read back need not equal the one written.
        EXPECT_EQ(binding_selection(*read), row.selection);
    }
}

}  // namespace
}  // namespace orrin::service::editor
