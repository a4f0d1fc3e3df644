/*
 * Checks how the selector enums are read from and written to JSON. Reading goes through read_text,
 * which folds success and both kinds of failure into one string, so a test can compare exact
 * messages with their line and column. Writing goes through write_member on a compact
 * json::Writer, where the point of interest is which members are left out. The expected names and
 * texts are the stored form, so changing one of them changes what existing documents mean.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "orrin/json/json.hpp"
#include "orrin/synth/modular/patch/selectors_json.hpp"

namespace orrin::synth {
namespace {

// Reads `text` as the value of one selector member and returns the value, or
// the reader's message.
template <class E>
std::string read_text(std::string_view text, E& out) {
    // A syntax error from the parser and a refusal from read_selector come back the same way, as
    // text. The target is only handed over once parsing has succeeded.
    auto doc = json::Document::parse(text);
    if (!doc) return doc.error().message();
    auto ok = read_selector(doc->root(), out);
    return ok ? "ok" : ok.error().message();
}

// The position of a name in the list is taken as the enumerator's numeric value, so the list must
// be complete up to its last entry and in declaration order, starting at zero.
template <class E>
void expect_names(std::initializer_list<std::string_view> names) {
    std::size_t i = 0;
    for (std::string_view n : names) {
        const E value = static_cast<E>(i++);
        EXPECT_EQ(name(value), n);
        // Starts from the mirrored position, because i has already been advanced: with two names,
        // value 0 starts at 1 and value 1 starts at 0. A read that reported success without
        // storing anything would then be noticed.
        E back = static_cast<E>(names.size() - 1 - (i - 1));
        EXPECT_EQ(read_text("\"" + std::string(n) + "\"", back), "ok") << n;
        EXPECT_EQ(back, value) << n;
        E from_object{};
        // The second accepted form is an object with the name as its key and null as its payload.
        EXPECT_EQ(read_text("{\"" + std::string(n) + "\": null}", from_object), "ok") << n;
        EXPECT_EQ(from_object, value) << n;
    }
}

TEST(Selectors, NamesInOrderReadBackInBothForms) {
    expect_names<ControlPrecision>({"legacy_f32", "precise"});
    expect_names<PrecisionLaw>({"legacy_f32", "binary64"});
    expect_names<ParameterPrecision>({"legacy_f32", "binary64"});
    expect_names<AccuracyLaw>({"legacy_f32", "accurate"});
    expect_names<Numerics>({"original", "binary64"});
    expect_names<FilterNumerics>({"original", "binary64"});
    expect_names<FmNumerics>({"original", "binary64"});
    expect_names<PhaseSourceLaw>({"legacy_point", "reconstructed20", "moment20"});
    expect_names<SyncFilter>({"triangle", "cubic"});
    expect_names<RenderQuality>({"x1", "x2", "x4"});
    expect_names<SampleEdge>({"clamp", "periodic"});
    expect_names<SampleReduction>({"ordered_f64", "balanced_f64"});
    // A value-initialised selector is the enumerator numbered zero, so the first name in each list
    // above is also what E{} yields.
    EXPECT_TRUE(is_default(PrecisionLaw{}));
    EXPECT_EQ(RenderQuality{}, RenderQuality::X1);
}

TEST(Selectors, RefusalsKeepTheValue) {
    // These start away from the zero enumerator, so a refused read that reset its target would
    // show in the checks at the end.
    PrecisionLaw law = PrecisionLaw::Binary64;
    PhaseSourceLaw source = PhaseSourceLaw::Moment20;
    FmNumerics fm = FmNumerics::Binary64;
    // The reads run in order while this array is being initialised, so all of them are over before
    // the first comparison. The columns point at the end of the offending token: "Binary64" with
    // its quotes is 10 characters long, hence column 10, and behind an opening brace "binary" ends
    // at column 9.
    const struct {
        std::string message;
        const char* expected;
    } cases[] = {
        {read_text("\"Binary64\"", law),
         "unknown variant `Binary64`, expected `legacy_f32` or `binary64` at line 1 column 10"},
        {read_text("\"moment\"", source),
         "unknown variant `moment`, expected one of `legacy_point`, `reconstructed20`, `moment20` at line 1 column 8"},
        {read_text("{\"binary\": null}", fm),
         "unknown variant `binary`, expected `original` or `binary64` at line 1 column 9"},
        {read_text("{\"binary64\": 1}", fm), "invalid type: integer `1`, expected unit at line 1 column 14"},
        {read_text("{\"binary64\": {}}", fm), "invalid type: map, expected unit at line 1 column 15"},
        {read_text("1", fm), "expected value at line 1 column 1"},
        {read_text("null", fm), "expected value at line 1 column 1"},
        {read_text("[\"binary64\"]", fm), "expected value at line 1 column 1"},
        {read_text("true", fm), "expected value at line 1 column 1"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.message, c.expected);
    EXPECT_EQ(law, PrecisionLaw::Binary64);
    EXPECT_EQ(source, PhaseSourceLaw::Moment20);
    EXPECT_EQ(fm, FmNumerics::Binary64);
}

TEST(Selectors, SyncFilterNullIsAbsent) {
    // Starts filled, so that null has to clear the optional and not merely leave it alone.
    std::optional<SyncFilter> filter = SyncFilter::Cubic;
    EXPECT_EQ(read_text("null", filter), "ok");
    EXPECT_FALSE(filter.has_value());
    EXPECT_EQ(read_text("\"cubic\"", filter), "ok");
    EXPECT_EQ(filter, SyncFilter::Cubic);
    SyncFilter plain = SyncFilter::Triangle;
    // Accepting null belongs to the optional alone; the bare enum refuses it like any other
    // selector.
    EXPECT_EQ(read_text("null", plain), "expected value at line 1 column 1");
}

TEST(Selectors, DefaultsStayOutExceptQualityAndEdge) {
    json::Writer w(json::Layout::Compact);
    w.begin_object();
    write_member(w, "control_precision", ControlPrecision::LegacyF32);
    write_member(w, "signal_precision", PrecisionLaw::LegacyF32);
    write_member(w, "parameter_precision", ParameterPrecision::LegacyF32);
    write_member(w, "voice_envelope_law", AccuracyLaw::LegacyF32);
    write_member(w, "oscillator_precision", Numerics::Original);
    write_member(w, "filter_numerics", FilterNumerics::Original);
    write_member(w, "fm_numerics", FmNumerics::Original);
    write_member(w, "phase_source_law", PhaseSourceLaw::LegacyPoint);
    // An empty optional leaves no trace, not even a null.
    write_member(w, "sync_filter", std::optional<SyncFilter>{});
    write_member(w, "reduction", SampleReduction::OrderedF64);
    write_member(w, "quality", RenderQuality::X1);
    write_member(w, "edge", SampleEdge::Clamp);
    w.end_object();
    // Quality and edge appear although both hold their zero enumerator; a reader of the output can
    // rely on finding them. finish consumes the writer, hence the std::move.
    EXPECT_EQ(std::move(w).finish().value(), R"({"quality":"x1","edge":"clamp"})");

    json::Writer set(json::Layout::Compact);
    set.begin_object();
    write_member(set, "control_precision", ControlPrecision::Precise);
    write_member(set, "target_precision", PrecisionLaw::Binary64);
    write_member(set, "parameter_precision", ParameterPrecision::Binary64);
    write_member(set, "envelope_law", AccuracyLaw::Accurate);
    write_member(set, "function_numerics", Numerics::Binary64);
    write_member(set, "filter_numerics", FilterNumerics::Binary64);
    write_member(set, "fm_numerics", FmNumerics::Binary64);
    write_member(set, "phase_source_law", PhaseSourceLaw::Reconstructed20);
    // Triangle is the zero enumerator but is still written, because for this member presence
    // decides and not the value.
    write_member(set, "sync_filter", std::optional<SyncFilter>(SyncFilter::Triangle));
    write_member(set, "reduction", SampleReduction::BalancedF64);
    write_member(set, "quality", RenderQuality::X4);
    write_member(set, "edge", SampleEdge::Periodic);
    set.end_object();
    // Members come out in the order of the calls, so the calls above and this text must be changed
    // together.
    EXPECT_EQ(std::move(set).finish().value(),
              R"({"control_precision":"precise","target_precision":"binary64","parameter_precision":"binary64",)"
              R"("envelope_law":"accurate","function_numerics":"binary64","filter_numerics":"binary64",)"
              R"("fm_numerics":"binary64","phase_source_law":"reconstructed20","sync_filter":"triangle",)"
              R"("reduction":"balanced_f64","quality":"x4","edge":"periodic"})");
}

}  // namespace
}  // namespace orrin::synth
