/*
 * Checks the JSON form of host targets, normalization laws, allocation histories and retired
 * bindings in both directions: a value must write one exact compact text, and that text must read
 * back to an equal value. Small helpers parse a text and hand the document's root to whichever
 * reader the test names, giving either the value or the refusal message. The refusal tables fix
 * the wording of most errors and, through texts with more than one fault, some of the order in
 * which faults are found. One test leaves JSON aside and covers equality, ordering and bindability
 * of targets, and the last one ties the target and law forms together inside one record.
 */
#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <string_view>

#include "orrin/json/document.hpp"
#include "orrin/json/writer.hpp"
#include "orrin/synth_host/state/normalization_law_json.hpp"
#include "orrin/synth_host/state/records_json.hpp"
#include "orrin/synth_host/state/target_json.hpp"

namespace orrin::synth_host {
namespace {

using synth::EffectParameter;
using synth::NodeId;
using synth::ParameterCode;
using synth::ParameterId;

// The text read, or the reader's message.
template <class Read>
std::string outcome(std::string_view text, Read read) {
    // Both stages report into the same string, so a caller can't tell a syntax error from a
    // reader's refusal except by the wording.
    const auto document = json::Document::parse(text);
    if (!document) return document.error().message();
    const auto value = read(document->root());
    return value ? std::string("read") : value.error().text();
}

// Refusal tests compare against the literal "read", which is what a successful read gives, so no
// value needs to be comparable or printable here.
std::string target_outcome(std::string_view text) { return outcome(text, read_host_target); }
std::string law_outcome(std::string_view text) { return outcome(text, read_normalization_law); }

// T appears only in the return type, so callers spell it out while Read is deduced. The checks
// inside are EXPECTs, which record a failure and carry on to the dereference, so pass only texts
// that are meant to read.
template <class T, class Read>
T read_ok(std::string_view text, Read read) {
    // The document is a local that stays alive until the value has been returned, so the reader
    // works on a live root.
    const auto document = json::Document::parse(text);
    EXPECT_TRUE(document) << text;
    const auto value = read(document->root());
    // The streamed part is evaluated only when the check fails, so error() is not called on a
    // result that holds a value.
    EXPECT_TRUE(value) << text << ": " << value.error().message();
    return *value;
}

// Covers each of the four target kinds, the null slot and a target that has no text at all.
TEST(HostTargetJson, FormsRoundTripCompact) {
    // One row serves both directions: the target must write exactly this text, and this text must
    // read to this target.
    struct Case {
        HostTarget target;
        std::string_view text;
    };
    // Indexed parameters are numbered from one in the text and from zero in the value:
    // PartialLevel with index 1 is written as partial_level_02. The macro row uses 4294967295, the
    // top of the u32 range, to show that ids are not narrowed or made signed.
    const Case kCases[] = {
        {HostTarget::parameter({NodeId{3}, ParameterId(ParameterCode::Cutoff)}),
         R"({"type":"parameter","key":{"node":3,"parameter":"cutoff"}})"},
        {HostTarget::parameter({NodeId{4}, ParameterId(ParameterCode::PartialLevel, 1)}),
         R"({"type":"parameter","key":{"node":4,"parameter":"partial_level_02"}})"},
        {HostTarget::macro(4294967295u), R"({"type":"macro","id":4294967295})"},
        {HostTarget::output_effect({1, EffectParameter::GainDb}),
         R"({"type":"output_effect","key":{"node":1,"parameter":"gain_db"}})"},
        {HostTarget::global(19), R"({"type":"global","id":19})"},
    };
    // Failures don't stop the loop, and the read check streams its text to show which row broke.
    for (const Case& c : kCases) {
        // The result is unwrapped because writing a target can be refused, as the last check of
        // this test shows.
        EXPECT_EQ(*host_target_json(c.target), c.text);
        EXPECT_EQ(read_ok<HostTarget>(c.text, read_host_target), c.target) << c.text;
    }
    // `type` may come last.
    EXPECT_EQ(read_ok<HostTarget>(R"({"key":{"parameter":"level","node":2},"type":"output_effect"})", read_host_target),
              HostTarget::output_effect({2, EffectParameter::Level}));
    // A vacant slot is null.
    EXPECT_EQ(read_ok<std::optional<HostTarget>>("null", read_optional_host_target), std::nullopt);
    // The optional writer is tried inside an array, where a vacant slot must still take up an
    // element: null comes first and the macro second, with the comma between them.
    json::Writer writer(json::Layout::Compact);
    writer.begin_array();
    // ASSERT rather than EXPECT, since a refused write would make the comparison of the finished
    // array pointless.
    ASSERT_TRUE(write_optional_host_target(writer, std::nullopt));
    ASSERT_TRUE(write_optional_host_target(writer, HostTarget::macro(1)));
    writer.end_array();
    // finish() is called on an rvalue, so the writer is used up here and must not be written to
    // again.
    EXPECT_EQ(*std::move(writer).finish(), R"([null,{"type":"macro","id":1}])");
    // An indexed parameter past its bound has no text and writes nothing.
    json::Writer refused(json::Layout::Compact);
    // Index 64 is refused before the first byte goes out. If the object were opened before the
    // name was looked up, the size would be above zero and the caller would be left with half a
    // target in its output.
    EXPECT_FALSE(
        write_host_target(refused, HostTarget::parameter({NodeId{1}, ParameterId(ParameterCode::PartialLevel, 64)})));
    EXPECT_EQ(refused.size(), 0u);
}

// An empty message in a row means that only the refusal is checked and the wording is left open.
TEST(HostTargetJson, Refusals) {
    struct Case {
        std::string_view text;
        std::string_view message;
    };
    // The numeric rows sit one past the range: 4294967296 is 2^32 for a u32 macro id and 256 is
    // 2^8 for a u8 global id. A number in quotes is a type error, not a value error. A repeated
    // key is refused even when both copies agree, as the doubled `type` shows.
    const Case kCases[] = {
        {R"({"id":1})", "missing field `type`"},
        {R"({"type":"slot","id":1})",
         "unknown variant `slot`, expected one of `parameter`, `macro`, `output_effect`, `global`"},
        {R"({"type":"macro"})", "missing field `id`"},
        {R"({"type":"macro","id":1,"name":"x"})", "unknown field `name`, expected `id`"},
        {R"({"type":"macro","id":1,"id":2})", "duplicate field `id`"},
        {R"({"type":"macro","type":"macro","id":1})", "duplicate field `type`"},
        {R"({"type":"macro","id":4294967296})", "invalid value: integer `4294967296`, expected u32"},
        {R"({"type":"global","id":256})", "invalid value: integer `256`, expected u8"},
        {R"({"type":"global","id":"1"})", "invalid type: string \"1\", expected u8"},
        {R"({"type":"output_effect","key":{"node":1,"parameter":"volume"}})", ""},
        {R"({"type":"parameter","key":{"node":1,"parameter":"cutof"}})", ""},
        {R"({"type":"parameter","key":{"node":1}})", "missing field `parameter`"},
        {R"("global")", ""},
    };
    for (const Case& c : kCases) {
        const std::string got = target_outcome(c.text);
        EXPECT_NE(got, "read") << c.text;
        // Without this test the rows with an empty message would be compared with "" and fail,
        // since a refusal has some text.
        if (!c.message.empty()) {
            EXPECT_EQ(got, c.message) << c.text;
        }
    }
    // The full message is left open for this row, but it must at least quote the offending name.
    EXPECT_NE(target_outcome(R"({"type":"output_effect","key":{"node":1,"parameter":"volume"}})").find("`volume`"),
              std::string::npos);
}

TEST(HostTarget, EqualityOrderAndBinding) {
    // Builds the id from its raw code and index bytes, so the test can give an index to a
    // parameter that has no use for one.
    const auto parameter = [](std::uint32_t node, ParameterCode code, std::uint8_t index) {
        return HostTarget::parameter(
            {NodeId{node}, ParameterId::from_bytes(static_cast<std::uint8_t>(code), index).value()});
    };
    // The index byte counts only for the indexed families.
    EXPECT_EQ(parameter(1, ParameterCode::Cutoff, 0), parameter(1, ParameterCode::Cutoff, 9));
    // Cutoff with index 0 and 9 is one parameter, while PartialRatio with index 0 and 1 is two.
    EXPECT_NE(parameter(1, ParameterCode::PartialRatio, 0), parameter(1, ParameterCode::PartialRatio, 1));
    // Listed in strictly ascending order. The kind decides first, so a parameter on node
    // 0xFFFFFFFF still comes before macro 0. Within a kind the node comes before the parameter:
    // output effect 0 with Pan precedes 1 with Level. The ids with the top bit set would sort
    // first if they were compared as signed numbers.
    const HostTarget ordered[] = {
        parameter(1, ParameterCode::Cutoff, 0),
        parameter(1, ParameterCode::PartialRatio, 0),
        parameter(1, ParameterCode::PartialRatio, 3),
        parameter(0xFFFFFFFF, ParameterCode::Ratio, 0),
        HostTarget::macro(0),
        HostTarget::macro(0x80000000),
        HostTarget::output_effect({0, EffectParameter::Pan}),
        HostTarget::output_effect({1, EffectParameter::Level}),
        HostTarget::output_effect({1, EffectParameter::Pan}),
        HostTarget::global(0),
        HostTarget::global(19),
    };
    // Compares neighbours only, ten pairs for eleven entries; the i + 1 bound keeps the last read
    // inside the array.
    for (std::size_t i = 0; i + 1 < std::size(ordered); ++i) {
        EXPECT_LT(ordered[i], ordered[i + 1]) << i;
        EXPECT_NE(ordered[i], ordered[i + 1]) << i;
    }
    // The same number under two kinds must stay two targets.
    EXPECT_NE(HostTarget::macro(5), HostTarget::global(5));
    // Of the ids 0 to 19 only 6 is not bindable, which leaves 19 and agrees with the size of
    // hot_global_ids(). Id 20 is past the range and not bindable either.
    for (std::uint8_t id = 0; id < 20; ++id) {
        // The id is widened to int for the failure text because a std::uint8_t would be streamed
        // as a character.
        EXPECT_EQ(HostTarget::global(id).is_bindable(), id != 6) << int{id};
    }
    EXPECT_EQ(hot_global_ids().size(), 19u);
    EXPECT_FALSE(HostTarget::global(20).is_bindable());
    EXPECT_EQ(message(check_bindable(HostTarget::global(6)).error()),
              "cold global controls cannot own automation identities");
    // The ban on 6 belongs to globals; a macro with the same number can be bound.
    EXPECT_TRUE(check_bindable(HostTarget::macro(6)));
}

// Bounds travel as the integer bit patterns of doubles, so they survive the text exactly.
TEST(NormalizationLawJson, FormsRoundTripCompact) {
    using N = NormalizationKind;
    struct Case {
        NormalizationLaw law;
        std::string_view text;
    };
    // Negative zero shows why bits are used: it is written as 9223372036854775808, which is 2^63
    // with only the sign bit set, while plain 0.0 is written as 0. The flag given to macro()
    // changes the type name itself, from macro to macro64, and adds no field.
    const Case kCases[] = {
        {NormalizationLaw::parameter(N::LinearParameter, 20.0, 172800.0, 192000.0),
         R"({"type":"linear_parameter","minimum_bits":4626322717216342016,"maximum_bits":4685177375627935744,)"
         R"("authoring_maximum_bits":4685837082604601344})"},
        {NormalizationLaw::parameter(N::IntegerParameter64, -0.0, 1.0, 1.0),
         R"({"type":"integer_parameter64","minimum_bits":9223372036854775808,"maximum_bits":4607182418800017408,)"
         R"("authoring_maximum_bits":4607182418800017408})"},
        {NormalizationLaw::output_effect(0.0, 1.0, false),
         R"({"type":"output_effect","minimum_bits":0,"maximum_bits":4607182418800017408,"discrete":false})"},
        {NormalizationLaw::macro(false), R"({"type":"macro"})"},
        {NormalizationLaw::macro(true), R"({"type":"macro64"})"},
        {NormalizationLaw::global(19), R"({"type":"global","id":19})"},
    };
    for (const Case& c : kCases) {
        // Compared without unwrapping, unlike a target: writing a law has no refusal to report.
        EXPECT_EQ(normalization_law_json(c.law), c.text);
        EXPECT_EQ(read_ok<NormalizationLaw>(c.text, read_normalization_law), c.law) << c.text;
    }
    // Ties the long literal used in these tables to the number it stands for.
    EXPECT_EQ(std::bit_cast<std::uint64_t>(172800.0), 4685177375627935744u);
    // The macro form skips unknown fields of any shape, before or after `type`. The parameter and
    // global forms refuse them, as the next test shows.
    EXPECT_EQ(read_ok<NormalizationLaw>(R"({"extra":[1,2],"type":"macro","more":null})", read_normalization_law),
              NormalizationLaw::macro(false));
    // Reads the fields in reverse order with `type` last. The numbers are raw bits, so
    // maximum_bits 1 is the pattern 1 and not the value 1.0. The extra parentheses keep the commas
    // inside the braces from splitting the macro's arguments.
    EXPECT_EQ(read_ok<NormalizationLaw>(R"({"discrete":true,"maximum_bits":1,"minimum_bits":0,"type":"output_effect"})",
                                        read_normalization_law),
              (NormalizationLaw{N::OutputEffect, 1, 0, 1, 0}));
}

// The closing check reads 9007199254740993, which is 2^53 + 1. A double can't hold it and would
// give 9007199254740992, so the integer must not pass through floating point on its way in.
TEST(NormalizationLawJson, Refusals) {
    struct Case {
        std::string_view text;
        std::string_view message;
    };
    // Three ways to miss a u64 give different errors. 18446744073709551616 is 2^64, too large for
    // an integer, so it is reported as a floating point number; 1.0 is refused by type although it
    // is whole; -1 is an integer and is refused by value. Likewise `discrete` takes a boolean and
    // not 0.
    const Case kCases[] = {
        {R"({"type":"linear_parameter","minimum_bits":0,"maximum_bits":0,"authoring_maximum_bits":0,"x":1})",
         "unknown field `x`, expected one of `minimum_bits`, `maximum_bits`, `authoring_maximum_bits`"},
        {R"({"type":"linear_parameter","minimum_bits":0,"maximum_bits":0})", "missing field `authoring_maximum_bits`"},
        {R"({"type":"global","id":1,"x":1})", "unknown field `x`, expected `id`"},
        {R"({"type":"output_effect","minimum_bits":0,"maximum_bits":0,"discrete":0})",
         "invalid type: integer `0`, expected a boolean"},
        {R"({"type":"linear_parameter","minimum_bits":18446744073709551616,"maximum_bits":0,"authoring_maximum_bits":0})",
         "invalid type: floating point `1.8446744073709552e+19`, expected u64"},
        {R"({"type":"linear_parameter","minimum_bits":1.0,"maximum_bits":0,"authoring_maximum_bits":0})",
         "invalid type: floating point `1.0`, expected u64"},
        {R"({"type":"linear_parameter","minimum_bits":-1,"maximum_bits":0,"authoring_maximum_bits":0})",
         "invalid value: integer `-1`, expected u64"},
        {R"({"type":"macro32"})", ""},
        {R"({"type":"macro","type":"macro"})", "duplicate field `type`"},
    };
    for (const Case& c : kCases) {
        const std::string got = law_outcome(c.text);
        EXPECT_NE(got, "read") << c.text;
        if (!c.message.empty()) {
            EXPECT_EQ(got, c.message) << c.text;
        }
    }
    // The largest bit pattern reads exactly.
    EXPECT_EQ(read_ok<NormalizationLaw>(R"({"type":"linear_parameter","minimum_bits":18446744073709551615,)"
                                        R"("maximum_bits":9007199254740993,"authoring_maximum_bits":0})",
                                        read_normalization_law)
                  .maximum_bits,
              9007199254740993u);
}

// Only `macros` is required; a watermark may be absent or null, and both read as no value.
TEST(AllocationHistoryJson, WatermarksNullsAndMacros) {
    // The keys come in another order than the writer's, so the text below also shows that output
    // order doesn't follow input order.
    const auto history = read_ok<AllocationHistory>(R"({"maximum_sample":null,"macros":[0,3],"maximum_macro":9})",
                                                    read_allocation_history);
    EXPECT_EQ(history.maximum_sample, std::nullopt);
    EXPECT_EQ(history.maximum_macro, 9u);
    EXPECT_EQ(history.macros, (std::vector<std::uint32_t>{0, 3}));
    // The empty watermarks are not written alike: node and effect appear as null, while sample,
    // wavetable and spectrum are left out.
    json::Writer writer(json::Layout::Compact);
    write_allocation_history(writer, history);
    EXPECT_EQ(*std::move(writer).finish(),
              R"({"maximum_node":null,"maximum_effect":null,"macros":[0,3],"maximum_macro":9})");

    // Every number is different, so two swapped fields would show in the text.
    const AllocationHistory full{1, 2, {7}, 3, 4, 5, 8};
    json::Writer all(json::Layout::Compact);
    write_allocation_history(all, full);
    const std::string text = *std::move(all).finish();
    EXPECT_EQ(text, R"({"maximum_node":1,"maximum_effect":2,"macros":[7],"maximum_sample":3,)"
                    R"("maximum_wavetable":4,"maximum_spectrum":5,"maximum_macro":8})");
    EXPECT_EQ(read_ok<AllocationHistory>(text, read_allocation_history), full);
    EXPECT_EQ(read_ok<AllocationHistory>(R"({"macros":[]})", read_allocation_history), AllocationHistory{});

    const auto refused = [](std::string_view t) { return outcome(t, read_allocation_history); };
    EXPECT_EQ(refused(R"({"maximum_node":1})"), "missing field `macros`");
    EXPECT_EQ(refused(R"({"macros":[],"macros":[]})"), "duplicate field `macros`");
    // Compares the first 31 characters, which end after the comma and space, so the list of
    // expected names can grow without breaking this line.
    EXPECT_EQ(refused(R"({"macros":[],"maximum_voice":1})").substr(0, 31), "unknown field `maximum_voice`, ");
    // List elements follow the same range rule and wording as plain u32 fields.
    EXPECT_EQ(refused(R"({"macros":[-1]})"), "invalid value: integer `-1`, expected u32");
    EXPECT_EQ(refused(R"({"macros":{}})"), "invalid type: map, expected a sequence");
}

// Equality of the record is stricter than matching of its law, which the end of the test shows.
TEST(RetiredBindingJson, AllFiveFieldsRequiredAndCompared) {
    // The physical value 250.0 and the normalized 0.5 have different bits, so exchanging the two
    // fields would change the text.
    const RetiredBinding binding{
        12, HostTarget::global(3), std::bit_cast<std::uint64_t>(250.0), std::bit_cast<std::uint64_t>(0.5),
        NormalizationLaw::parameter(NormalizationKind::LinearParameter, 0.0, 172800.0, 192000.0)};
    json::Writer writer(json::Layout::Compact);
    // Writing can be refused because the record contains a target.
    ASSERT_TRUE(write_retired_binding(writer, binding));
    const std::string text = *std::move(writer).finish();
    EXPECT_EQ(text,
              R"({"slot":12,"target":{"type":"global","id":3},"last_active_physical_bits":4643000109586448384,)"
              R"("last_active_normalized_bits":4602678819172646912,"normalization":{"type":"linear_parameter",)"
              R"("minimum_bits":0,"maximum_bits":4685177375627935744,"authoring_maximum_bits":4685837082604601344}})");
    EXPECT_EQ(read_ok<RetiredBinding>(text, read_retired_binding), binding);

    const auto refused = [](std::string_view t) { return outcome(t, read_retired_binding); };
    // Both `target` and `normalization` are absent here, and the message names `target`.
    EXPECT_EQ(refused(R"({"slot":1,"last_active_physical_bits":0,"last_active_normalized_bits":0})"),
              "missing field `target`");
    EXPECT_EQ(refused(R"({"slot":1,"target":{"type":"macro","id":0},"last_active_physical_bits":0,)"
                      R"("last_active_normalized_bits":0,"normalization":{"type":"macro"},"note":1})")
                  .substr(0, 22),
              "unknown field `note`, ");
    // The other fields are missing too, but the range error on `slot` is raised first. 65536 is
    // one past the u16 range.
    EXPECT_EQ(refused(R"({"slot":65536})"), "invalid value: integer `65536`, expected u16");

    // Laws that differ only in the authoring maximum match, yet the records differ.
    RetiredBinding other = binding;
    // 200000.0 replaces 192000.0. matches() ignores this field while operator== on the record
    // compares it, so the two must not be used in place of each other.
    other.normalization.authoring_maximum_bits = std::bit_cast<std::uint64_t>(200000.0);
    EXPECT_TRUE(other.normalization.matches(binding.normalization));
    EXPECT_NE(other, binding);
    // Starts again from the original, so the next inequality rests on one changed bit alone.
    other = binding;
    // Flips the lowest bit of 0.5, the smallest change possible; the comparison is exact and has
    // no tolerance.
    other.last_active_normalized_bits ^= 1;
    EXPECT_NE(other, binding);
}

}  // namespace
}  // namespace orrin::synth_host
