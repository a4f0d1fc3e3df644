/*
 * Checks how an effects setup, a list of buses with one effect graph each, is read from JSON and
 * written back. The reader accepts several spellings of the same setup, while the writer produces
 * a single compact one, so the tests compare written text, not input text. A graph is held as JSON
 * text: its top-level members are checked on reading, but what stands inside its node list is not.
 * Size is limited when writing and nesting when reading.
 */
#include "orrin/synth/effect/setup_json.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace orrin::synth {
namespace {

// Both graphs serve as input and as expected output. They must stay free of blanks, or the
// comparison with the compact writer fails.
constexpr std::string_view kPassThrough =
    R"({"schema_version":1,"nodes":[{"id":0,"kind":"input","parameters":{},"inputs":[]}],"output":0})";
constexpr std::string_view kEcho =
    R"({"schema_version":1,"nodes":[{"id":0,"kind":"input","parameters":{},"inputs":[]},)"
    R"({"id":1,"kind":{"echo":{"maximum_delay_ms":350.0}},"parameters":{"delay_ms":250.0,"feedback":0.35,"mix":0.25},)"
    R"("inputs":[{"source":0,"gain":1.0}]}],"output":1})";

// Builds the writer's own outer form, so the result can also stand as expected output. Several
// buses are passed as one string with commas between them.
std::string setup_text(std::string_view buses) { return "{\"buses\":[" + std::string(buses) + "]}"; }

TEST(EffectsSetup, ReadsBothBusFormsAndWritesCompactly) {
    // The three buses use three spellings: an object, a pair of bus and graph in an array, and an
    // object with its members the other way round.
    const std::string text = "{ \"buses\" : [ {\"bus\": {\"master\": null}, \"graph\": " + std::string(kPassThrough) +
                             "},\n  [ {\"track\": 255}, {\"output\": 1, \"nodes\": [ ], \"schema_version\": 1} ],"
                             "{\"graph\":" +
                             std::string(kEcho) + ",\"bus\":{\"track\":3}} ] }";
    const auto setup = effects_setup_from_json(text);
    ASSERT_TRUE(setup.has_value()) << setup.error().message();
    ASSERT_EQ(setup->buses.size(), 3u);
    EXPECT_EQ(setup->buses[0].bus, EffectBus::master());
    EXPECT_EQ(setup->buses[1].bus, EffectBus::track(255));
    EXPECT_EQ(setup->buses[2].bus, EffectBus::track(3));
    EXPECT_NE(EffectBus::track(0), EffectBus::master());
    // The blank between the colon and the graph is not part of the stored text.
    EXPECT_EQ(setup->buses[0].graph, kPassThrough);  // the graph's own text, as read

    // The master bus goes back as the string, graphs lose their blanks and
    // keep their own member order and numbers.
    const auto written = effects_setup_to_json(*setup);
    ASSERT_TRUE(written.has_value()) << written.error().message();
    EXPECT_EQ(*written, setup_text("{\"bus\":\"master\",\"graph\":" + std::string(kPassThrough) + "}," +
                                   R"({"bus":{"track":255},"graph":{"output":1,"nodes":[],"schema_version":1}},)" +
                                   "{\"bus\":{\"track\":3},\"graph\":" + std::string(kEcho) + "}"));
    const auto again = effects_setup_from_json(*written);
    ASSERT_TRUE(again.has_value());
    // Reading the written text and writing it again changes nothing, so the compact form is
    // stable.
    EXPECT_EQ(effects_setup_to_json(*again).value(), *written);
}

TEST(EffectsSetup, EmptyFormsReadAsNoBusesAndWriteTheList) {
    // An array stands for the setup's members by position: "[[]]" holds an empty bus list and "[]"
    // leaves it out. A second element, as in "[[],[]]", is refused by the next test.
    for (std::string_view text : {"{}", "[]", "[[]]", R"({"buses":[]})", " {} \n"}) {
        const auto setup = effects_setup_from_json(text);
        ASSERT_TRUE(setup.has_value()) << text << ": " << setup.error().message();
        EXPECT_TRUE(setup->buses.empty()) << text;
        EXPECT_EQ(effects_setup_to_json(*setup).value(), R"({"buses":[]})");
    }
}

TEST(EffectsSetup, RefusesMalformedSetupsBusesAndGraphTops) {
    const std::string g(kPassThrough);
    // A track is an integer from 0 to 255, so 256, -1 and 1.0 all fail. Names are case-sensitive,
    // repeated or unknown members are refused, and a graph must have its nodes as an array. The
    // last entry is a valid setup with text after it.
    const std::string refused[] = {
        R"({"buses":[],"bus":[]})",
        R"({"buses":[],"buses":[]})",
        R"([[],[]])",
        setup_text(R"({"bus":"track","graph":)" + g + "}"),
        setup_text(R"({"bus":{"track":256},"graph":)" + g + "}"),
        setup_text(R"({"bus":{"track":-1},"graph":)" + g + "}"),
        setup_text(R"({"bus":{"track":1.0},"graph":)" + g + "}"),
        setup_text(R"({"bus":{"master":0},"graph":)" + g + "}"),
        setup_text(R"({"bus":"Master","graph":)" + g + "}"),
        setup_text(R"({"bus":{"track":1,"master":null},"graph":)" + g + "}"),
        setup_text(R"({"bus":"master"})"),
        setup_text(R"({"bus":"master","graph":)" + g + R"(,"gain":1})"),
        setup_text(R"({"bus":"master","bus":"master","graph":)" + g + "}"),
        setup_text(R"(["master"])"),
        setup_text(R"({"bus":"master","graph":{"schema_version":1,"nodes":[],"output":0,"name":"x"}})"),
        setup_text(R"({"bus":"master","graph":{"schema_version":1,"nodes":{},"output":0}})"),
        setup_text(R"({"bus":"master","graph":{"schema_version":1,"output":0}})"),
        setup_text(R"({"bus":"master","graph":null})"),
        setup_text("") + " x",
    };
    for (const std::string& text : refused) {
        EXPECT_FALSE(effects_setup_from_json(text).has_value()) << text;
    }
}

TEST(EffectsSetup, NestingLimitCountsTheGraph) {
    // Setup, bus list, bus and graph take four levels; the nodes array a fifth.
    auto nested = [](int depth) {
        // The depth includes the nodes array itself, so nested(1) is an empty node list.
        return setup_text(R"({"bus":"master","graph":{"schema_version":1,"nodes":)" + std::string(depth, '[') +
                          std::string(depth, ']') + R"(,"output":0}})");
    };
    // With the four outer levels, 123 makes 127 levels, which are accepted, and 124 makes 128,
    // which are not.
    EXPECT_TRUE(effects_setup_from_json(nested(123)).has_value());
    EXPECT_FALSE(effects_setup_from_json(nested(124)).has_value());
}

TEST(EffectsSetup, WrittenTextIsCappedAtEightMiB) {
    // A graph whose node list (one long string) pads the text to an exact length.
    auto setup_of_length = [](std::size_t length) {
        const std::string head = R"({"buses":[{"bus":"master","graph":{"schema_version":1,"nodes":[)";
        const std::string tail = R"(],"output":0}}]})";
        // The body counts the two quotes of the string, hence the body - 2 letters below.
        const std::size_t body = length - head.size() - tail.size();
        return head + '"' + std::string(body - 2, 'a') + '"' + tail;
    };
    // Both lengths are readable; only writing applies the cap, and a text of exactly the cap still
    // passes.
    for (const std::size_t length : {kMaxEffectsSetupBytes, kMaxEffectsSetupBytes + 1}) {
        const std::string text = setup_of_length(length);
        ASSERT_EQ(text.size(), length);
        const auto setup = effects_setup_from_json(text);
        ASSERT_TRUE(setup.has_value());
        const auto written = effects_setup_to_json(*setup);
        if (length == kMaxEffectsSetupBytes) {
            // The input is already compact, so it comes back byte for byte. That is why its length
            // can stand for the written length.
            EXPECT_EQ(written.value(), text);
        } else {
            ASSERT_FALSE(written.has_value());
            EXPECT_EQ(written.error().text(), "document exceeds 8 MiB");
        }
    }
}

TEST(EffectsSetup, WritingRefusesAGraphThatIsNotOneValue) {
    EffectsSetup setup;
    setup.buses.resize(1);
    // The closing brace is missing. The setup is filled in directly and never went through the
    // reader, so the writer has to check the graph text itself.
    setup.buses[0].graph = R"({"schema_version":1)";
    EXPECT_FALSE(effects_setup_to_json(setup).has_value());
}

}  // namespace
}  // namespace orrin::synth
