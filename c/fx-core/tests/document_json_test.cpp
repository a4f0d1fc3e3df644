/*
 * Checks the JSON reader and writer of effect documents against each other and against fixed
 * texts. The reader takes several spellings of a document, while the writer gives a single
 * canonical one, so most tests read a text, write it back and compare bytes. Rejected texts are
 * compared by full message, including line and column. The last test goes the other way, from
 * random valid documents to text and back.
 */
#include "orrin/fx/graph/document_json.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>

#include "graph_fixtures.hpp"
#include "orrin/fx/graph/compile.hpp"
#include "orrin/fx/graph/descriptor.hpp"

namespace orrin::fx {
namespace {

using namespace testing;

// Reading then writing: the canonical text, or the error's text.
std::string round_trip(std::string_view text) {
    const auto doc = effect_document_from_json(text);
    if (!doc) return doc.error().message();
    const auto written = effect_document_to_json(*doc);
    // The prefix tells a failed write from a failed read, whose message is returned bare.
    if (!written) return "write: " + written.error().message();
    return *written;
}

std::string echo_text() { return std::string(kEchoText); }

// The echo example with one piece of text replaced.
std::string echo_with(std::string_view from, std::string_view to) {
    // Works on a copy and replaces only the first match, so `from` must be long enough to pick out
    // the intended place. A pattern that is absent fails the test, and `replace` then throws
    // `std::out_of_range`.
    std::string text = echo_text();
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return text.replace(at, from.size(), to);
}

TEST(EffectDocumentJson, TextsToCanonicalBytesOrExactErrors) {
    const std::string echo = echo_text();
    // Columns in the expected errors rest on these exact lengths. With 239 bytes, a second
    // document starts at column 240, and the x after an added space is at 241.
    ASSERT_EQ(echo.size(), 239u);
    ASSERT_EQ(kPassThroughText.size(), 93u);
    // Keys stand in another order at each level, and 350 and 1 replace 350.0 and 1.0. The writer
    // must restore both the order and the decimal point.
    const std::string reordered =
        R"({"output":1,"nodes":[{"inputs":[],"parameters":{},"kind":"input","id":0},)"
        R"({"kind":{"echo":{"maximum_delay_ms":350}},"inputs":[{"gain":1,"source":0}],"id":1,)"
        R"("parameters":{"mix":0.25,"feedback":0.35,"delay_ms":250}}],"schema_version":1})";
    // Uses the four JSON whitespace characters before, inside and after the document.
    const std::string spaced = " \r\n\t" + echo_with(R"("nodes":[)", "\"nodes\" :\n [ ") + "\n \t";
    // Objects may also be given as arrays by position: version, nodes, output for the document;
    // id, kind, parameters, inputs for a node; source, gain for a connection. Parameters remain a
    // map. The first node stops after its kind, as the last two elements may be absent.
    const std::string arrays = R"([1,[[0,"input"],[1,{"echo":[350]},{"delay_ms":250,"feedback":0.35,"mix":0.25},)"
                               R"([[0,1]]]],1])";
    struct Case {
        // Printed when the case fails, since the texts alone are hard to tell apart.
        const char* what;
        std::string text;
        // Canonical text for an accepted input, otherwise the error message; `round_trip` returns
        // both as plain strings.
        std::string expected;
    };
    // A column is the number of bytes read on the current line, so empty input reports column 0
    // and a text cut at 120 bytes reports 120. In the line-counting case the third line has two
    // spaces, `"id":0,` and a space, 10 bytes in all; the 8 bytes of `"colour"` end at column 18.
    // Errors found by validation, such as a duplicate identity, carry no position because parsing
    // is already over.
    const Case cases[] = {
        {"pass-through", std::string(kPassThroughText), std::string(kPassThroughText)},
        {"echo example", echo, echo},
        {"keys reordered, integers for numbers", reordered, echo},
        {"whitespace", spaced, echo},
        {"unit-object kind", echo_with(R"("kind":"input")", R"("kind":{"input":null})"), echo},
        {"absent parameters and inputs",
         echo_with(R"("kind":"input","parameters":{},"inputs":[])", R"("kind":"input")"), echo},
        {"array forms", arrays, echo},
        {"echo field as array", echo_with(R"({"maximum_delay_ms":350.0})", "[350]"), echo},
        {"repeated parameter keeps the later value", echo_with(R"("mix":0.25)", R"("mix":0.2,"mix":0.25)"), echo},
        {"escaped names", echo_with(R"("kind":"input")", R"("kin\u0064":"\u0069nput")"), echo},
        {"kind with a field as a string", echo_with(R"({"echo":{"maximum_delay_ms":350.0}})", R"("echo")"),
         "invalid effect graph: kind `echo` needs its field `maximum_delay_ms` at line 1 column 97"},
        {"echo without its field", echo_with(R"({"maximum_delay_ms":350.0})", "{}"),
         "invalid effect graph: missing field `maximum_delay_ms` at line 1 column 106"},
        {"fractional stages",
         R"({"schema_version":2,"nodes":[[0,"input"],[1,{"phaser":{"stages":4.0}},{},[[0,1]]]],"output":1})",
         "invalid effect graph: invalid type: floating point `4.0`, expected an unsigned 32-bit integer at line 1 "
         "column 65"},
        {"parameters null", echo_with(R"("parameters":{},)", R"("parameters":null,)"),
         "invalid effect graph: invalid type: unit value, expected a map at line 1 column 66"},
        {"unknown node key", echo_with(R"("id":0,)", R"("id":0,"colour":1,)"),
         "invalid effect graph: unknown field `colour`, expected one of `id`, `kind`, `parameters`, `inputs` "
         "at line 1 column 45"},
        {"repeated node key", echo_with(R"("id":0,)", R"("id":0,"id":0,)"),
         "invalid effect graph: duplicate field `id` at line 1 column 41"},
        {"negative id", echo_with(R"("id":1)", R"("id":-1)"),
         "invalid effect graph: invalid value: integer `-1`, expected an unsigned 32-bit integer at line 1 column 88"},
        {"id beyond 32 bits", echo_with(R"("id":1)", R"("id":4294967296)"),
         "invalid effect graph: invalid value: integer `4294967296`, expected an unsigned 32-bit integer at line 1 "
         "column 88"},
        {"short connection", echo_with(R"({"source":0,"gain":1.0})", "[0]"),
         "invalid effect graph: invalid length 1, expected 2 elements at line 1 column 204"},
        {"long connection", echo_with(R"({"source":0,"gain":1.0})", "[0,1,2]"),
         "invalid effect graph: invalid length 3, expected 2 elements at line 1 column 207"},
        {"unknown mode",
         R"({"schema_version":1,"nodes":[[0,"input"],[1,{"equalizer":{"mode":"notch"}},{},[[0,1]]]],"output":1})",
         "invalid effect graph: unknown variant `notch`, expected one of `peak`, `low_shelf`, `high_shelf`, `lowpass`, "
         "`highpass` at line 1 column 72"},
        {"null gain", echo_with(R"("gain":1.0)", R"("gain":null)"),
         "invalid effect graph: invalid type: unit value, expected a number at line 1 column 221"},
        {"number beyond binary64", echo_with(R"("gain":1.0)", R"("gain":1e400)"),
         "invalid effect graph: number `1e400` beyond the binary64 range at line 1 column 221"},
        {"byte-order mark", "\xEF\xBB\xBF" + echo, "invalid effect graph: expected value at line 1 column 1"},
        {"empty", "", "invalid effect graph: EOF while parsing a value at line 1 column 0"},
        {"trailing bytes", echo + " x", "invalid effect graph: trailing characters at line 1 column 241"},
        {"second document", echo + echo, "invalid effect graph: trailing characters at line 1 column 240"},
        {"trailing comma", echo_with(R"("mix":0.25})", R"("mix":0.25,})"),
         "invalid effect graph: trailing comma at line 1 column 191"},
        {"cut short", echo.substr(0, 120), "invalid effect graph: EOF while parsing a value at line 1 column 120"},
        {"line counting", echo_with(R"("id":0,)", "\n\n  \"id\":0, \"colour\":1,"),
         "invalid effect graph: unknown field `colour`, expected one of `id`, `kind`, `parameters`, `inputs` "
         "at line 3 column 18"},
        {"validation after parsing", echo_with(R"("id":1)", R"("id":0)"),
         "invalid effect graph: duplicate node identity"},
        {"tiny numbers round to signed zero", echo_with(R"("mix":0.25)", R"("mix":-1e-400)"),
         echo_with(R"("mix":0.25)", R"("mix":-0.0)")},
    };
    // Some pairs of cases differ on purpose. A repeated parameter keeps its later value, but a
    // repeated node key is an error. Integers are accepted for real numbers, but 4.0 is refused as
    // a stage count. 1e400 is refused as too large, while -1e-400 is read as -0.0. 4294967296 is
    // one more than an unsigned 32-bit id can hold.
    for (const Case& c : cases) EXPECT_EQ(round_trip(c.text), c.expected) << c.what;
    // The 216 parameter names: the description's start and end.
    const std::string unknown_parameter = round_trip(echo_with(R"("mix":)", R"("colour":)"));
    EXPECT_TRUE(
        unknown_parameter.starts_with("invalid effect graph: unknown variant `colour`, expected one of `level`, "))
        << unknown_parameter;
    EXPECT_TRUE(unknown_parameter.ends_with("`image_monitor` at line 1 column 187")) << unknown_parameter;
}

TEST(EffectDocumentJson, SizeLimits) {
    // Unlike the parse errors, this message has no "invalid effect graph" prefix and no position.
    const std::string limit_text = "effect graph exceeds its document/node/connection/history limit";
    std::string padded = std::string(kPassThroughText);
    // Trailing spaces keep the JSON valid, so length alone decides. The limit is inclusive and
    // counts whitespace: one more space turns an accepted text into a refused one.
    padded.resize(kMaxEffectDocumentBytes, ' ');
    EXPECT_EQ(round_trip(padded), kPassThroughText);
    padded.push_back(' ');
    EXPECT_EQ(round_trip(padded), limit_text);
}

TEST(EffectDocumentJson, WriterValidatesFirst) {
    EffectDocument doc = echo_example();
    // Gives the second node the identity of the first. The writer must return the validation error
    // and no text.
    doc.nodes[1].id = 0;
    EXPECT_EQ(effect_document_to_json(doc).error().message(), "invalid effect graph: duplicate node identity");
    EXPECT_EQ(effect_document_to_json(EffectDocument::pass_through()).value(), kPassThroughText);
    EXPECT_EQ(effect_document_from_json(kPassThroughText).value(), EffectDocument::pass_through());
    EXPECT_EQ(effect_document_from_json(kEchoText).value(), echo_example());
}

// The text a value is written as, inside a valid document.
std::string written_parameter(EffectKind kind, EffectParameter key, double value) {
    // The value has to be valid for its kind, because writing validates first; otherwise the
    // returned error message appears in the failed comparison.
    const auto text = effect_document_to_json(single(EffectNodeSpec(1, kind).with_parameter(key, value)));
    if (!text) return text.error().message();
    // The quotes and colon keep a short name such as `mix` from matching inside a longer key.
    const std::string name = "\"" + std::string(synth::effect_parameter_name(key)) + "\":";
    const auto at = text->find(name) + name.size();
    // A number ends at the comma before the next parameter or at the brace closing the map.
    return text->substr(at, text->find_first_of(",}", at) - at);
}

TEST(EffectDocumentJson, NumberForms) {
    const EffectKind gain = EffectKind::plain(C::Gain);
    const EffectKind chorus = EffectKind::plain(C::Chorus);
    const EffectKind echo = EffectKind::echo(5000.0f);
    // Small values switch to an exponent: 0.00001 is still written in full, 0.0000001 is not.
    // Whole numbers keep a trailing `.0`.
    EXPECT_EQ(written_parameter(chorus, P::Mix, 0.0000001), "1e-7");
    EXPECT_EQ(written_parameter(chorus, P::Mix, 0.000012), "0.000012");
    EXPECT_EQ(written_parameter(chorus, P::Mix, 0.00001), "0.00001");
    EXPECT_EQ(written_parameter(chorus, P::Mix, 0.35), "0.35");
    EXPECT_EQ(written_parameter(echo, P::DampingHz, 100000.0), "100000.0");
    EXPECT_EQ(written_parameter(gain, P::Pan, -0.5), "-0.5");
    EXPECT_EQ(written_parameter(gain, P::Level, 0.0), "0.0");

    const auto gain_text = [](double g) {
        EffectDocument doc = single(plain_node(1, C::Gain));
        doc.nodes[1].inputs[0].gain = g;
        const std::string text = effect_document_to_json(doc).value();
        // 7 is the length of `"gain":` with its quotes and colon. Gain is the last key of a
        // connection, so the closing brace ends the number.
        const auto at = text.find("\"gain\":") + 7;
        return text.substr(at, text.find('}', at) - at);
    };
    EXPECT_EQ(gain_text(-4.0), "-4.0");
    EXPECT_EQ(gain_text(-0.5), "-0.5");
    // The sign of a negative zero is kept in the text.
    EXPECT_EQ(gain_text(-0.0), "-0.0");

    const auto capacity_text = [](std::string_view read) {
        const std::string text = R"({"schema_version":1,"nodes":[[0,"input"],[1,{"echo":[)" + std::string(read) +
                                 R"(]},{},[[0,1]]]],"output":1})";
        const std::string written = round_trip(text);
        // 19 is the length of `"maximum_delay_ms":` with its quotes and colon.
        const auto at = written.find("\"maximum_delay_ms\":") + 19;
        return written.substr(at, written.find('}', at) - at);
    };
    // The capacity is a float, and 333.3 has no exact float. Written after widening to double it
    // would come out as 333.29998779296875, so the writer must choose digits for the float itself.
    EXPECT_EQ(capacity_text("333.3"), "333.3");
    EXPECT_EQ(capacity_text("5000"), "5000.0");
    EXPECT_EQ(capacity_text("1"), "1.0");
    EXPECT_EQ(effect_document_from_json(R"({"schema_version":1,"nodes":[[0,"input"],[1,{"echo":[333.3]}]],"output":1})")
                  ->nodes[1]
                  .kind.maximum_delay_ms(),
              333.3f);

    // Correct rounding reads beyond-range tiny numbers as signed zeros.
    const auto mix = [](std::string_view text) {
        return effect_document_from_json(echo_with(R"("mix":0.25)", "\"mix\":" + std::string(text)))
            ->nodes[1]
            .parameters.at(P::Mix);
    };
    // 0.0 and -0.0 compare equal, so only `signbit` can tell the two results apart.
    EXPECT_TRUE(mix("1e-400") == 0.0 && !std::signbit(mix("1e-400")));
    EXPECT_TRUE(mix("-1e-400") == 0.0 && std::signbit(mix("-1e-400")));
}

// Random valid documents of every kind, with random in-range values.
EffectDocument random_document(std::mt19937_64& rng) {
    // Starts at 1: code 0 is not drawn, and the first node is made by `input_node` instead.
    std::uniform_int_distribution<int> kinds(1, static_cast<int>(kEffectKindCount) - 1);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    // Gives 0 to n - 1. `n` must not be 0, as n - 1 would wrap to the largest `std::size_t`.
    const auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng); };
    const std::size_t count = 1 + pick(12);
    std::vector<std::uint32_t> ids(count);
    for (std::uint32_t& id : ids) id = static_cast<std::uint32_t>(rng());
    // `unique` drops only neighbouring duplicates, so the ids are sorted first. The shuffle then
    // removes any link between an id's size and its node's place. Fewer than `count` ids may
    // remain, which is why later code uses `ids.size()`.
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    std::shuffle(ids.begin(), ids.end(), rng);

