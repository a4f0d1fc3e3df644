/*
 * Tests the lane section by itself, without the project, header or digest around it. Lanes are
 * written through a DocumentWriter at a chosen version and read back through a DocumentCursor,
 * then compared field by field and as bytes. The version follows from the content: binary64 values
 * need 2, a macro lane 3 and a global lane 4. The decoder refuses a section marked with a higher
 * version than its content needs, so encoder and decoder must agree on that rule.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "orrin/synth/automation/document/checks.hpp"
#include "orrin/synth/automation/document/lanes_bytes.hpp"

namespace orrin::synth {
namespace {

using Bytes = std::vector<std::uint8_t>;

AutomationPoint point(std::uint64_t frame, MappingValue v, AutomationCurve c = AutomationCurve::Step) {
    return {frame, v, c};
}

// The version is written as asked, even if it does not suit the lanes; several refusal cases
// depend on that.
Bytes encode(const std::vector<AutomationLane>& lanes, std::uint32_t version) {
    DocumentWriter writer;
    EXPECT_EQ(encode_automation_lanes(writer, lanes, version), WriteStatus::Written);
    return writer.take();
}

Result<std::vector<AutomationLane>, AutomationError> decode(const Bytes& bytes, std::uint32_t version) {
    DocumentCursor cursor(bytes);
    return decode_automation_lanes(cursor, version);
}

bool same(const std::vector<AutomationLane>& a, const std::vector<AutomationLane>& b) {
    // The size checks come before the indexing, so b is not read past its end when it holds fewer
    // lanes or points.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const AutomationTarget& x = a[i].target;
        const AutomationTarget& y = b[i].target;
        if (x.track != y.track || x.generation != y.generation || x.id != y.id || x.kind != y.kind ||
            x.index != y.index || a[i].points.size() != b[i].points.size()) {
            return false;
        }
        for (std::size_t k = 0; k < a[i].points.size(); ++k) {
            const AutomationPoint& p = a[i].points[k];
            const AutomationPoint& q = b[i].points[k];
            if (p.frame != q.frame || p.curve != q.curve || !identical(p.value, q.value)) return false;
        }
    }
    return true;
}

const AutomationLane kCutoffLane{{2, 7, 40, 3, 0},
                                 {point(0, MappingValue::binary32(200.0f), AutomationCurve::Exponential),
                                  point(480, MappingValue::binary32(4000.0f))}};
// -0.0f equals 0.0f under ==, so a lost sign shows only in a finer comparison, such as that of the
// re-encoded bytes.
const AutomationLane kPartial{{0, 0, 41, 171, 12}, {point(5, MappingValue::binary32(-0.0f))}};
const AutomationLane kWide{{1, 0, 9, 3, 0}, {point(1, MappingValue::binary64(0.1))}};
// The id 70000 does not fit in 16 bits, so a narrowed field would break the round trip.
const AutomationLane kMacroLane{{1, 2, 70000, kMacroTargetKind, 0}, {point(3, MappingValue::binary32(0.5f))}};
const AutomationLane kGlobal{{0, 1, 19, kGlobalTargetKind, 0}, {point(9, MappingValue::binary64(440.0))}};

TEST(AutomationLaneBytes, EachVersionRoundTrips) {
    const std::vector<std::vector<AutomationLane>> sets = {{},
                                                           {kCutoffLane, kPartial},
                                                           {kCutoffLane, kWide},
                                                           {kMacroLane, kWide, kPartial},
                                                           {kGlobal, kMacroLane, kCutoffLane}};
    for (const auto& lanes : sets) {
        const std::uint32_t version = automation_document_version(lanes);
        const Bytes bytes = encode(lanes, version);
        const auto back = decode(bytes, version);
        ASSERT_TRUE(back.has_value()) << version << ": " << message(back.error());
        EXPECT_TRUE(same(*back, lanes)) << version;
        // Encoding the decoded lanes must give the same bytes, so nothing may be normalised or
        // reordered on the way.
        EXPECT_EQ(encode(*back, version), bytes);
    }
    // Version 1 differs from version 2 only by the value tag of each point.
    EXPECT_EQ(encode({kPartial}, 2).size(), encode({kPartial}, 1).size() + 1);
}

TEST(AutomationLaneBytes, RefusesMalformedOrOversizedSections) {
    struct Case {
        std::string name;
        Bytes bytes;
        std::uint32_t version;
        AutomationError expected;
    };
    std::vector<Case> cases;
    // Two version 1 points take 8 + 4 + 1 = 13 bytes each, 26 in all; dropping the last byte
    // leaves 25 for a declared count of two.
    const Bytes one = encode({kCutoffLane}, 1);
    {
        Bytes b = one;
        b.push_back(0);
        cases.push_back({"a byte left over", b, 1, AutomationError::InvalidFile});
        // Without its curve byte a 13-byte point no longer fits its declared count...
        cases.push_back({"count past the bytes", Bytes(one.begin(), one.end() - 1), 1, AutomationError::TooLarge});
        // ...while an 18-byte one passes the bound and then runs short.
        const Bytes wide = encode({kWide}, 2);
        // A binary64 point takes 8 + 1 + 8 + 1 = 18 bytes. The 17 left would still hold a tagged
        // binary32 point of 14, so the shortage shows only while reading.
        cases.push_back({"cut short", Bytes(wide.begin(), wide.end() - 1), 2, AutomationError::InvalidFile});
        cases.push_back({"no count", {}, 1, AutomationError::InvalidFile});
        Bytes curve = one;
        // The last byte of the section is the curve of the last point.
        curve.back() = 3;
        cases.push_back({"curve 3", curve, 1, AutomationError::InvalidFile});
        Bytes lanes = one;
        lanes[0] = 2;  // two declared lanes in bytes for one
        cases.push_back({"more lanes than bytes", lanes, 1, AutomationError::TooLarge});
        // The count is little-endian: 0x1001 is 4097. The zero fill puts 28 bytes behind it for
        // each declared lane.
        Bytes many = {0x01, 0x10, 0, 0};  // 4097 lanes
        many.resize(4 + 4097 * 28);
        cases.push_back({"4097 lanes", many, 1, AutomationError::TooLarge});
    }
    {
        Bytes b = encode({kWide}, 2);
        // Counting from the end, 1 curve byte and 8 value bytes follow the tag, which puts it at
        // size - 10.
        b[b.size() - 10] = 2;  // the value tag
        cases.push_back({"value tag 2", b, 2, AutomationError::InvalidFile});
    }
    cases.push_back({"version 2 without binary64", encode({kCutoffLane}, 2), 2, AutomationError::InvalidFile});
    cases.push_back({"version 3 without macro", encode({kWide}, 3), 3, AutomationError::InvalidFile});
    // The macro lane justifies version 3, so only the global tag can cause this refusal.
    cases.push_back({"global tag in version 3", encode({kGlobal, kMacroLane}, 3), 3, AutomationError::InvalidFile});
    {
        AutomationLane wrong = kGlobal;
        // kGlobal uses 19 and round-trips, so 20 is the first index refused.
        wrong.target.id = 20;
        cases.push_back({"global index 20", encode({wrong}, 4), 4, AutomationError::InvalidFile});
    }
    {
        Bytes b = encode({kMacroLane}, 3);
        // Offset 18 is the low byte of the point count. 255 points of at least 14 bytes would need
        // 3570 bytes, while only one point follows.
        b[4 + 1 + 8 + 1 + 4] = 0xFF;  // point count 255 for one point
        cases.push_back({"more points than bytes", b, 3, AutomationError::TooLarge});
    }
    for (const Case& c : cases) EXPECT_EQ(decode(c.bytes, c.version), fail(c.expected)) << c.name;
}

TEST(AutomationLaneBytes, PointsAreCountedOverAllLanes) {
    // Both lanes share one target and the same frames and still decode, so overlap is not judged
    // at this level.
    std::vector<AutomationLane> lanes(2, AutomationLane{{0, 0, 1, 3, 0}, {}});
    for (std::uint64_t k = 0; k < 32768; ++k) {
        lanes[0].points.push_back(point(k, MappingValue::binary32(1.0f)));
        lanes[1].points.push_back(point(k, MappingValue::binary32(1.0f)));
    }
    EXPECT_TRUE(decode(encode(lanes, 1), 1).has_value());
    // 2 * 32768 = 65536 points are accepted and one more is refused, although neither lane comes
    // near that total. Frame 40000 keeps the order rising, so the count alone is at issue.
    lanes[1].points.push_back(point(40000, MappingValue::binary32(1.0f)));
    EXPECT_EQ(decode(encode(lanes, 1), 1), fail(AutomationError::TooLarge));
}

}  // namespace
}  // namespace orrin::synth
