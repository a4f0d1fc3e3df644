// The edit controller's parameters as a host reads and types them, through
// the kit's C++ interfaces.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>

#include "controller_fixture.hpp"
#include "orrin/plugin/controller/host_gestures.hpp"
#include "orrin/plugin/controller/number_text.hpp"
#include "orrin/synth_host/runtime/live/catalog.hpp"
#include "orrin/synth_host/state/normalization_law.hpp"

namespace orrin::plugin::controller {
namespace {

using synth_host::BindingLaw;

// Asks a controller for parameter info, texts, values, units, note expressions and MIDI
// assignments, and compares the answers with fixed expectations or with what a slot's own law
// computes. Ids fall into three ranges: slots 0 to 1023, channel controls from 0x10000 and sustain
// switches from 0x11000. Each test builds its own HeldController; a changed document takes effect
// through adopt, after validation. Reading and typing values works without initialize, which the
// lock test calls because it also begins a gesture. This helper turns the host's UTF-16 buffers
// into strings for the comparisons.
std::string utf8(const host::TChar* text) { return read_tchar(reinterpret_cast<const vst::TChar*>(text)).value(); }

TEST(ControllerParameters, InfoProbesOfTheThreeRanges) {
    HeldController held;
    // 1120 is 1024 slots, 80 channel controls (five for each of 16 channels) and 16 sustain
    // switches.
    EXPECT_EQ(held.ec->getParameterCount(), 1120);
    struct Case {
        std::int32_t index;
        std::uint32_t id;
        const char* title;
        const char* short_title;
        const char* units;
        std::int32_t steps;
        double default_value;
    };
    // Index and id part ways after the slots. Index 1103 is the 80th channel control, 0x10000 + 79
    // = 0x1004F, which is channel 16's fifth: 15 * 5 + 4 = 79. Sustain then starts afresh at
    // 0x11000 with one id per channel.
    const Case cases[] = {
        {1024, 0x10000, "Channel 1 \u00b7 Pitch bend", "Pitch bend", "ratio", 0, 0.5},
        {1103, 0x1004F, "Channel 16 \u00b7 Bend range", "Bend range", "semitones", 0, 1.0 / 60.0},
        {1104, 0x11000, "Channel 1 \u00b7 Sustain", "Sustain", "switch", 1, 0.0},
        {1119, 0x1100F, "Channel 16 \u00b7 Sustain", "Sustain", "switch", 1, 0.0},
        {1023, 1023, "Control 1024 (unbound)", "Control 1024", "normalized", 0, 0.0},
    };
    for (const Case& c : cases) {
        host::ParameterInfo info{};
        ASSERT_EQ(held.ec->getParameterInfo(c.index, info), host::kResultOk) << c.index;
        EXPECT_EQ(info.id, c.id);
        EXPECT_EQ(utf8(info.title), c.title);
        EXPECT_EQ(utf8(info.shortTitle), c.short_title);
        EXPECT_EQ(utf8(info.units), c.units);
        EXPECT_EQ(info.stepCount, c.steps);
        EXPECT_EQ(info.defaultNormalizedValue, c.default_value);
        // Channel controls and sustain belong to unit 4, while a vacant slot stays in root unit 0.
        EXPECT_EQ(info.unitId, c.index == 1023 ? 0 : 4);
        EXPECT_EQ(info.flags, 1);
    }
    host::ParameterInfo info{};
    EXPECT_EQ(held.ec->getParameterInfo(1120, info), host::kInvalidArgument);
    EXPECT_EQ(held.ec->getParameterInfo(-1, info), host::kInvalidArgument);
    // The C++ method takes a reference and cannot be given null, so the null case goes through the
    // raw function table.
    EXPECT_EQ(held.raw->vtbl->getParameterInfo(held.raw, 0, nullptr), vst::kInvalidArgument);

    // A bound slot: its number, the binding's title, the law's units and the
    // unit of its target's kind.
    ASSERT_EQ(held.ec->getParameterInfo(0, info), host::kResultOk);
    // The guard must live as long as the binding reference, which points into the locked model.
    // The info is fetched beforehand because getParameterInfo takes the same lock for a slot.
    auto model = held.shared().model.lock();
    const synth_host::LiveBinding& binding = *(*model)->bank.binding(0);
    // Titles count from one with four digits, so slot 0 reads 0001.
    EXPECT_EQ(utf8(info.title), "0001 \u00b7 " + binding.title());
    EXPECT_EQ(utf8(info.shortTitle), "Control 0001");
    EXPECT_EQ(utf8(info.units), synth_host::parameter_unit_label(binding.law()));
    EXPECT_EQ(info.stepCount, binding.law().step_count());
    EXPECT_EQ(info.defaultNormalizedValue, binding.law().default_normalized());
    // Unit 0 is the root, so the target kinds are shifted up by one.
    EXPECT_EQ(info.unitId, 1 + static_cast<int>(binding.target().kind()));
}

TEST(ControllerParameters, ChannelAndSustainTexts) {
    HeldController held;
    const std::uint32_t bend = 0x10000, range = 0x10004, pressure = 0x10001, sustain = 0x11000;
    struct Shown {
        std::uint32_t id;
        double value;
        std::optional<std::string> text;
    };
    // Bend runs from -1 to 1, so its middle shows zero. Range covers 0 to 120 semitones, so 1/60
    // shows 2. Sustain switches at exactly 0.5. Values outside 0..1, NaN and the id just past the
    // last channel control have no text.
    const Shown shown[] = {
        {bend, 0.5, "0.000000000"},     {range, 1.0 / 60.0, "2.000000000"},
        {pressure, 1.0, "1.000000000"}, {sustain, 0.49, "Off"},
        {sustain, 0.5, "On"},           {bend, 1.5, std::nullopt},
        {sustain, -0.1, std::nullopt},  {bend, NAN, std::nullopt},
        {0x10050, 0.5, std::nullopt},
    };
    for (const Shown& s : shown) EXPECT_EQ(held.text(s.id, s.value), s.text) << s.id << " " << s.value;

    struct Typed {
        std::uint32_t id;
        std::u16string_view text;
        std::optional<double> value;
    };
    // Typed text is a plain value: 2 semitones give 2 / 120 = 1/60, and a bend of +0.5 gives (0.5
    // + 1) / 2 = 0.75. Out of range is refused here, not clamped as in a vacant slot. Blanks
    // around the text are ignored, and the switch words ignore case.
    const Typed typed[] = {
        {range, u"2", 1.0 / 60.0},
        {bend, u"-1", 0.0},
        {bend, u"1.5", std::nullopt},
        {bend, u" +0.5 ", 0.75},
        {bend, u"inf", std::nullopt},
        {sustain, u"ON", 1.0},
        {sustain, u" off ", 0.0},
        {sustain, u"1", 1.0},
        {sustain, u"yes", std::nullopt},
        {sustain, u"", std::nullopt},
        {sustain, u"o\u0000n", std::nullopt},
    };
    for (const Typed& t : typed) {
        EXPECT_EQ(held.value(t.id, t.text), t.value) << t.id << " " << std::string(t.text.begin(), t.text.end());
    }
}

TEST(ControllerParameters, SlotTextsByLaw) {
    HeldController held;
    // Vacant slot: fixed-6, first word, binary32 then clamped.
    EXPECT_EQ(held.text(1023, 0.25), "0.250000");
    // Showing clamps too: a position of 7 is displayed as the top of the range.
    EXPECT_EQ(held.text(1023, 7.0), "1.000000");
    EXPECT_EQ(held.value(1023, u"0.25 more words"), 0.25);
    // Unicode blanks count as separators, both in front of the number and after it.
    EXPECT_EQ(held.value(1023, u"\u3000 0.25\u00a0more"), 0.25);
    EXPECT_EQ(held.value(1023, u"7"), 1.0);
    EXPECT_EQ(held.value(1023, u"-7"), 0.0);
    // The number passes through binary32, so 0.1 comes back as about 0.10000000149 and not as the
    // nearest double.
    EXPECT_EQ(held.value(1023, u"0.1"), static_cast<double>(0.1f));
    // Too small for a double is read as zero and accepted, while too large, as in the next line,
    // is refused.
    EXPECT_EQ(held.value(1023, u"1e-400"), 0.0);
    EXPECT_EQ(held.value(1023, u"1e400"), std::nullopt);
    // Clamping applies to finite binary32 values alone. 1e39 fits a double but exceeds the
    // binary32 maximum of about 3.4e38, so it is refused where 7 became 1.
    for (std::u16string_view bad : {u"", u"   ", u"\u0001", u"abc", u"1e39", u"nan", u"-inf", u"0x10", u"++1"}) {
        EXPECT_EQ(held.value(1023, bad), std::nullopt) << std::string(bad.begin(), bad.end());
    }

    // A macro slot: its text is fixed-9, and a typed value never leaves 0..=1.
    const auto macro = held.slot_of(BindingLaw::Kind::Macro);
    ASSERT_TRUE(macro);
    EXPECT_EQ(held.text(*macro, 0.25), "0.250000000");
    EXPECT_EQ(held.value(*macro, u"7"), 1.0);
    EXPECT_EQ(held.value(*macro, u"-3"), 0.0);
    // Plain and normalized are the same number for a macro, so a plain 7 is merely limited to 1
    // and 0.3 below passes unchanged.
    EXPECT_EQ(held.ec->plainParamToNormalized(*macro, 7.0), 1.0);
    EXPECT_EQ(held.ec->normalizedParamToPlain(*macro, 0.3), 0.3);

    // A module parameter: fixed-9 and its unit; the typed plain value reads back.
    const auto module = held.slot_of(BindingLaw::Kind::ModuleParameter);
    ASSERT_TRUE(module);
    const auto global = held.slot_of(BindingLaw::Kind::Global);
    ASSERT_TRUE(global);
    const synth_host::LiveBinding module_binding = held.binding(*module);
    const synth_host::LiveBinding global_binding = held.binding(*global);
    const double plain = module_binding.plain_of_normalized(0.5);
    const std::string unit(synth_host::parameter_unit_label(module_binding.law()));
    // A module parameter without a unit gets no trailing blank, unlike the global further down.
    EXPECT_EQ(held.text(*module, 0.5), unit.empty() ? fixed9(plain) : fixed9(plain) + " " + unit);
    // Like a vacant slot, a module parameter refuses a number beyond binary32 before any range is
    // applied.
    EXPECT_EQ(held.value(*module, u"1e39"), std::nullopt);
    EXPECT_EQ(held.ec->normalizedParamToPlain(*module, 0.5), plain);

    // A global: shortest digits, a blank and the unit, the blank even without one.
    const double global_plain = global_binding.plain_of_normalized(0.5);
    EXPECT_EQ(held.text(*global, 0.5),
              shortest_text(global_plain) + " " + std::string(global_binding.law().control_law().unit));
}

TEST(ControllerParameters, HostTextsMustBeTerminatedWellFormedUtf16) {
    HeldController held;
    // A host string holds 128 units with its terminator. The zero at index 128 lies one past that,
    // so a reader that went on to find it would run beyond a real host buffer.
    host::TChar unterminated[129];
    std::fill(std::begin(unterminated), std::end(unterminated), u'1');
    unterminated[128] = 0;
    // A high surrogate needs a low one after it, and a low one needs a high one before it; each
    // array breaks one half of that rule.
    host::TChar lone_high[] = {u'1', 0xD800, 0};
    host::TChar lone_low[] = {0xDC00, u'1', 0};
    for (host::TChar* text : {unterminated, lone_high, lone_low}) {
        // One id from each range: vacant slot, channel control and sustain, so the text check is
        // shown to cover all three ways of parsing.
        for (std::uint32_t id : {1023u, 0x10000u, 0x11000u}) {
            // The odd starting value proves that a refused text leaves the output untouched.
            double out = -42.0;
            EXPECT_EQ(held.ec->getParamValueByString(id, text, out), host::kInvalidArgument);
            EXPECT_EQ(out, -42.0);
        }
    }
    double out = 0;
    EXPECT_EQ(held.ec->getParamValueByString(1023, nullptr, out), host::kInvalidArgument);
    host::TChar one[] = {u'1', 0};
    // A null output has to go through the raw table, because the C++ method takes a reference.
    EXPECT_EQ(held.raw->vtbl->getParamValueByString(held.raw, 1023, reinterpret_cast<vst::TChar*>(one), nullptr),
              vst::kInvalidArgument);
    // 1024 * 1024 is 0x100000, beyond all three id ranges, so the valid text does not help.
    EXPECT_EQ(held.ec->getParamValueByString(1024 * 1024, one, out), host::kInvalidArgument);
    EXPECT_EQ(held.ec->getParamStringByValue(0x10000, 0.5, nullptr), host::kInvalidArgument);
}

TEST(ControllerParameters, ValuesAreStoredOnlyWhenAccepted) {
    HeldController held;
    std::atomic<std::uint64_t>& generation = held.shared().model_generation;
    // The generation is compared relative to this reading, so the test does not depend on how many
    // steps construction took.
    const std::uint64_t before = generation.load();
    EXPECT_EQ(held.ec->setParamNormalized(0x10004, 0.25), host::kResultOk);
    EXPECT_EQ(held.ec->getParamNormalized(0x10004), 0.25);
    EXPECT_EQ(held.ec->setParamNormalized(0x1100F, 1.0), host::kResultOk);
    EXPECT_EQ(held.ec->getParamNormalized(0x1100F), 1.0);
    EXPECT_EQ(held.ec->setParamNormalized(7, 0.125), host::kResultOk);
    EXPECT_EQ(held.ec->getParamNormalized(7), 0.125);
    // Negative zero compares equal to zero, so it lies within 0..1 and counts as the fourth
    // accepted write.
    EXPECT_EQ(held.ec->setParamNormalized(1023, -0.0), host::kResultOk);
    EXPECT_EQ(generation.load(), before + 4);
    {
        auto model = held.shared().model.lock();
        // An accepted write marks a bound slot as edited. Slot 1023 took its value as well, but
        // having no binding it stays unmarked.
        EXPECT_TRUE((*model)->edited.test(7));
        EXPECT_FALSE((*model)->edited.test(1023));  // vacant
    }
    // Two kinds of refusal: values outside 0..1 or not finite for a known id, and ids in the gaps
    // just past each range, such as 1024 after the last slot or 0x11010 after the last sustain
    // switch.
    for (const auto& [id, v] : std::vector<std::pair<std::uint32_t, double>>{
             {7, 1.5}, {7, -0.25}, {7, NAN}, {7, INFINITY}, {0x10050, 0.5}, {1024, 0.5}, {0x11010, 0.5}}) {
        EXPECT_EQ(held.ec->setParamNormalized(id, v), host::kInvalidArgument) << id << " " << v;
    }
    // Still four: a refused write must not make readers of the generation believe the model
    // changed.
    EXPECT_EQ(generation.load(), before + 4);
    EXPECT_EQ(held.ec->getParamNormalized(7), 0.125);
    EXPECT_EQ(held.ec->getParamNormalized(0x20000), 0.0);
    // Bend maps n to 2n - 1, so 0.25 gives -0.5; range maps n to 120n, so 0.5 gives 60.
    EXPECT_EQ(held.ec->normalizedParamToPlain(0x10000, 0.25), -0.5);
    EXPECT_EQ(held.ec->normalizedParamToPlain(0x10004, 0.5), 60.0);
    EXPECT_EQ(held.ec->plainParamToNormalized(0x10004, 60.0), 0.5);
    // A switch snaps in both directions: plain 0.7 becomes 1, and position 0.2 becomes 0.
    EXPECT_EQ(held.ec->plainParamToNormalized(0x11000, 0.7), 1.0);
    EXPECT_EQ(held.ec->normalizedParamToPlain(0x11000, 0.2), 0.0);
    // For an unknown id the conversion hands back its argument unchanged, even outside 0..1,
    // whereas getParamNormalized answers zero.
    EXPECT_EQ(held.ec->normalizedParamToPlain(0x20000, 3.0), 3.0);
}

// A document whose slot 5 is retired (kept for a macro the sound no longer
// has) and slot 9 left vacant.
synth_host::State retired_and_vacant(const HeldController& held, double retired_value) {
    // Works on a copy of the state, so the controller sees nothing until the caller adopts the
    // result.
    synth_host::State state = held.state();
    // Slot 5 gives up its live binding before the retired record claims the same number.
    state.bindings[5].reset();
    state.bindings[9].reset();
    synth_host::RetiredBinding retired;
    retired.slot = 5;
    retired.target = synth_host::HostTarget::macro(999);
    // Values travel as the bit patterns of doubles, which keeps them exact. A macro's plain and
    // normalized values are equal, so one number fills both fields.
    retired.last_active_physical_bits = std::bit_cast<std::uint64_t>(retired_value);
    retired.last_active_normalized_bits = std::bit_cast<std::uint64_t>(retired_value);
    retired.normalization = synth_host::NormalizationLaw::macro(false);
    state.retired_bindings.push_back(retired);
    // The slot's ordinary value is set to zero on purpose: a later reading of 0.375 can then come
    // from the retired record alone.
    state.normalized_bits[5] = std::bit_cast<std::uint64_t>(0.0);
    return state;
}

TEST(ControllerParameters, RetiredSlotsAreHiddenAndReadOnly) {
    HeldController held;
    const synth_host::State state = retired_and_vacant(held, 0.375);
    // Validating first separates a badly built document from a controller that refuses a good one.
    const auto checked = synth_host::validate_host_state(state);
    ASSERT_TRUE(checked) << checked.error().message();
    ASSERT_EQ(held.adopt(state), host::kResultOk);
    host::ParameterInfo info{};
    ASSERT_EQ(held.ec->getParameterInfo(5, info), host::kResultOk);
    // 18 is 16 plus 2, the VST 3 flags for hidden and read-only.
    EXPECT_EQ(info.flags, 18);
    EXPECT_EQ(held.ec->getParamNormalized(5), 0.375);
    const std::uint64_t generation = held.shared().model_generation.load();
    // The id is known and the value is in range, so the answer is kResultFalse; kInvalidArgument
    // is kept for bad ids and bad values.
    EXPECT_EQ(held.ec->setParamNormalized(5, 0.5), host::kResultFalse);
    EXPECT_EQ(held.ec->getParamNormalized(5), 0.375);
    EXPECT_EQ(held.shared().model_generation.load(), generation);

    ASSERT_EQ(held.ec->getParameterInfo(9, info), host::kResultOk);
    EXPECT_EQ(utf8(info.title), "Control 0010 (unbound)");
    EXPECT_EQ(utf8(info.shortTitle), "Control 0010");
    // A vacant slot keeps flag 1 and stays visible, in contrast to the retired slot 5.
    EXPECT_EQ(info.flags, 1);
    EXPECT_EQ(info.unitId, 0);
}

TEST(ControllerParameters, UnitsNoteExpressionsAndMidiAssignments) {
    HeldController held;
    EXPECT_EQ(held.units->getUnitCount(), 5);
    // Parent and name by unit id: unit 0 is the root with parent -1, and the other four hang
    // directly below it.
    const std::pair<std::int32_t, const char*> units[] = {
        {-1, "Orrin Vale"}, {0, "Modules"}, {0, "Macros"}, {0, "Output effects"}, {0, "Performance and tuning"}};
    for (std::int32_t i = 0; i < 5; ++i) {
        host::UnitInfo info{};
        ASSERT_EQ(held.units->getUnitInfo(i, info), host::kResultOk);
        EXPECT_EQ(info.id, i);
        EXPECT_EQ(info.parentUnitId, units[i].first);
        EXPECT_EQ(utf8(info.name), units[i].second);
        EXPECT_EQ(info.programListId, -1);
    }
    host::UnitInfo unit{};
    EXPECT_EQ(held.units->getUnitInfo(5, unit), host::kInvalidArgument);
    EXPECT_EQ(held.units->getSelectedUnit(), 0);
    // The refused selection is followed by a valid one, and the value read back afterwards must be
    // that 3.
    EXPECT_EQ(held.units->selectUnit(5), host::kInvalidArgument);
    EXPECT_EQ(held.units->selectUnit(3), host::kResultOk);
    EXPECT_EQ(held.units->getSelectedUnit(), 3);
    EXPECT_EQ(held.units->getProgramListCount(), 0);
    host::TChar name[128];
    EXPECT_EQ(held.units->getProgramName(0, 0, name), host::kResultFalse);

    EXPECT_EQ(held.notes->getNoteExpressionCount(0, 0), 4);
    // The last valid channel is 15. Another bus or channel 16 yields a count of zero, since a
    // count has no way to report an error.
    EXPECT_EQ(held.notes->getNoteExpressionCount(0, 15), 4);
    EXPECT_EQ(held.notes->getNoteExpressionCount(1, 0), 0);
    EXPECT_EQ(held.notes->getNoteExpressionCount(0, 16), 0);
    host::NoteExpressionTypeInfo info{};
    ASSERT_EQ(held.notes->getNoteExpressionInfo(0, 0, 0, info), host::kResultOk);
    EXPECT_EQ(info.typeId, 2u);
    EXPECT_EQ(utf8(info.title), "Tuning");
    EXPECT_EQ(utf8(info.units), "semitones");
    EXPECT_EQ(info.flags, 1);
    // All bits set is the VST 3 mark for no associated parameter.
    EXPECT_EQ(info.associatedParameterId, 0xFFFFFFFFu);
    EXPECT_EQ(info.unitId, -1);
    // Index and type id differ: index 3 is the last of the four expressions, and its id lies in
    // the custom range that VST 3 starts at 100000.
    ASSERT_EQ(held.notes->getNoteExpressionInfo(0, 3, 3, info), host::kResultOk);
    EXPECT_EQ(info.typeId, 100001u);
    EXPECT_EQ(info.flags, 4);
    EXPECT_EQ(held.notes->getNoteExpressionInfo(0, 0, 4, info), host::kInvalidArgument);
    EXPECT_EQ(held.notes->getNoteExpressionInfo(0, -1, 0, info), host::kInvalidArgument);

    host::TChar text[128];
    // Tuning spans -120 to 120 semitones, so 0.75 shows 240 * 0.75 - 120 = 60.
    ASSERT_EQ(held.notes->getNoteExpressionStringByValue(0, 0, 2, 0.75, text), host::kResultOk);
    EXPECT_EQ(utf8(text), "60.000000000");
    ASSERT_EQ(held.notes->getNoteExpressionStringByValue(0, 0, 5, -0.0, text), host::kResultOk);
    EXPECT_EQ(held.notes->getNoteExpressionStringByValue(0, 0, 5, 1.5, text), host::kInvalidArgument);
    // The value is fine here; type 3 is not among the expressions offered.
    EXPECT_EQ(held.notes->getNoteExpressionStringByValue(0, 0, 3, 0.5, text), host::kInvalidArgument);
    struct Typed {
        std::uint32_t type;
        std::u16string text;
        std::optional<double> value;
    };
    // Parsing is stricter than for parameters: the leading blank in the fourth entry is refused.
    // 120 and -120 are the ends of the tuning range, and 121 is refused, not clamped.
    const Typed typed[] = {{2, u"120", 1.0},          {2, u"-120", 0.0}, {2, u"121", std::nullopt},
                           {2, u" 60", std::nullopt}, {5, u"0.5", 0.5},  {100000, u"1.5", std::nullopt},
                           {7, u"0.5", std::nullopt}};
    for (const Typed& t : typed) {
        // Each call gets a fresh output, and a failed one is turned into an empty optional so that
        // a single comparison covers both outcomes.
        double out = -1.0;
        const auto r = held.notes->getNoteExpressionValueByString(0, 0, t.type, t.text.c_str(), out);
        EXPECT_EQ(r == host::kResultOk ? std::optional(out) : std::nullopt, t.value);
    }

    // Ids follow from channel and control: channel 3's sustain is 0x11000 + 3, and aftertouch
    // (128) on channel 1 is 0x10000 + 5 + 1. Modulation on channel 15 is 0x10000 + 75 + 2 =
    // 0x1004D, written here as two below the last id. A wrong bus, a channel outside 0 to 15 or an
    // unmapped controller gets no assignment.
    const std::tuple<std::int32_t, std::int16_t, std::int16_t, std::optional<std::uint32_t>> assignments[] = {
        {0, 3, 64, 0x11003},      {0, 0, 129, 0x10000},     {0, 0, 74, 0x10003},
        {0, 1, 128, 0x10006},     {0, 15, 1, 0x1004F - 2},  {1, 0, 129, std::nullopt},
        {0, 16, 1, std::nullopt}, {0, -1, 1, std::nullopt}, {0, 0, 7, std::nullopt},
    };
    for (const auto& [bus, channel, controller, id] : assignments) {
        std::uint32_t out = 0;
        const auto r = held.midi->getMidiControllerAssignment(bus, channel, controller, out);
        EXPECT_EQ(r == host::kResultOk ? std::optional(out) : std::nullopt, id) << channel << " " << controller;
    }
}

TEST(ControllerParameters, ControllerStateBlobAndViewNames) {
    HeldController held;
    testing::MemoryStream out;
    ASSERT_EQ(held.ec->getState(&out), host::kResultOk);
    // A little-endian length of 5 precedes the five payload bytes, the same framing that setState
    // expects back.
    EXPECT_EQ(out.bytes(), (std::vector<std::uint8_t>{5, 0, 0, 0, 'O', 'V', 'U', 'I', 1}));
    testing::MemoryStream back(out.bytes());
    EXPECT_EQ(held.ec->setState(&back), host::kResultOk);
    // In turn: a different last byte, one byte too many, an empty payload, and a length field cut
    // off after three of its four bytes.
    for (const std::vector<std::uint8_t>& bad :
         {framed("OVUI\x02"), framed("OVUI\x01\x01"), framed(""), std::vector<std::uint8_t>{5, 0, 0}}) {
        testing::MemoryStream in(bad);
        EXPECT_EQ(held.ec->setState(&in), host::kInvalidArgument);
    }
    EXPECT_EQ(held.ec->getState(nullptr), host::kInvalidArgument);
    testing::StreamFaults refuse;
    refuse.refuse_writes_after = 2;
    testing::MemoryStream refusing({}, refuse);
    // The argument is valid and the stream fails while being written, so the answer is
    // kResultFalse, unlike the null stream above.
    EXPECT_EQ(held.ec->getState(&refusing), host::kResultFalse);

    // The near misses differ in case, by an extra letter or by missing letters, so the view name
    // is compared whole and exactly.
    for (const char* name : {"Editor", "editorx", "edit", ""}) EXPECT_EQ(held.ec->createView(name), nullptr);
    EXPECT_EQ(held.ec->createView(nullptr), nullptr);

    // FUnknown, IPluginBase and IEditController share the first table; only
    // the interfaces built answer.
    for (const host::Uid* iid : {&host::uid::FUnknown, &host::uid::IPluginBase, &host::uid::IEditController}) {
        void* same = nullptr;
        ASSERT_EQ(held.ec->queryInterface(host::bytes(*iid), &same), host::kResultOk);
        EXPECT_EQ(same, static_cast<void*>(held.ec));
        // A successful queryInterface adds a reference, so each round gives it back; otherwise the
        // controller would outlive the test.
        held.ec->release();
    }
    // Starts non-null, so that the null found afterwards proves that a failed query clears the
    // pointer.
    void* out_iid = reinterpret_cast<void*>(1);
    static constexpr host::Uid kEditController2 = {0x7F, 0x4E, 0xFE, 0x59, 0xF3, 0x20, 0x49, 0x67,
                                                   0xAC, 0x27, 0xA3, 0xAE, 0xAF, 0xB6, 0x30, 0x38};
    EXPECT_EQ(held.ec->queryInterface(host::bytes(kEditController2), &out_iid), host::kNoInterface);
    EXPECT_EQ(out_iid, nullptr);
}

}  // namespace
}  // namespace orrin::plugin::controller

