/*
 * Checks edits that set chosen parameters, macros and global controls to explicit values. A test
 * wraps a patch in a ProcessorDouble, opens an EditorSession on it and prepares an edit. An
 * accepted edit is then pending in the session, where its candidate sound and request can be read,
 * until transfer_prepared_edit sends it and accept_result takes the processor's answer. Values
 * travel as raw bits, so width, sign of zero and non-finite values reach the session exactly as a
 * test wrote them.
 */
#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <vector>

#include "factory_sound.hpp"
#include "orrin/service/editor/session/physical/baseline.hpp"
#include "orrin/service/editor/session/session.hpp"
#include "orrin/synth/modular/global_controls/controls.hpp"
#include "orrin/synth/modular/patch/patch_json.hpp"
#include "orrin/synth/modular/presets/presets.hpp"
#include "processor_double.hpp"

namespace orrin::service::editor {
namespace {

using testing::automatic;
using testing::open_session;
using testing::ProcessorDouble;
using testing::test_patch;
using W = ControlWire;

// The parse result is dereferenced directly, so name must be one that ParameterId::parse accepts.
// The node id is not checked, which lets a test address a node the patch lacks.
synth::ParameterKey key(std::uint32_t node, std::string_view name) {
    return synth::ParameterKey{synth::NodeId{node}, *synth::ParameterId::parse(name)};
}
// Sends the float's bit pattern, not a converted number: 0.0f and -0.0f become different wire
// values although they compare equal as floats.
W param(std::uint32_t node, std::string_view name, float v) {
    return W{W::Parameter{key(node, name), std::bit_cast<std::uint32_t>(v)}};
}
// The binary64 form is a separate alternative of the wire type, so one parameter can be named in
// both widths within one selection.
W param64(std::uint32_t node, std::string_view name, double v) {
    return W{W::Parameter64{key(node, name), std::bit_cast<std::uint64_t>(v)}};
}
W macro(std::uint32_t id, float v) { return W{W::Macro{id, std::bit_cast<std::uint32_t>(v)}}; }

// Folds success and failure into one string, so a single comparison checks both the verdict and
// the exact error text. The value of a successful result is dropped.
template <class T>
std::string outcome(const Result<T, EditorSessionError>& result) {
    return result.has_value() ? std::string("accepted") : result.error().message();
}

// The patch with node 1's fine tuning stored as `fine`.
synth::Patch with_fine(synth::MappingValue fine, bool binary64) {
    synth::Patch patch = test_patch(0);
    // Schema version, the three precision settings and the stored values move to binary64
    // together, so that the patch agrees with itself.
    if (binary64) {
        patch.schema_version = synth::kNewestPatchSchema;
        patch.parameter_precision = synth::ParameterPrecision::Binary64;
        patch.signal_precision = synth::PrecisionLaw::Binary64;
        patch.target_precision = synth::PrecisionLaw::Binary64;
        for (auto& node : patch.nodes) node.parameters.convert_precision(true);
    }
    // Set after the conversion above, so the entry keeps the width of the value passed in.
    for (auto& node : patch.nodes)
        if (node.id.value == 1) node.parameters.set(*synth::ParameterId::parse("fine"), fine);
    return patch;
}

// Needs a pending edit, since nothing here checks for one. The tests call it after a successful
// prepare and before accept_result.
const sound_design::SoundDocument& candidate(const EditorSession& session) { return *session.pending()->candidate; }

// Each row gives a selection and the exact outcome. The first error text is for a fault of the
// list as a whole (empty, too long, one target named twice), the second for a single entry that
// the sound cannot take.
TEST(ExplicitControls, SelectionsAndValuesAreCheckedBeforeAnyEdit) {
    std::vector<W> many;
    // Ids 0 to 256 are distinct, so only the count breaks the selection rule. Macro 9 does not
    // exist either, yet the expected text is the selection error: the list is judged before its
    // values.
    for (std::uint32_t id = 0; id < 257; ++id) many.push_back(macro(id, 0.5f));
    // Global values are carried as binary64 bits, even for the binary32 sound used here.
    const auto global = [](synth::GlobalControl control, double v) {
        return W{W::Global{control, std::bit_cast<std::uint64_t>(v)}};
    };
    struct Row {
        std::string name;
        std::vector<W> selection;
        std::string expected;
    };
    const std::vector<Row> rows = {
        {"empty", {}, "invalid explicit physical control selection"},
        {"257 values", many, "invalid explicit physical control selection"},
        {"both widths of one parameter",
         {param(1, "level", 0.25f), param64(1, "level", 0.25)},
         "invalid explicit physical control selection"},
        {"the same macro twice", {macro(0, 0.1f), macro(0, 0.2f)}, "invalid explicit physical control selection"},
        {"macro above 1", {macro(0, 1.5f)}, "invalid explicit physical control"},
        {"macro at 1", {macro(0, 1.0f)}, "accepted"},
        {"no such macro", {macro(9, 0.5f)}, "invalid explicit physical control"},
        {"binary64 on a binary32 sound", {param64(1, "level", 0.25)}, "invalid explicit physical control"},
        {"no such node", {param(99, "level", 0.25f)}, "invalid explicit physical control"},
        {"not finite",
         {param(1, "level", std::numeric_limits<float>::infinity())},
         "invalid explicit physical control"},
        {"above the maximum", {param(1, "level", 1e9f)}, "invalid explicit physical control"},
        {"global outside its law", {global(synth::GlobalControl::Attack, -1.0)}, "invalid explicit physical control"},
        {"parameter and global", {param(1, "level", 0.25f), global(synth::GlobalControl::Attack, 20.0)}, "accepted"},
    };
    // A new processor and session for each row keep an edit accepted in one row from being pending
    // in the next.
    for (const Row& row : rows) {
        ProcessorDouble processor(test_patch(0));
        EditorSession session = open_session(processor);
        EXPECT_EQ(outcome(session.prepare_control_values(session.document(), "set", row.selection, automatic())),
                  row.expected)
            << row.name;
        // A refused selection must leave nothing pending, so the expected text also decides this
        // check.
        EXPECT_EQ(session.has_prepared_edit(), row.expected == "accepted") << row.name;
    }
}

// Values equal to the current ones lead to a Reserve request, and one changed bit pattern leads to
// an Admit request.
TEST(ExplicitControls, UnchangedValuesReserveAndChangedBitsAdmit) {
    // Every value equal to the current one: nothing of the sound changes.
    ProcessorDouble processor(with_fine(synth::MappingValue::binary32(0.0f), false));
    EditorSession session = open_session(processor);
    // Both entries match what the sound already holds: fine was stored as 0.0 above, and 0.5 is
    // the level of node 1 in the test patch.
    const std::vector<W> same = {param(1, "fine", 0.0f), param(1, "level", 0.5f)};
    const synth_host::HostTarget exposed = *processor.current().state.bindings.front();
    const BindingsWire explicit_targets{BindingsWire::Mode::Explicit, {exposed}, {}};
    // Explicit bindings can only travel with a sound admission. Unchanged values bring none, so
    // the call fails and leaves no edit pending.
    EXPECT_EQ(outcome(session.prepare_control_values(session.document(), "set", same, explicit_targets)),
              "binding edits require a sound admission");
    EXPECT_FALSE(session.has_prepared_edit());
    auto reserve = session.prepare_control_values(session.document(), "set", same, automatic());
    ASSERT_TRUE(reserve.has_value()) << reserve.error().message();
    ASSERT_TRUE(std::holds_alternative<RequestWire::Reserve>(session.pending()->request.value));
    auto sent = transfer_prepared_edit(session, *reserve, processor.sender());
    ASSERT_TRUE(sent.has_value());
    // Read before the answer is accepted, so the comparison below shows that a completed Reserve
    // does not advance the authoring revision.
    const AuthoringRevision authoring = session.document().authoring;
    ASSERT_TRUE(session.accept_result(*reserve, *sent, processor.answer()).has_value());
    EXPECT_EQ(session.document().authoring, authoring);

    // -0.0 over a stored 0.0 is a different value.
    auto admit =
        session.prepare_control_values(session.document(), "sign", std::vector{param(1, "fine", -0.0f)}, automatic());
    ASSERT_TRUE(admit.has_value()) << admit.error().message();
    // A numeric comparison would find -0.0 equal to 0.0 and reserve. Admit shows that the bits
    // decide.
    ASSERT_TRUE(std::holds_alternative<RequestWire::Admit>(session.pending()->request.value));
    // The 0.0f only fills the wire value; the lookup uses its key to find the target.
    const auto stored = find_control_target(candidate(session), param(1, "fine", 0.0f));
    ASSERT_TRUE(stored.has_value());
    // An equality check would pass for either zero, so the sign bit is tested.
    EXPECT_TRUE(std::signbit(*stored));
}

// On a binary64 sound, a request that matches the current value must neither rewrite a stored
// entry in another width nor add an entry for a default.
TEST(ExplicitControls, UnchangedStoredEntriesKeepTheirWidth) {
    // -7.25 is exact in both widths, so the binary32 request below equals this stored binary64
    // value.
    ProcessorDouble processor(with_fine(synth::MappingValue::binary64(-7.25), true));
    EditorSession session = open_session(processor);
    // The patch stores no coarse entry, so its effective value is looked up in the current sound.
    const auto coarse = find_control_target(session.edits().current(), param(1, "coarse", 0.0f));
    ASSERT_TRUE(coarse.has_value());
    // fine equal (as a binary32 request), coarse equal to its default and not stored, the levels changed.
    const std::vector<W> values = {param(1, "fine", -7.25f), param(1, "coarse", static_cast<float>(*coarse)),
                                   param64(1, "level", 0.25), param(2, "level", 0.125f)};
    auto ticket = session.prepare_control_values(session.document(), "set", values, automatic());
    ASSERT_TRUE(ticket.has_value()) << ticket.error().message();
    const synth::Patch& patch = candidate(session).patch()->document;
    for (const auto& node : patch.nodes) {
        if (node.id.value == 1) {
            auto fine = node.parameters.get(*synth::ParameterId::parse("fine"));
            ASSERT_TRUE(fine.has_value());
            // The request came as binary32, but the matching entry stays binary64.
            EXPECT_TRUE(fine->is_binary64());
            EXPECT_EQ(fine->widened(), -7.25);
            // Coarse was requested at its default, so it must remain absent from the stored
            // parameters.
            EXPECT_EQ(node.parameters.get(*synth::ParameterId::parse("coarse")), std::nullopt);
        }
        if (node.id.value == 2) {
            auto level = node.parameters.get(*synth::ParameterId::parse("level"));
            ASSERT_TRUE(level.has_value());
            // Level of node 2 was requested as binary32 and did change, so it is stored in the
            // sound's own width, binary64. 0.125 is exact in both.
            EXPECT_TRUE(level->is_binary64());
            EXPECT_EQ(level->widened(), 0.125);
        }
    }
    // The processor takes the candidate and answers with the values.
    auto sent = transfer_prepared_edit(session, *ticket, processor.sender());
    ASSERT_TRUE(sent.has_value());
    ASSERT_TRUE(session.accept_result(*ticket, *sent, processor.answer()).has_value());
    // Reads the session's current sound, not the candidate: the edit has taken effect only once
    // the answer is accepted.
    EXPECT_EQ(find_control_target(session.edits().current(), param(1, "level", 0.0f)), 0.25);
}

// Covers the rules for a list of global control indices, an edit made from such a list, and the
// narrowing of global values to their law's width.
TEST(ExplicitControls, GlobalSelectionsAndNarrowing) {
    ProcessorDouble processor(test_patch(0));
    EditorSession session = open_session(processor);
    const synth::GlobalControlState state = synth::global_controls::project_state(test_patch(0));
    std::vector<std::uint8_t> all(21);
    // Indices run from 0 to 19, then the last entry wraps: 20 % 20 = 0. The list is thus 21 long
    // and repeats index 0.
    for (std::uint8_t i = 0; i < 21; ++i) all[i] = i % 20;
    // The repeated 0 is not adjacent, so a check of neighbours alone would miss it.
    const std::vector<std::uint8_t> twice = {0, 3, 0};
    for (const auto& selection : {all, twice, std::vector<std::uint8_t>{}})
        EXPECT_EQ(outcome(session.prepare_global_values(session.document(), "g", state, selection, automatic())),
                  "invalid explicit global control selection");
    synth::GlobalControlState attack = state;
    ASSERT_TRUE(synth::global_controls::set(attack, synth::GlobalControl::Attack, 40.0));
    auto ticket =
        session.prepare_global_values(session.document(), "g", attack, std::vector<std::uint8_t>{0, 3}, automatic());
    ASSERT_TRUE(ticket.has_value()) << ticket.error().message();
    EXPECT_EQ(synth::global_controls::value(synth::global_controls::project_state(candidate(session).patch()->document),
                                            synth::GlobalControl::Attack),
              40.0);

    for (const synth::ControlLaw& law : synth::control_laws()) {
        // A fraction of the range would fall between the steps of a discrete control.
        if (law.scale == synth::ControlLaw::kDiscrete) continue;
        // The long fraction makes narrowing visible: in a range from 0 to 1 it gives
        // 0.1234567890123, which binary32 cannot hold exactly.
        const double v = law.minimum + (law.maximum - law.minimum) * 0.1234567890123;
        const W narrowed = narrow_global_value(W{W::Global{law.control, std::bit_cast<std::uint64_t>(v)}});
        // A binary64 law keeps v bit for bit; other laws round it to float and widen it again.
        const double expected = law.binary64 ? v : static_cast<double>(static_cast<float>(v));
        EXPECT_EQ(std::bit_cast<double>(std::get<W::Global>(narrowed.value).bits), expected) << law.label;
    }
    // Other kinds pass unchanged.
    EXPECT_EQ(narrow_global_value(param64(1, "level", 0.1)), param64(1, "level", 0.1));
}

// Setting 256 values, the largest selection allowed, must reuse the compiled form and still put
// the new values into it.
TEST(ExplicitControls, ValuesOfTheLargestSoundCompileNothing) {
    ProcessorDouble processor(testing::largest_sound_of_256_controls());
    EditorSession session = open_session(processor);
    const std::vector<W> values = testing::new_values_of_256_controls(session.edits().current());
    // The builder returns an empty list when it cannot find a current value, so the count is
    // checked before the list is used.
    ASSERT_EQ(values.size(), 256u);
    // Taken after the session is open, so that compiles during setup do not count.
    const std::uint64_t compiles = sound_design::sound_compile_count();
    auto ticket = session.prepare_control_values(session.document(), "set", values, automatic());
    ASSERT_TRUE(ticket.has_value()) << ticket.error().message();
    EXPECT_EQ(sound_design::sound_compile_count(), compiles);
    // The compiled form carries the values, not only the document.
    const auto& program = *candidate(session).patch();
    for (const W& value : values) {
        const auto& p = std::get<W::Parameter>(value.value);
        // Reset for each value, so a node missing from the program leaves it null and fails the
        // check below.
        const synth::compile::ExecutableNode* node = nullptr;
        for (const auto& n : program.nodes)
            if (n.planned.spec->id == p.key.node) node = &n;
        ASSERT_NE(node, nullptr);
        const auto stored = node->parameters.get(p.key.parameter);
        ASSERT_TRUE(stored.has_value());
        // Widening float to double is exact, so plain equality is enough.
        EXPECT_EQ(stored->widened(), static_cast<double>(std::bit_cast<float>(p.bits)));
    }
    auto sent = transfer_prepared_edit(session, *ticket, processor.sender());
    ASSERT_TRUE(sent.has_value());
    EXPECT_EQ(outcome(session.accept_result(*ticket, *sent, processor.answer())), "accepted");
}

}  // namespace
}  // namespace orrin::service::editor
