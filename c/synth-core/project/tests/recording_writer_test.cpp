/*
 * Checks how a recording writer stores replacement sources as numbered snapshots within a limit on
 * entries and a limit on bytes. The first tests cover creation, the rate check and the pruning
 * that gives bytes back. The later ones build real sources, record them, and wrap a stored source
 * with effect controls or record prepared material directly. Whether a snapshot still counts
 * depends on two things the tests set by hand: whether someone holds its pointer, and its applied
 * flag.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "orrin/synth/recording/writer.hpp"

namespace orrin::synth {
namespace {

using Kind = ReplacementRecordingError::Kind;

// The failed check does not stop the helper before the dereference, so callers must pass limits
// the writer accepts.
std::shared_ptr<RecordingWriter> writer(std::uint64_t snapshots, std::uint64_t bytes) {
    auto w = RecordingWriter::create(48000, snapshots, bytes);
    EXPECT_TRUE(w.has_value());
    return *w;
}

TEST(RecordingWriter, CreationChecksRateThenLimits) {
    struct Case {
        std::uint32_t rate;
        std::uint64_t snapshots;
        std::uint64_t bytes;
        std::optional<Kind> refusal;
    };
    // Both limits start at 1 and include their upper end: 1,000,000 snapshots and 268,435,456
    // bytes pass, one more of either is refused. The row with rate 7999 has zero limits as well,
    // yet expects the rate error, which fixes the order of the checks.
    const Case cases[] = {
        {48000, 1, 1, std::nullopt},
        {8000, 1'000'000, 268'435'456, std::nullopt},
        {7999, 0, 0, Kind::Recording},
        {48000, 0, 1, Kind::SnapshotCapacity},
        {48000, 1'000'001, 1, Kind::SnapshotCapacity},
        {48000, 1, 0, Kind::SnapshotCapacity},
        {48000, 1, 268'435'457, Kind::SnapshotCapacity},
    };
    for (const Case& c : cases) {
        const auto w = RecordingWriter::create(c.rate, c.snapshots, c.bytes);
        if (!c.refusal) {
            EXPECT_TRUE(w.has_value()) << c.rate << " " << c.snapshots << " " << c.bytes;
            continue;
        }
        ASSERT_FALSE(w.has_value()) << c.rate << " " << c.snapshots << " " << c.bytes;
        EXPECT_EQ(w.error().kind(), *c.refusal);
    }
    // The table compares kinds alone; this compares the whole error, including the recording error
    // inside it.
    EXPECT_EQ(RecordingWriter::create(7999, 1, 1).error(),
              ReplacementRecordingError::recording(RecordingError::InvalidSampleRate));
    EXPECT_NE(writer(1, 1)->identity(), writer(1, 1)->identity());
}

TEST(RecordingWriter, EngineRateMustMatchInBinary32) {
    const auto w = writer(4, 4096);
    EXPECT_TRUE(w->check_rate(48000.0f).has_value());
    // NAN equals no number, so a plain equality test refuses it. 48000.5 is exactly representable
    // as a float, so it does not round to the accepted rate.
    for (const float rate : {44100.0f, NAN, 48000.5f}) {
        const auto refused = w->check_rate(rate);
        ASSERT_FALSE(refused.has_value()) << rate;
        EXPECT_EQ(refused.error().message(), "replacement recording sample rate differs from the prepared engine");
    }
}

TEST(RecordingWriter, ByteBudgetFreesOnlyDroppedUnappliedSnapshots) {
    const auto refused = [](const auto& r) { return !r.has_value() && r.error().kind() == Kind::SnapshotCapacity; };
    {  // Held, then applied and dropped: the first snapshot keeps its bytes.
        // With a budget of 1000 and 600 bytes a snapshot, two would need 1200, so a second one
        // fits only once the first has given its bytes back. The size is the caller's argument, so
        // no source is needed.
        const auto w = writer(8, 1000);
        auto first = w->record(nullptr, 600);
        ASSERT_TRUE(first.has_value());
        EXPECT_EQ((*first)->index, 0u);
        EXPECT_EQ((*first)->recording, w->identity());
        EXPECT_TRUE(refused(w->record(nullptr, 600)));
        (*first)->applied.store(true);
        // This drops the test's only reference. The flag set before it is what makes the writer
        // keep counting the snapshot, so the next record is still refused.
        first->reset();
        EXPECT_TRUE(refused(w->record(nullptr, 600)));
        EXPECT_EQ(w->live_count(), 1u);
    }
    {  // Dropped unapplied: pruned, and the index still moves on.
        const auto w = writer(8, 1000);
        // The returned pointer is discarded at the end of the statement with the applied flag
        // unset, which lets the next record reclaim the 600 bytes.
        w->record(nullptr, 600);
        const auto second = w->record(nullptr, 600);
        ASSERT_TRUE(second.has_value());
        EXPECT_EQ((*second)->index, 1u);
        EXPECT_EQ(w->bytes_in_use(), 600u);
        EXPECT_EQ(w->next_index(), 2u);
    }
    {  // The entry count is bounded too.
        const auto w = writer(1, 1000);
        // The snapshot must stay held, or it would be pruned and the next one would fit. Two bytes
        // are far below 1000, so the refusal comes from the entry limit of 1.
        const auto held = w->record(nullptr, 1);
        EXPECT_TRUE(refused(w->record(nullptr, 1)));
    }
}

}  // namespace
}  // namespace orrin::synth

namespace orrin::synth {
namespace {

ReplacementSourceHandle shared_source(Result<ReplacementSource, SceneError> source) {
    EXPECT_TRUE(source.has_value());
    return std::make_shared<const ReplacementSource>(std::move(*source));
}

ReplacementSourceHandle scene_source(std::uint32_t rate = 48000) {
    SceneDescription d;
    d.tracks = {SceneTrack{InstrumentSpec{SubtractiveConfig{}, 4}, std::nullopt, 1.0f}};
    auto scene = SavedScene::capture(rate, std::move(d), {});
    EXPECT_TRUE(scene.has_value());
    return shared_source(ReplacementSource::scene(std::move(*scene), {2}));
}

// The graph's output is its input node, so the setup is valid JSON with no processing node in it.
EffectsSetup pass_through() {
    return EffectsSetup{{EffectBusSpec{
        EffectBus::master(),
        R"({"schema_version":1,"nodes":[{"id":0,"kind":"input","parameters":{},"inputs":[]}],"output":0})"}}};
}

std::vector<EffectControlBinding> level() { return {{EffectBus::master(), {0, EffectParameter::Level}, 0.5}}; }

TEST(RecordingWriter, EffectControlsWrapAStoredSourceInItsPlace) {
    const auto w = writer(4, 1'000'000);
    const ReplacementSourceHandle inner = scene_source();
    const auto stored = w->record(inner, inner->payload_size()).value();
    const auto wrapped = w->record_effect_controls(stored, pass_through(), level());
    ASSERT_TRUE(wrapped.has_value()) << wrapped.error().message();
    const ReplacementSnapshot& snapshot = **wrapped;
    EXPECT_EQ(snapshot.content->kind(), SourceProgramKind::EffectControlledSource);
    // Comparing addresses shows that the wrapper refers to the very source that was stored, not to
    // an equal copy.
    EXPECT_EQ(&snapshot.content->track_source(), inner.get());
    EXPECT_EQ(snapshot.index, 1u);
    EXPECT_EQ(snapshot.recording, w->identity());
    // The wrapper took over the inner entry, so one entry is live and the bytes in use are the
    // wrapper's alone. The index still advances: the inner source had 0, the wrapper has 1, the
    // next will be 2.
    EXPECT_EQ(w->live_count(), 1u);
    EXPECT_EQ(w->bytes_in_use(), snapshot.content->payload_size());
    EXPECT_EQ(w->next_index(), 2u);
    // The inner entry is gone: it cannot be wrapped twice.
    EXPECT_FALSE(w->record_effect_controls(stored, pass_through(), level()).has_value());
}

TEST(RecordingWriter, EffectControlsRefuseForeignOrSpentSources) {
    // An applied snapshot, an effects source and a snapshot of another writer are all refused with
    // this same error.
    const auto foreign = ReplacementRecordingError::replacement(
        ReplacementError::of(ReplacementError::Kind::InvalidEffectControlBinding));
    const auto refusal = [](const std::shared_ptr<RecordingWriter>& w, const std::shared_ptr<ReplacementSnapshot>& s) {
        const auto r = w->record_effect_controls(s, pass_through(), level());
        return r ? std::optional<ReplacementRecordingError>() : r.error();
    };
    const auto w = writer(4, 1'000'000);
    const ReplacementSourceHandle inner = scene_source();

    const auto applied = w->record(inner, 10).value();
    applied->applied.store(true);
    EXPECT_EQ(refusal(w, applied), foreign);

    const auto effects = w->record(shared_source(ReplacementSource::effects(pass_through(), 48000)), 10).value();
    EXPECT_EQ(refusal(w, effects), foreign);

    // Its index is 0, which w has also given out, but its recording identity is that of the other
    // writer.
    const auto other = writer(4, 1'000'000)->record(inner, 10).value();
    EXPECT_EQ(refusal(w, other), foreign);

    // Plain record accepts a 48000 Hz source in a 44100 Hz writer; the difference is reported when
    // the source is wrapped.
    const auto slow = RecordingWriter::create(44100, 4, 1'000'000).value();
    EXPECT_EQ(refusal(slow, slow->record(inner, 10).value()), ReplacementRecordingError::of(Kind::SampleRateDiffers));

    // The budget is exactly the inner source's size. The wrapper's payload carries the setup and
    // bindings as well, so it does not fit even in the inner entry's place.
    const auto tight = writer(4, inner->payload_size());
    EXPECT_EQ(refusal(tight, tight->record(inner, inner->payload_size()).value()),
              ReplacementRecordingError::of(Kind::SnapshotCapacity));
}

TEST(RecordingWriter, PreparedReplacementsAreStoredAsTheirSources) {
    const auto w = writer(8, 1'000'000);
    const InstrumentSpec plain{SubtractiveConfig{}, 4};
    const auto kind_of = [](const Result<std::shared_ptr<ReplacementSnapshot>, ReplacementRecordingError>& r) {
        EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().message());
        return r ? std::optional((*r)->content->kind()) : std::nullopt;
    };
    // Held, so that storing the next one does not prune it.
    const auto effects = w->record_effects(pass_through(), 48000.0f);
    EXPECT_EQ(kind_of(effects), SourceProgramKind::EffectsSource);
    const auto live = w->record_source({plain}, {2}, 48000.0f);
    EXPECT_EQ(kind_of(live), SourceProgramKind::SceneSource);
    // The saved scene bytes of the previous snapshot are recorded again for track 5, so the target
    // track comes from the argument and not from the bytes.
    const auto bytes = w->record_bytes(*(*live)->content->scene()->bytes, {5}, 48000.0f);
    EXPECT_EQ(kind_of(bytes), SourceProgramKind::SceneSource);
    EXPECT_EQ((*bytes)->content->tracks()[0], 5u);
    EXPECT_EQ(w->live_count(), 3u);

    const auto kind_refused = [](const Result<std::shared_ptr<ReplacementSnapshot>, ReplacementRecordingError>& r) {
        return r ? std::optional<Kind>() : r.error().kind();
    };
    EXPECT_EQ(kind_refused(w->record_effects(pass_through(), 44100.0f)), Kind::SampleRateDiffers);
    // One instrument is given for two target tracks, which is refused as a scene error.
    EXPECT_EQ(kind_refused(w->record_source({plain}, {2, 3}, 48000.0f)), Kind::Scene);
    const std::vector<std::uint8_t> junk(64, 0xAB);
    EXPECT_EQ(kind_refused(w->record_bytes(junk, {2}, 48000.0f)), Kind::Scene);
    // The three refusals above left the stored entries as they were.
    EXPECT_EQ(w->live_count(), 3u);
}

}  // namespace
}  // namespace orrin::synth