namespace orrin::plugin::controller {
namespace {

BindingLaw::Kind kind_of(const HeldController& held, std::uint32_t slot) {
    // Takes the model lock itself, so a caller must not hold it. The binding pointer is used while
    // the guard is still alive.
    auto model = held.shared().model.lock();
    const auto* binding = (*model)->bank.binding(slot);
    // A vacant slot is reported as a macro because both are checked the same way, text against
    // text. Code that counts kinds must therefore test for a binding first.
    return binding != nullptr ? binding->law().kind() : BindingLaw::Kind::Macro;
}

// Every slot's text reads back: vacant and macro slots to the same text, the
// other laws to the same plain value within their precision.
TEST(ControllerParameters, EverySlotsTextReadsBackToTheSameText) {
    HeldController held;
    std::size_t kinds[4] = {};
    for (std::uint32_t slot = 0; slot < 1024; ++slot) {
        // Counts bound slots alone, since kind_of would add the vacant ones to the macros. The
        // guard in this condition is a temporary that is gone before the body runs, so kind_of can
        // lock again.
        if (held.shared().model.lock().value()->bank.binding(slot) != nullptr) {
            ++kinds[static_cast<int>(kind_of(held, slot))];
        }
        // Both ends, the middle, and fractions such as 1/3 that have no exact binary or short
        // decimal form, where rounding on the way back would show.
        for (double v : {0.0, 0.1, 0.25, 1.0 / 3.0, 0.5, 0.9, 0.999, 1.0}) {
            const auto text = held.text(slot, v);
            ASSERT_TRUE(text) << slot;
            // Widening byte by byte is right for ASCII alone, so the loop below cuts the text at
            // the first byte of 0x80 or more. That drops part of the unit, while the number in
            // front stays.
            std::u16string typed(text->begin(), text->end());
            for (std::size_t i = 0; i < typed.size(); ++i) {
                if (static_cast<unsigned char>((*text)[i]) >= 0x80) typed.resize(i);  // the unit's non-ASCII tail
            }
            const auto back = held.value(slot, typed);
            ASSERT_TRUE(back) << slot << " " << *text;
            const BindingLaw::Kind kind = kind_of(held, slot);
            if (kind == BindingLaw::Kind::Macro) {  // vacant slots too
                // Compares texts and not positions: the shown text is rounded, so 1/3 comes back
                // as a slightly different number that must still print the same.
                EXPECT_EQ(held.text(slot, *back), text) << slot << " " << v;
                continue;
            }
            // A law's way back (a logarithm, a position rounded to binary32)
            // may move the plain value by a few units in its last place.
            const synth_host::LiveBinding binding = held.binding(slot);
            const double typed_plain = binding.plain_of_normalized(v);
            const double read_plain = binding.plain_of_normalized(*back);
            // Binary32 carries about seven decimal digits and a double nearly sixteen, so each law
            // gets a limit that fits its precision.
            const double tolerance = binding.law().precision() == synth::MapPrecision::Binary32 ? 1e-5 : 1e-12;
            // The limit is relative for large values and absolute below 1: a binary32 law at plain
            // 440 may be off by 0.0044, and at 0.01 by 0.00001.
            EXPECT_LE(std::fabs(read_plain - typed_plain), tolerance * std::max(1.0, std::fabs(typed_plain)))
                << slot << " " << *text;
        }
    }
    // The default sound binds module parameters, macros and globals.
    EXPECT_GT(kinds[static_cast<int>(BindingLaw::Kind::ModuleParameter)], 0u);
    EXPECT_GT(kinds[static_cast<int>(BindingLaw::Kind::Macro)], 0u);
    EXPECT_GT(kinds[static_cast<int>(BindingLaw::Kind::Global)], 0u);
}

}  // namespace
}  // namespace orrin::plugin::controller

