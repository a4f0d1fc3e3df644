#include <gtest/gtest.h>

#include <cstring>

#include "orrin/plugin/interface/vst3.hpp"
#include "orrin/plugin/strings/text.hpp"
#include "orrin/synth_host/channel/identities/descriptions.hpp"

namespace orrin::plugin {
namespace {

using synth_host::ChannelControlKind;

// The channel controls' information as the controller hands it to a host:
// every text through the UTF-16 record conversion, read back as a host would.
TEST(ChannelControlInfo, TextsSurviveTheHostRecordConversion) {
    struct Case {
        ChannelControlKind kind;
        std::uint8_t channel;
        std::uint32_t id;
        const char* title;
        const char* short_title;
        const char* units;
    };
    const Case cases[] = {
        {ChannelControlKind::PitchBend, 0, 0x10000, "Channel 1 \u00b7 Pitch bend", "Pitch bend", "ratio"},
        {ChannelControlKind::BendRange, 15, 0x1004F, "Channel 16 \u00b7 Bend range", "Bend range", "semitones"},
    };
    for (const Case& c : cases) {
        const synth_host::ChannelControlInfo info = synth_host::channel_control_info(c.kind, c.channel);
        vst::ParameterInfo record;
        std::memset(&record, 0xAA, sizeof record);
        record.id = info.id;
        write_string128(info.title, record.title);
        write_string128(info.short_title, record.shortTitle);
        write_string128(info.units, record.units);
        EXPECT_EQ(record.id, c.id);
        EXPECT_EQ(read_tchar(record.title), c.title);
        EXPECT_EQ(read_tchar(record.shortTitle), c.short_title);
        EXPECT_EQ(read_tchar(record.units), c.units);
        // The middle dot is one UTF-16 unit, not its two UTF-8 bytes.
        const std::size_t dot = std::string_view(c.title).find('\xc2');
        EXPECT_EQ(record.title[dot], 0x00B7);
        EXPECT_EQ(record.title[dot + 1], u' ');
    }
}

}  // namespace
}  // namespace orrin::plugin
