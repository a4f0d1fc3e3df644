// The tempo form's texts to a tempo map and back.
#include "orrin/vale/state/tempo_form.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orrin::vale::app {
namespace {

// Folds both outcomes into one string, so a table row can hold either a refusal text or "(parsed)"
// and be checked with a single comparison.
std::string refusal(const TempoRow& row) {
    auto parsed = parse_tempo_row(row);
    return parsed ? "(parsed)" : parsed.error();
}

// Switches the form on, because a form that is off builds nothing and would hide the checks under
// test.
TempoForm form_of(std::vector<TempoRow> rows, std::string interval = "64") {
    TempoForm form;
    form.enabled = true;
    form.rows = std::move(rows);
    form.interval = std::move(interval);
    return form;
}

// Keeps three outcomes apart: a refusal gives its text, a success holding a map gives "(map)", and
// a success holding none gives "(none)".
std::string build_refusal(const TempoForm& form) {
    auto built = build_tempo_map(form);
    if (!built) return built.error();
    return *built ? "(map)" : "(none)";
}

TEST(TempoForm, RowsParseTrimmedDecimalsAndRefuseAnythingElse) {
    // The spaces around 4 are trimmed, and curve index 1 comes back as Linear.
    const auto point = parse_tempo_row({" 4 ", "120", 1});
    ASSERT_TRUE(point);
    EXPECT_EQ(point->beat, 4.0);
    EXPECT_EQ(point->bpm, 120.0);
    EXPECT_EQ(point->curve, synth::TempoCurve::Linear);
    const std::string position(kTempoPositionText);
    const std::string bpm(kTempoBpmText);
    struct Case {
        TempoRow row;
        std::string expected;
    };
    // Position and tempo have separate refusal texts, and inner spaces or trailing letters are
    // refused. 1e400 and the 100000 sevens look like numbers but exceed a double's range, so they
    // are refused too. A negative position, inf and nan pass at this stage.
    const std::vector<Case> cases{
        {{"four", "120", 0}, position},
        {{"", "120", 0}, position},
        {{"+4", "120", 0}, position},
        {{"4x", "120", 0}, position},
        {{"1e400", "120", 0}, position},
        {{"0", "fast", 0}, bpm},
        {{"0", " ", 0}, bpm},
        {{"0", "1 20", 0}, bpm},
        {{"-1.5", "\t90\n", 0}, "(parsed)"},
        {{"inf", "nan", 0}, "(parsed)"},
        {{std::string(100000, '7'), "1", 0}, position},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row.beat + " / " + c.row.tempo);
        EXPECT_EQ(refusal(c.row), c.expected);
    }
}

TEST(TempoForm, TheMapTakesAnIntervalAndTheTempoMapsOwnChecks) {
    const std::string step(kTempoStepText);
    struct Case {
        std::vector<TempoRow> rows;
        std::string interval;
        std::string expected;
    };
    // The interval takes one leading plus and outer spaces. 4294967295 is the largest 32-bit
    // unsigned value, so 4294967296 is refused. "0" parses as a number and is then refused by the
    // tempo map, hence the different text in the last row.
    const std::vector<Case> cases{
        {{{"0", "120", 0}}, "+64", "(map)"},
        {{{"0", "120", 0}}, " 64 ", "(map)"},
        {{{"0", "120", 0}}, "4294967295", "(map)"},
        {{{"0", "120", 0}}, "-64", step},
        {{{"0", "120", 0}}, "", step},
        {{{"0", "120", 0}}, "+", step},
        {{{"0", "120", 0}}, "+-1", step},
        {{{"0", "120", 0}}, "++1", step},
        {{{"0", "120", 0}}, "4294967296", step},
        {{{"0", "120", 0}}, "6 4", step},
        // Rows first: a bad row wins over a bad interval.
        {{{"0", "120", 0}, {"x", "120", 0}}, "-1", std::string(kTempoPositionText)},
        {{{"0", "120", 0}}, "0", "tempo sampling quantum must be one or more host frames"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.interval);
        EXPECT_EQ(build_refusal(form_of(c.rows, c.interval)), c.expected);
    }
    // Values the parse takes but the tempo map refuses, with its own text.
    for (const char* tempo : {"inf", "nan", "0", "-120"}) {
        SCOPED_TRACE(tempo);
        // The text must be neither the success marker nor the row parser's own refusal, which
        // leaves the map's check as its source.
        const std::string text = build_refusal(form_of({{"0", tempo, 0}}));
        EXPECT_NE(text, "(map)");
        EXPECT_NE(text, std::string(kTempoBpmText));
        EXPECT_FALSE(text.empty());
    }
    // With the switch off nothing is built, whatever the rows hold.
    TempoForm off = form_of({{"four", "fast", 0}}, "-1");
    off.enabled = false;
    EXPECT_EQ(build_refusal(off), "(none)");
}

TEST(TempoForm, PointsWriteTheShortestTextAndADocumentFillsTheForm) {
    // Curves are written as indices: Exponential gives 2 and Step gives 0. Whole numbers lose
    // their decimal point.
    EXPECT_EQ(format_tempo_row({4.0, 120.0, synth::TempoCurve::Exponential}), (TempoRow{"4", "120", 2}));
    EXPECT_EQ(format_tempo_row({0.1, 97.25, synth::TempoCurve::Step}), (TempoRow{"0.1", "97.25", 0}));
    // The comparison is exact, so the text must carry enough digits to restore the same double.
    // 1.0 / 3.0 would fail with a fixed, small number of decimals.
    for (const double value : {0.1, 1.0 / 3.0, 123456.789, 1e-7}) {
        const auto back = parse_tempo_row(format_tempo_row({value, value, synth::TempoCurve::Step}));
        ASSERT_TRUE(back);
        EXPECT_EQ(back->beat, value);
    }

    // Without a document the form starts off, with one row at position 0 and interval 64.
    const TempoForm fresh = tempo_form_from_document(std::nullopt);
    EXPECT_EQ(fresh.rows, (std::vector<TempoRow>{{"0", "120", 0}}));
    EXPECT_FALSE(fresh.enabled);
    EXPECT_EQ(fresh.interval, "64");
    synth::TempoAutomation document;
    document.points = {{0.0, 90.0, synth::TempoCurve::Linear}, {8.5, 140.0, synth::TempoCurve::Step}};
    document.sampling.quantum_frames = 32;
    TempoForm form = tempo_form_from_document(document);
    EXPECT_TRUE(form.enabled);
    EXPECT_EQ(form.rows, (std::vector<TempoRow>{{"0", "90", 1}, {"8.5", "140", 0}}));
    EXPECT_EQ(form.interval, "32");
    // The form reads back as the document.
    const auto map = build_tempo_map(form);
    // Two checks are needed before the double dereference: the build succeeded, and it holds a
    // map.
    ASSERT_TRUE(map && *map);
    EXPECT_EQ(**map, document);
}

}  // namespace
}  // namespace orrin::vale::app