namespace orrin::plugin::controller {
namespace {

TEST(ControllerParameters, OutputEffectSlotsShowShortestDigitsAndAdmitTheirDomain) {
    HeldController held;
    const synth_host::State state = with_bound_effects(held);
    const auto checked = synth_host::validate_host_state(state);
    ASSERT_TRUE(checked) << checked.error().message();
    ASSERT_EQ(held.adopt(state), host::kResultOk);
    std::size_t checked_slots = 0;
    // The effect slots are expected in a row from 1000; the loop ends at the first one without a
    // binding, and the count after it makes sure that at least one was examined.
    for (std::uint32_t slot = 1000; slot < 1024 && state.bindings[slot]; ++slot, ++checked_slots) {
        const synth_host::LiveBinding binding = held.binding(slot);
        ASSERT_EQ(binding.law().kind(), BindingLaw::Kind::OutputEffect);
        const fx::EffectParameterDescriptor& d = binding.law().effect_descriptor();
        host::ParameterInfo info{};
        ASSERT_EQ(held.ec->getParameterInfo(static_cast<std::int32_t>(slot), info), host::kResultOk);
        // Unit 3 is the one named Output effects in the unit list.
        EXPECT_EQ(info.unitId, 3);
        const double plain = binding.plain_of_normalized(0.5);
        const std::string number = shortest_text(plain);
        EXPECT_EQ(held.text(slot, 0.5), d.unit.empty() ? number : number + " " + std::string(d.unit));
        const std::u16string typed(number.begin(), number.end());
        // Typing the shown number must give the position the law computes for the same plain
        // value, so shortest digits lose nothing on the way through text.
        EXPECT_EQ(held.value(slot, typed), binding.normalized_of_plain(plain));
        // Outside the descriptor's range, or fractional for an integer one: refused.
        const std::string above = shortest_text(d.maximum + std::max(1.0, std::fabs(d.maximum)));
        EXPECT_EQ(held.value(slot, std::u16string(above.begin(), above.end())), std::nullopt) << above;
        if (d.integer) {
            // For an integer parameter with a minimum of 1 this types 1.5, which is refused for
            // its fraction and not rounded.
            const std::string half = shortest_text(d.minimum + 0.5);
            EXPECT_EQ(held.value(slot, std::u16string(half.begin(), half.end())), std::nullopt);
        }
    }
    EXPECT_GT(checked_slots, 0u);
}

TEST(ControllerParameters, APoisonedModelLockRefusesWhatNeedsTheModel) {
    HeldController held;
    // Needed so that begin_gesture gets past its thread check and reaches the lock.
    ASSERT_EQ(held.ec->initialize(nullptr), host::kResultOk);
    // Fetched before the lock is broken, because the binding lives in the model behind it.
    const synth_host::HostTarget target = held.binding(0).target();
    try {
        auto model = held.shared().model.lock();
        // The exception unwinds through the guard, and that is what poisons the lock; leaving the
        // block normally would not.
        throw std::runtime_error("a broken invariant under the lock");
    } catch (const std::runtime_error&) {
    }
    ASSERT_TRUE(held.shared().model.poisoned());
    host::ParameterInfo info{};
    EXPECT_EQ(held.ec->getParameterInfo(0, info), host::kResultFalse);
    EXPECT_EQ(held.ec->getParameterInfo(1024, info), host::kResultOk);  // needs no model
    host::TChar text[128];
    EXPECT_EQ(held.ec->getParamStringByValue(0, 0.5, text), host::kResultFalse);
    EXPECT_EQ(held.ec->getParamStringByValue(0x10000, 0.5, text), host::kResultOk);
    host::TChar one[] = {u'1', 0};
    double out = -1.0;
    EXPECT_EQ(held.ec->getParamValueByString(0, one, out), host::kResultFalse);
    // A failure caused by the lock leaves the output as untouched as a refused text does.
    EXPECT_EQ(out, -1.0);
    EXPECT_EQ(held.ec->setParamNormalized(0, 0.5), host::kResultFalse);
    // This getter cannot report an error, so it answers zero, although a working controller would
    // start this bend at 0.5.
    EXPECT_EQ(held.ec->getParamNormalized(0x10000), 0.0);
    EXPECT_EQ(held.ec->normalizedParamToPlain(0, 0.3), 0.3);
    // Without the model there is no law to apply, so the argument comes back as given and 7 is not
    // limited to 1.
    EXPECT_EQ(held.ec->plainParamToNormalized(0, 7.0), 7.0);
    EXPECT_EQ(begin_gesture(held.shared(), target).error(), GestureError::ControllerLockPoisoned);
    EXPECT_EQ(message(GestureError::ControllerLockPoisoned), "controller lock poisoned");
    testing::MemoryStream stream(framed("{}"));
    // kResultFalse and not kInvalidArgument: the failure lies in the controller and not in the
    // stream.
    EXPECT_EQ(held.ec->setComponentState(&stream), host::kResultFalse);
    // Terminating still succeeds, so a host can shut down in order, but the poison stays and the
    // controller cannot be initialized again.
    EXPECT_EQ(held.ec->terminate(), host::kResultOk);
    EXPECT_EQ(held.ec->initialize(nullptr), host::kResultFalse);
}

}  // namespace
}  // namespace orrin::plugin::controller