    EffectDocument doc;
    doc.nodes.clear();
    std::uint32_t version = 1;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (i == 0) {
            doc.nodes.push_back(input_node(ids[0]));
            continue;
        }
        const auto code = static_cast<EffectKindCode>(kinds(rng));
        EffectKind kind;
        // The record says which extra field a kind carries, so each kind goes through the factory
        // that sets that field. The ranges given to `pick` must match the number of modes: five
        // for the equalizer, four each for the soft clipper and the expander.
        switch (effect_kind_record(code).field) {
            case KindField::None: kind = EffectKind::plain(code); break;
            case KindField::EqualizerMode: kind = EffectKind::equalizer(static_cast<EqualizerMode>(pick(5))); break;
            case KindField::MaximumDelayMs:
                kind = EffectKind::echo(static_cast<float>(1.0 + unit(rng) * 4999.0));
                break;
            case KindField::SoftClipperMode:
                kind = EffectKind::soft_clipper(static_cast<SoftClipperMode>(pick(4)));
                break;
            // 2 to 12 stages.
            case KindField::Stages: kind = EffectKind::phaser(static_cast<std::uint32_t>(2 + pick(11))); break;
            case KindField::ExpanderLookahead:
                kind = EffectKind::expander(static_cast<ExpanderLookahead>(pick(4)));
                break;
        }
        EffectNodeSpec node(ids[i], kind);
        for (const EffectParameterDescriptor& d : effect_parameter_descriptors(kind)) {
            // About a third of the parameters stay unset, so documents with absent parameters are
            // covered too.
            if (pick(3) == 0) continue;
            double value = d.minimum + unit(rng) * (d.maximum - d.minimum);
            // One value in eight sits exactly on a bound, which a uniform draw would hardly ever
            // hit.
            if (pick(8) == 0) value = pick(2) == 0 ? d.minimum : d.maximum;
            // Rounding comes last, so that integer parameters hold whole numbers whichever way the
            // value was drawn.
            if (d.integer) value = std::round(value);
            node = std::move(node).with_parameter(d.parameter, value);
        }
        const std::size_t inputs = pick(4);
        for (std::size_t k = 0; k < inputs; ++k) {
            // One gain in six is scaled down by up to 2^39 to reach very small numbers; the others
            // lie between -4 and 4.
            const double gain = pick(6) == 0 ? std::ldexp(unit(rng), -int(pick(40))) : unit(rng) * 8.0 - 4.0;
            // Sources are taken from earlier ids only, so no cycle can form. `i` is at least 1
            // here because the first pass ends with `continue`. The same source may be drawn
            // twice.
            node = std::move(node).with_input(ids[pick(i)], gain);
        }
        // Tracks the highest version that a node needs; the document may not declare a lower one.
        version = std::max(version, effect_node_required_version(node));
        doc.nodes.push_back(std::move(node));
    }
    std::uniform_int_distribution<std::uint32_t> later(version, 18);
    // Draws from the needed version up to 18, both included, and draws again whenever it gets 4.
    do doc.schema_version = later(rng);
    while (doc.schema_version == 4);
    doc.output = ids[pick(ids.size())];
    // Done after the connections are made, so a source may now stand behind the node that reads
    // it. List order carries no meaning for validity.
    std::shuffle(doc.nodes.begin(), doc.nodes.end(), rng);
    return doc;
}

TEST(EffectDocumentJson, RandomDocumentsRoundTripToIdenticalBytes) {
    // A fixed seed repeats the same documents on each run. The standard fixes the engine's output
    // but not that of the distributions, so another standard library may produce different ones.
    std::mt19937_64 rng(79);
    for (int round = 0; round < 400; ++round) {
        const EffectDocument doc = random_document(rng);
        // Checked before any JSON is involved, so that a mistake in the generator is not taken for
        // one in the reader or writer.
        ASSERT_TRUE(doc.validate().has_value()) << doc.validate().error().message();
        const std::string text = effect_document_to_json(doc).value();
        const auto read = effect_document_from_json(text);
        ASSERT_TRUE(read.has_value()) << read.error().message() << "\n" << text;
        // Equality requires each number to be written with enough digits to read back as the same
        // value.
        EXPECT_EQ(*read, doc) << text;
        // The bytes are compared as well, since a zero that lost its sign would still compare
        // equal as a number.
        EXPECT_EQ(effect_document_to_json(*read).value(), text);
    }
}

}  // namespace
}  // namespace orrin::fx
