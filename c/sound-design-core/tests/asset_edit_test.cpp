/*
 * Checks how asset edits change the sample, wavetable and spectral banks of a patch, and how
 * decoded audio is cut into wavetable frames. The edit tests build a patch from small_patch or
 * spectral_patch, run one edit through edited or apply_asset_edit, and compare the outcome with a
 * copy that was left alone. The import tests wrap raw floats in Audio, hand them to
 * build_wavetable_frames and look at the error text or at single points. Refusals are matched word
 * for word, so rewording a message means changing it here too.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "edit_fixtures.hpp"

namespace orrin::sound_design {
namespace {

using namespace testing;
using synth::SpectralPartial;

// Shared by all the shape refusals in the import table, so only the case name in the trace tells
// which limit was hit.
constexpr std::string_view kShape =
    "wavetable input must contain 1..=32 complete periodic frames of 256..=4096 power-of-two samples, at most 65536 "
    "samples";

// The second field depends on the frame alone, 0.5 in frame 0 and 1.5 in frame 1, which lets a
// test see which frame a copy came from. The first field is p + 1, the numbering that a reshape
// must continue for added partials.
synth::SpectrumSpec spectrum(std::uint32_t id, std::size_t frames, std::size_t partials) {
    synth::SpectrumSpec bank;
    bank.id = id;
    for (std::size_t f = 0; f < frames; ++f) {
        std::vector<SpectralPartial> frame;
        for (std::size_t p = 0; p < partials; ++p)
            frame.push_back({static_cast<float>(p + 1), 0.5f + static_cast<float>(f), 0.1f});
        bank.frames.push_back(frame);
    }
    return bank;
}

// Banks 4 (2 × 3) and 6 (1 × 3) with a morph node on each.
Patch spectral_patch() {
    Patch p = small_patch();
    p.spectra.push_back(spectrum(4, 2, 3));
    p.spectra.push_back(spectrum(6, 1, 3));
    synth::NodeSpec on4 = node(5, NodeKind::spectral_morph(3, 4, synth::MorphInterpolation::Polar));
    // Levels are stored for partials 2 and 0, so a shrink to two partials has one entry to drop
    // and one to keep.
    on4.parameters.set(ParameterId(ParameterCode::PartialLevel, 2), synth::MappingValue::binary32(0.5f));
    on4.parameters.set(ParameterId(ParameterCode::PartialLevel, 0), synth::MappingValue::binary32(0.25f));
    p.nodes.push_back(on4);
    // Node 6 differs from node 5 only in its id and bank, so any change to it after an edit of
    // bank 4 shows that the edit reached too far.
    synth::NodeSpec on6 = on4;
    on6.id = NodeId{6};
    on6.kind = NodeKind::spectral_morph(3, 6, synth::MorphInterpolation::Polar);
    p.nodes.push_back(on6);
    return p;
}

// Growing bank 4 from 2 × 3 to 4 × 5 repeats the last old frame, so frames 2 and 3 equal frame 1.
// Added partials carry on the numbering with 4 and 5 and have zeros in their other fields.
TEST(AssetEdit, ReshapeGrowsFromTheLastFrameAndMorphNodesFollow) {
    const Patch before = spectral_patch();
    const Patch p = edited(before, AssetEdit{asset_edits::ReshapeSpectrum{4, 4, 5}});
    const auto& frames = p.spectra[0].frames;
    ASSERT_EQ(frames.size(), 4u);
    for (const auto& frame : frames) {
        ASSERT_EQ(frame.size(), 5u);
        EXPECT_EQ(frame[3], (SpectralPartial{4.0f, 0.0f, 0.0f}));
        EXPECT_EQ(frame[4], (SpectralPartial{5.0f, 0.0f, 0.0f}));
    }
    EXPECT_EQ(frames[2], frames[1]);
    EXPECT_EQ(frames[3], frames[1]);
    EXPECT_EQ(frames[0][0], before.spectra[0].frames[0][0]);
    // nodes[2] is node 5, bound to bank 4. Its partial count has to move with the bank from 3 to
    // 5, while the stored levels for partials 0 and 2 are still in range and stay.
    EXPECT_EQ(p.nodes[2].kind.count(), 5);
    EXPECT_EQ(p.nodes[2].parameters, before.nodes[2].parameters);
    EXPECT_EQ(p.nodes[3], before.nodes[3]);

    // Starts again from the 2 × 3 patch, not from the grown one.
    const Patch shrunk = edited(before, AssetEdit{asset_edits::ReshapeSpectrum{4, 1, 2}});
    EXPECT_EQ(shrunk.spectra[0].frames.size(), 1u);
    EXPECT_EQ(shrunk.spectra[0].frames[0].size(), 2u);
    EXPECT_EQ(shrunk.nodes[2].kind.count(), 2);
    // With two partials left, indices 0 and 1 are valid: the level for partial 2 goes and the one
    // for partial 0 remains.
    ASSERT_EQ(shrunk.nodes[2].parameters.size(), 1u);
    EXPECT_EQ(shrunk.nodes[2].parameters.id_at(0), ParameterId(ParameterCode::PartialLevel, 0));
    EXPECT_EQ(shrunk.nodes[3], before.nodes[3]);
}

TEST(AssetEdit, RefusalsLeaveThePatchAsItWas) {
    Patch base = spectral_patch();
    // A bank without frames has no last frame to grow from, so a reshape of it must be refused
    // even with a valid shape.
    base.spectra.push_back(synth::SpectrumSpec{8, {}});
    // One frame of 256 points, which makes frame 1 and point 256 in the table the first indices
    // past the end.
    base.wavetables.push_back(synth::WavetableSpec{3, {std::vector<float>(256, 0.0f)}});
    base.samples.push_back(synth::SampleSpec{});
    // The ids are spread over the kinds: sample 2, wavetable 3, spectra 4, 6 and 8. Removing
    // sample 3 or wavetable 2 must therefore fail, although another kind owns that id.
    base.samples.back().id = 2;
    // The largest count catches range checks that do arithmetic first, since huge + 1 wraps to 0.
    // Bank 99 with 0 frames fixes the order as well: the shape is refused before the bank is
    // looked up.
    const std::uint64_t huge = std::numeric_limits<std::uint64_t>::max();
    // clang-format off
    const std::vector<std::pair<AssetEdit, std::string>> cases{
        {asset_edits::ReshapeSpectrum{99, 0, 3}, "spectral shape requires 1..=64 frames and partials"},
        {asset_edits::ReshapeSpectrum{4, 65, 3}, "spectral shape requires 1..=64 frames and partials"},
        {asset_edits::ReshapeSpectrum{4, 2, huge}, "spectral shape requires 1..=64 frames and partials"},
        {asset_edits::ReshapeSpectrum{99, 2, 3}, "unknown spectral bank"},
        {asset_edits::ReshapeSpectrum{8, 2, 3}, "empty spectral bank"},
        {asset_edits::SetSampleRoot{3, 220.0f, synth::SampleEdge::Periodic}, "unknown sample bank"},
        {asset_edits::SetSampleReduction{3, synth::SampleReduction::BalancedF64}, "unknown sample bank"},
        {asset_edits::SetWavetablePoint{3, 1, 0, 0.5f}, "unknown wavetable point"},
        {asset_edits::SetWavetablePoint{3, 0, 256, 0.5f}, "unknown wavetable point"},
        {asset_edits::SetSpectralPartial{4, 0, huge, {}}, "unknown spectral partial"},
        {asset_edits::ReplaceWavetable{synth::WavetableSpec{4, {}}}, "unknown wavetable bank"},
        {asset_edits::ReplaceSpectrum{synth::SpectrumSpec{3, {}}}, "unknown spectral bank"},
        {asset_edits::RemoveSample{3}, "unknown source bank"},
        {asset_edits::RemoveWavetable{2}, "unknown source bank"},
        {asset_edits::RemoveSpectrum{3}, "unknown source bank"},
    };
    // clang-format on
    for (const auto& [edit, text] : cases) {
        SCOPED_TRACE(text);
        // The edit works in place, so each case gets a fresh copy; comparing it with base
        // afterwards proves that a refused edit wrote nothing.
        Patch patch = base;
        EXPECT_EQ(refusal(apply_asset_edit(patch, edit)), text);
        EXPECT_EQ(patch, base);
    }
}

// BalancedF64 needs at least schema 30, so the version becomes the larger of the old one and 30:
// 12 turns into 30 and 40 stays 40. OrderedF64 leaves 12 as it is.
TEST(AssetEdit, ReductionRaisesTheSchemaToThirty) {
    Patch p = small_patch();
    p.schema_version = 12;
    p.samples.push_back(synth::SampleSpec{});
    EXPECT_EQ(
        edited(p, AssetEdit{asset_edits::SetSampleReduction{0, synth::SampleReduction::OrderedF64}}).schema_version,
        12u);
    EXPECT_EQ(
        edited(p, AssetEdit{asset_edits::SetSampleReduction{0, synth::SampleReduction::BalancedF64}}).schema_version,
        30u);
    p.schema_version = 40;
    EXPECT_EQ(
        edited(p, AssetEdit{asset_edits::SetSampleReduction{0, synth::SampleReduction::BalancedF64}}).schema_version,
        40u);
    p.samples.push_back(synth::SampleSpec{});
    p.samples.back().id = 1;
    p.samples.push_back(synth::SampleSpec{});
    p.samples.back().id = 2;
    // Removal closes the gap in the list but does not renumber: ids 0, 1 and 2 become 0 and 2.
    const Patch removed = edited(p, AssetEdit{asset_edits::RemoveSample{1}});
    ASSERT_EQ(removed.samples.size(), 2u);
    EXPECT_EQ(removed.samples[1].id, 2u);
}

// Owns the sample values and presents them under a chosen layout. The stated count is there for
// ChannelLayout::Stated, where the table passes 3 and 0 to get channel counts that mono and stereo
// cannot express.
struct Audio {
    std::vector<float> values;
    synth::DecodedAudio decoded(synth::ChannelLayout layout, bool planar = false, std::uint32_t stated = 0) const {
        return synth::DecodedAudio{layout, stated, values, 48000, planar};
    }
};

// Returns an empty string when the import succeeds, so accepted and refused inputs fit in one
// table.
std::string import_refusal(const synth::DecodedAudio& audio, std::uint64_t frame_size,
                           SourceChannel channel = SourceChannel::Left) {
    auto bank = build_wavetable_frames(1, audio, frame_size, channel);
    return bank ? "" : bank.error().text();
}

// Where an input breaks several rules, the expected text fixes which check comes first: shape,
// then the right channel of mono input, then the amplitudes.
TEST(BuildWavetableFrames, ShapeAndValueChecksInOrder) {
    using synth::ChannelLayout;
    // 16 × 4096 points is exactly the 65536 limit, and -4 is exactly the amplitude limit; both
    // bounds are inclusive.
    const Audio full{std::vector<float>(65536, -4.0f)};
    // 17 × 4096 = 69632 stays under 32 frames, so it is the total that refuses it.
    const Audio over{std::vector<float>(69632, 0.0f)};
    const Audio stereo_odd{std::vector<float>(4097, 0.0f)};
    // 33 × 256 = 8448 is far below the total limit and fails on the frame count alone.
    const Audio frames33{std::vector<float>(33 * 256, 0.0f)};
    const Audio uneven{std::vector<float>(2048 + 256 + 1, 0.0f)};
    Audio loud{std::vector<float>(512, 0.0f)};
    // This literal rounds to the next float above 4, and index 300 lies in the second frame of
    // 256, so the scan cannot stop after the first.
    loud.values[300] = 4.0000005f;
    Audio nan{std::vector<float>(512, 0.0f)};
    nan.values[0] = std::nanf("");
    Audio inf{std::vector<float>(512, 0.0f)};
    // Index 511 is odd and so belongs to the right channel when read as interleaved stereo. The
    // case selects the left one and still expects a refusal: values of the unselected channel are
    // checked too.
    inf.values[511] = -std::numeric_limits<float>::infinity();
    const std::string mono_stereo = "wavetable input requires complete mono/stereo frames";
    const std::string amplitude = "source amplitudes must be finite and within +/-4";
    // clang-format off
    const std::vector<std::tuple<std::string, synth::DecodedAudio, std::uint64_t, SourceChannel, std::string>> cases{
        {"16 frames of 4096 at -4", full.decoded(ChannelLayout::Mono), 4096, SourceChannel::Left, ""},
        {"17 frames of 4096", over.decoded(ChannelLayout::Mono), 4096, SourceChannel::Left, std::string(kShape)},
        {"frame size 1000", full.decoded(ChannelLayout::Mono), 1000, SourceChannel::Left, std::string(kShape)},
        {"frame size 8192", full.decoded(ChannelLayout::Mono), 8192, SourceChannel::Left, std::string(kShape)},
        {"33 frames of 256", frames33.decoded(ChannelLayout::Mono), 256, SourceChannel::Left, std::string(kShape)},
        {"not a multiple", uneven.decoded(ChannelLayout::Mono), 256, SourceChannel::Left, std::string(kShape)},
        {"no samples", Audio{}.decoded(ChannelLayout::Mono), 256, SourceChannel::Left, std::string(kShape)},
        {"odd stereo", stereo_odd.decoded(ChannelLayout::Stereo), 2048, SourceChannel::Left, mono_stereo},
        {"three channels", full.decoded(ChannelLayout::Stated, false, 3), 256, SourceChannel::Left, mono_stereo},
        {"zero channels", full.decoded(ChannelLayout::Stated, false, 0), 256, SourceChannel::Left, mono_stereo},
        {"right of mono", loud.decoded(ChannelLayout::Mono), 256, SourceChannel::Right, "right channel requires stereo input"},
        {"just over 4", loud.decoded(ChannelLayout::Mono), 256, SourceChannel::Left, amplitude},
        {"NaN", nan.decoded(ChannelLayout::Mono), 256, SourceChannel::Average, amplitude},
        {"infinity", inf.decoded(ChannelLayout::Stereo), 256, SourceChannel::Left, amplitude},
        {"shape before values", loud.decoded(ChannelLayout::Mono), 1000, SourceChannel::Right, std::string(kShape)},
    };
    // clang-format on
    for (const auto& [name, audio, size, channel, text] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(import_refusal(audio, size, channel), text);
    }
    const auto bank = build_wavetable_frames(5, full.decoded(ChannelLayout::Mono), 4096, SourceChannel::Left).value();
    EXPECT_EQ(bank.id, 5u);
    EXPECT_EQ(bank.frames.size(), 16u);
}

TEST(BuildWavetableFrames, ChannelsAreReadPlanarOrInterleaved) {
    // Stereo, 4 × 2048 points per channel: left counts up, right is its negative.
    Audio interleaved;
    Audio planar{std::vector<float>(2 * 8192)};
    for (std::size_t t = 0; t < 8192; ++t) {
        // Multiples of 0.5 keep the halves and means below exact in float, so the comparisons need
        // no tolerance. The right value is minus half the left, which makes left, right and mean
        // differ wherever v is not zero.
        const float v = static_cast<float>(t % 7) * 0.5f;
        interleaved.values.push_back(v);
        interleaved.values.push_back(-v * 0.5f);
        planar.values[t] = v;
        planar.values[t + 8192] = -v * 0.5f;
    }
    for (const bool is_planar : {false, true}) {
        const synth::DecodedAudio audio =
            (is_planar ? planar : interleaved).decoded(synth::ChannelLayout::Stereo, is_planar);
        const auto left = build_wavetable_frames(1, audio, 2048, SourceChannel::Left).value();
        const auto right = build_wavetable_frames(1, audio, 2048, SourceChannel::Right).value();
        // Channel number 9 is none of the names used here and is still expected to give the mean
        // of both channels.
        const auto mean = build_wavetable_frames(1, audio, 2048, static_cast<SourceChannel>(9)).value();
        ASSERT_EQ(left.frames.size(), 4u);
        // Point 5 of frame 3 is t = 6149, and 6149 % 7 = 3, so left is 1.5, right -0.75 and the
        // mean 0.375.
        EXPECT_EQ(left.frames[3][5], static_cast<float>((3 * 2048 + 5) % 7) * 0.5f);
        EXPECT_EQ(right.frames[3][5], -left.frames[3][5] * 0.5f);
        EXPECT_EQ(mean.frames[3][5], (left.frames[3][5] + right.frames[3][5]) / 2.0f);
    }
    Audio mono{std::vector<float>(256, 0.75f)};
    mono.values[1] = -0.0f;
    const auto same = build_wavetable_frames(1, mono.decoded(synth::ChannelLayout::Mono), 256, SourceChannel::Average);
    EXPECT_EQ(same.value().frames[0], mono.values);
    // Needed beside the comparison above because -0.0 == 0.0 holds; a mean that started from +0.0
    // would lose the sign.
    EXPECT_TRUE(std::signbit(same.value().frames[0][1]));
}

}  // namespace
}  // namespace orrin::sound_design
