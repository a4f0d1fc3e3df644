/*
 * Checks VariationForm, which holds what the user types as text and turns it into a
 * sound_design::VariationRequest. The usual path runs from sync_controls, which builds rows out of
 * modules, through direct edits of the form's public fields, to parse_request, which yields a
 * request or an error text; restore_request fills the form from a request instead. Rows come in
 * module order, then parameter order, so the tests address them by index. The sample rate is
 * passed in on each call because it sets the default maximum of new rows and goes into the
 * request.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "orrin/vale/state/variation_form.hpp"

namespace orrin::vale::app {
namespace {

using synth::ParameterCode;
using synth::ParameterId;

// Two parameters per module fix the row layout: for the module at index m, row 2m is Cutoff and
// row 2m + 1 is Level. Cutoff's catalog maximum of 20000 is high enough for the rate cap to lower
// it.
VariationModule filter(std::uint32_t id) {
    return {{id, synth::NodeKindCode::Filter, {}},
            "Filter",
            {{ParameterId(ParameterCode::Cutoff), "cutoff", "Cutoff", 20.0f, 20000.0f, true},
             {ParameterId(ParameterCode::Level), "level", "Level", 0.0f, 1.0f, false}}};
}

// Folds success into a text as well, so a form that parses unexpectedly fails the comparison with
// "(parsed)" and error() is read only when there is one.
std::string parse_error(const VariationForm& form) {
    auto parsed = form.parse_request(48000);
    return parsed ? std::string("(parsed)") : parsed.error();
}

TEST(VariationForm, TheThreeTextsParseOrGiveTheirMessages) {
    constexpr std::string_view kSeed = "Seed must be an unsigned 64-bit integer";
    constexpr std::string_view kCount = "Candidate count must be within 1..8";
    constexpr std::string_view kAmount = "Amount must be a number within 0..1";
    // The texts are held to being numbers, not to the ranges the messages name: amount "2" and
    // counts "0" and "9" parse, while "256" and "-1" do not. For the seed, 18446744073709551615 is
    // the largest 64-bit value and the number one above it must fail instead of wrapping to 0.
    const struct {
        const char* seed;
        const char* amount;
        const char* count;
        std::string_view error;  // empty: parses
    } cases[] = {
        {"+7", "0.5", "4", ""},     {" 18446744073709551615 ", "2", "0", ""},
        {"1", "1e-1", "9", ""},     {"-7", "0.5", "4", kSeed},
        {"+", "0.5", "4", kSeed},   {"", "0.5", "4", kSeed},
        {"++7", "0.5", "4", kSeed}, {"18446744073709551616", "0.5", "4", kSeed},
        {"1", "x", "4", kAmount},   {"1", "", "4", kAmount},
        {"1", "inf", "4", kAmount}, {"1", "0.5", "256", kCount},
        {"1", "0.5", "-1", kCount}, {"-1", "x", "256", kSeed},  // the seed is checked first
    };
    for (const auto& c : cases) {
        // Names the failing case, since all of them share the same assertion lines.
        SCOPED_TRACE(std::string(c.seed) + "|" + c.amount + "|" + c.count);
        VariationForm form;
        form.seed = c.seed;
        form.amount = c.amount;
        form.candidates = c.count;
        auto parsed = form.parse_request(44100);
        if (c.error.empty()) {
            // The streamed message is evaluated only on failure, which is when an error exists to
            // be read.
            ASSERT_TRUE(parsed) << parsed.error();
        } else {
            ASSERT_FALSE(parsed);
            EXPECT_EQ(parsed.error(), c.error);
        }
    }
    VariationForm form;
    form.seed = "+7";
    form.amount = "2";
    auto request = form.parse_request(44100);
    ASSERT_TRUE(request);
    EXPECT_EQ(request->seed, 7u);
    EXPECT_EQ(request->amount, 2.0f);
    // The candidates text was not touched, so this 4 comes from the form's default.
    EXPECT_EQ(request->candidates, 4);
    EXPECT_EQ(request->sample_rate, 44100u);
    EXPECT_EQ(request->version, 1u);
    EXPECT_TRUE(request->targets.empty());
}

TEST(VariationForm, VariedRowsNeedTwoNumbersMinimumFirst) {
    const VariationModule modules[] = {filter(3)};
    VariationForm form;
    form.sync_controls(modules, 48000);
    ASSERT_EQ(form.rows.size(), 2u);
    EXPECT_EQ(form.rows[0].label, "#3 \u00b7 Filter \u00b7 Cutoff");
    form.rows[0].vary = true;
    // Both bounds are bad here, yet only the minimum is reported; the maximum's message appears
    // once the minimum parses.
    form.rows[0].minimum = "";
    form.rows[0].maximum = "bad";
    EXPECT_EQ(parse_error(form), "#3 \u00b7 Filter \u00b7 Cutoff: minimum must be a physical number");
    form.rows[0].minimum = " 100 ";
    EXPECT_EQ(parse_error(form), "#3 \u00b7 Filter \u00b7 Cutoff: maximum must be a physical number");
    form.rows[0].maximum = "5000";
    form.rows[1].minimum = "junk";  // not varied: never read
    auto request = form.parse_request(48000);
    ASSERT_TRUE(request) << request.error();
    ASSERT_EQ(request->targets.size(), 1u);
    EXPECT_EQ(request->targets[0].key, (synth::ParameterKey{{3}, ParameterId(ParameterCode::Cutoff)}));
    EXPECT_EQ(request->targets[0].minimum, 100.0f);
    EXPECT_EQ(request->targets[0].maximum, 5000.0f);
}

TEST(VariationForm, RowsFollowTheModulesAndKeepWhatWasTyped) {
    const VariationModule both[] = {filter(1), filter(2)};
    VariationForm form;
    form.sync_controls(both, 32000);
    ASSERT_EQ(form.rows.size(), 4u);
    EXPECT_EQ(form.rows[0].maximum, "14400");  // 0.45 × 32000 under the catalog's 20000
    EXPECT_EQ(form.rows[0].minimum, "20");
    EXPECT_EQ(form.rows[1].maximum, "1");
    // The search text is the lower-cased label, a space and the parameter's short name, which is
    // why the word appears twice.
    EXPECT_EQ(form.rows[0].search, "#1 \u00b7 filter \u00b7 cutoff cutoff");
    // Rows 2 and 3 belong to module 2, so dropping module 1 later has to move these edits to rows
    // 0 and 1.
    form.rows[2].vary = true;
    form.rows[2].minimum = "50";
    form.rows[3].maximum = "0.25";

    // The same modules change nothing, even at another rate.
    form.sync_controls(both, 48000);
    // A rebuilt row would read "20000", because 0.45 × 48000 = 21600 lies above the catalog's
    // 20000.
    EXPECT_EQ(form.rows[0].maximum, "14400");

    const VariationModule second[] = {filter(2)};
    form.sync_controls(second, 48000);
    ASSERT_EQ(form.rows.size(), 2u);
    EXPECT_TRUE(form.rows[0].vary);
    EXPECT_EQ(form.rows[0].minimum, "50");
    EXPECT_EQ(form.rows[1].maximum, "0.25");

    // A new row at 48000 Hz keeps the catalog maximum.
    const VariationModule again[] = {filter(2), filter(5)};
    form.sync_controls(again, 48000);
    ASSERT_EQ(form.rows.size(), 4u);
    EXPECT_EQ(form.rows[2].maximum, "20000");
    EXPECT_TRUE(form.rows[0].vary);

    // A changed configuration rebuilds; a missing maximum takes the cap.
    VariationModule changed = filter(2);
    // The configuration is part of a module's key but not of a row's ParameterKey, so the stored
    // keys are replaced while the row is still matched.
    changed.key.configuration = {1};
    changed.parameters[0].maximum.reset();
    const VariationModule reconfigured[] = {changed};
    form.sync_controls(reconfigured, 8000);
    ASSERT_EQ(form.keys.size(), 1u);
    EXPECT_EQ(form.keys[0].configuration, std::vector<std::int64_t>{1});
    EXPECT_TRUE(form.rows[0].vary);  // the key stayed, so the row did
}

// A fresh form is needed, because a row that already exists keeps its old text.
TEST(VariationForm, ANewRowWithoutMaximumTakesTheRateCap) {
    VariationModule m = filter(9);
    m.parameters[0].maximum.reset();
    const VariationModule modules[] = {m};
    VariationForm form;
    form.sync_controls(modules, 8000);
    // 0.45 × 8000 is only 3600, so the lower limit of 8000 applies.
    EXPECT_EQ(form.rows[0].maximum, "8000");  // the cap's floor
    // 0.45 × 1000000 = 450000 is cut to the upper limit.
    EXPECT_EQ(variation_rate_cap(1'000'000), 384000.0f);
}

TEST(VariationForm, RestoreAndSnapshotsRoundTrip) {
    const VariationModule modules[] = {filter(1)};
    sound_design::VariationRequest request;
    // The largest 64-bit value would lose digits if the form passed it through a float or a signed
    // type.
    request.seed = 18446744073709551615u;
    request.amount = 0.1f;
    request.candidates = 3;
    // Only Level is a target, so restoring must leave the Cutoff row present but not varied.
    request.targets = {{{{1}, ParameterId(ParameterCode::Level)}, 0.125f, 0.75f}};
    VariationForm form;
    form.restore_request(modules, request, 48000);
    EXPECT_TRUE(form.open);
    EXPECT_EQ(form.seed, "18446744073709551615");
    EXPECT_EQ(form.amount, "0.1");
    EXPECT_EQ(form.candidates, "3");
    EXPECT_FALSE(form.rows[0].vary);
    EXPECT_TRUE(form.rows[1].vary);
    EXPECT_EQ(form.rows[1].minimum, "0.125");
    EXPECT_EQ(form.rows[1].maximum, "0.75");
    auto parsed = form.parse_request(48000);
    ASSERT_TRUE(parsed);
    EXPECT_TRUE(sound_design::same_request(*parsed, request)) << "the restored form parses back to the request";

    const VariationFormSnapshot taken = form.snapshot(48000);
    EXPECT_TRUE(VariationForm::snapshot_equals(taken, form.snapshot(48000)));
    // The rate is part of the comparison: unchanged texts still differ when the snapshot is taken
    // for another rate.
    EXPECT_FALSE(VariationForm::snapshot_equals(taken, form.snapshot(44100)));
    form.rows[1].maximum = "0.8";
    EXPECT_FALSE(VariationForm::snapshot_equals(taken, form.snapshot(48000)));
}

TEST(VariationForm, FilterAndCandidateSelection) {
    const VariationModule modules[] = {filter(1)};
    VariationForm form;
    form.sync_controls(modules, 48000);
    // Terms are split at runs of spaces, ignore case and must all occur in the row's search text.
    // "cut" is found inside "cutoff", while the Level row has "filter" but no "cut".
    const auto terms = variation_filter_terms("  FILTER   CUT ");
    EXPECT_TRUE(variation_row_listed(form.rows[0], terms));
    EXPECT_FALSE(variation_row_listed(form.rows[1], terms));
    EXPECT_TRUE(variation_row_listed(form.rows[1], variation_filter_terms("")));
    // An index past the end becomes the last one, 5 of 3 giving 2, and an empty batch gives 0
    // instead of wrapping below zero.
    EXPECT_EQ(variation_selected_candidate(5, 3), 2u);
    EXPECT_EQ(variation_selected_candidate(1, 3), 1u);
    EXPECT_EQ(variation_selected_candidate(5, 0), 0u);
}

}  // namespace
}  // namespace orrin::vale::app
