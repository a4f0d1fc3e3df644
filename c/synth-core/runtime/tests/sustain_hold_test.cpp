/*
 * Checks which calls SustainHoldInstrument passes to the instrument it wraps, and which note ends
 * it holds back while the pedal is down. Calls go into the wrapper, and the recording instrument
 * behind it appends a line of text for those that arrive, so a missing line means the call was
 * held or dropped. Note ends come in two forms, by key and by note id, and both are covered. Order
 * matters in the comparisons: held offs must arrive before the pedal release itself.
 */
#include "orrin/synth/instrument/sustain/sustain_hold.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace orrin::synth {
namespace {

// Records the slots it receives as short texts.
struct RecordingInstrument final : Instrument {
    // Borrowed, so the vector must outlive this instrument.
    std::vector<std::string>* log;
    bool pedal_aware = false;
    bool independent = true;
    // Follows the id-based On and Off events, and tests also edit it directly to start or end a
    // note without a log line. Key-based calls leave it alone.
    std::set<NoteId> sounding;

    explicit RecordingInstrument(std::vector<std::string>* l) : log(l) {}

    void note_on(std::uint8_t key, float, float) override { log->push_back("on " + std::to_string(key)); }
    void note_off(std::uint8_t key) override { log->push_back("off " + std::to_string(key)); }
    void sustain_pedal(bool down) override { log->push_back(down ? "pedal down" : "pedal up"); }
    bool handles_sustain() const override { return pedal_aware; }
    bool supports_independent_notes() const override { return independent; }
    bool is_note_sounding(NoteId id) const override { return sounding.contains(id); }
    // Capital "On" and "Off" carry note ids, while lower-case "on" and "off" carry keys. The
    // result is true for every event, so a false seen through the wrapper was decided by the
    // wrapper.
    bool handle_note_event(const IdentifiedEvent& e) override {
        if (const auto* off = std::get_if<identified::Off>(&e)) {
            log->push_back("Off " + std::to_string(off->id));
            sounding.erase(off->id);
        } else if (const auto* on = std::get_if<identified::On>(&e)) {
            log->push_back("On " + std::to_string(on->start.id));
            sounding.insert(on->start.id);
        } else {
            // Logs the position in the variant, so reordering its alternatives changes the
            // expected texts.
            log->push_back("event " + std::to_string(e.index()));
        }
        return true;
    }
    void all_notes_off() override { log->push_back("all notes off"); }
    void all_sound_off() override { log->push_back("all sound off"); }
    void apply_update(const InstrumentUpdate&) override { log->push_back("update"); }
    void render(std::span<float>, std::span<float>) override { log->push_back("render"); }
    bool is_idle() const override { return true; }
    std::size_t active_voice_count() const override { return 0; }
    bool is_key_sounding(std::uint8_t) const override { return false; }
    void reset() override { log->push_back("reset"); }
};

// The recorder keeps a pointer to `log`, so moving a Wrapped would leave it pointing into the old
// object. `log` is declared first and therefore destroyed after the wrapper.
struct Wrapped {
    std::vector<std::string> log;
    RecordingInstrument* inner;
    std::unique_ptr<SustainHoldInstrument> wrapper;

    explicit Wrapped(bool pedal_aware = false) {
        auto r = std::make_unique<RecordingInstrument>(&log);
        r->pedal_aware = pedal_aware;
        // Taken before the move, because `r` is null afterwards; the wrapper owns the object.
        inner = r.get();
        wrapper = std::make_unique<SustainHoldInstrument>(std::move(r));
    }
    // Empties the log as well, so the next comparison sees only later calls.
    std::vector<std::string> take() { return std::exchange(log, {}); }
};

using Log = std::vector<std::string>;

TEST(SustainHold, RemembersKeyOffsAndDeliversThemInKeyOrderAtPedalUp) {
    Wrapped w;
    auto& s = *w.wrapper;
    s.sustain_pedal(true);
    s.note_on(60, 0.0f, 0.8f);
    s.note_on(64, 0.0f, 0.8f);
    s.note_off(64);
    s.note_off(60);
    // The repeated off adds nothing: key 60 is released once.
    s.note_off(60);
    EXPECT_EQ(w.take(), (Log{"pedal down", "on 60", "on 64"}));
    s.sustain_pedal(false);
    EXPECT_EQ(w.take(), (Log{"off 60", "off 64", "pedal up"}));
    // The pedal is already up, so this is not passed on.
    s.sustain_pedal(false);
    EXPECT_TRUE(w.take().empty());
}

TEST(SustainHold, ANewNoteCancelsTheRememberedOffAndVelocityZeroIsRemembered) {
    Wrapped w;
    auto& s = *w.wrapper;
    s.sustain_pedal(true);
    s.note_off(60);
    s.note_on(60, 0.0f, 0.8f);
    s.note_on(61, 0.0f, 0.0f);
    s.note_on(200, 0.0f, 0.5f);  // treated as key 127
    s.sustain_pedal(false);
    EXPECT_EQ(w.take(), (Log{"pedal down", "on 60", "on 127", "off 61", "pedal up"}));
    // With the pedal up, a NaN velocity counts as a note end and goes through at once.
    s.note_on(62, 0.0f, std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(w.take(), (Log{"off 62"}));
}

TEST(SustainHold, AllNotesOffDropsRememberedOffs) {
    Wrapped w;
    auto& s = *w.wrapper;
    s.sustain_pedal(true);
    s.note_off(60);
    s.all_notes_off();
    // Nothing is logged here, since all_notes_off also left the wrapper's pedal up; the next press
    // is therefore passed on as a new one.
    s.sustain_pedal(false);
    s.sustain_pedal(true);
    EXPECT_EQ(w.take(), (Log{"pedal down", "all notes off", "pedal down"}));
}

TEST(SustainHold, HoldsIndependentOffsAndForgetsThemWhenTheNoteRestarts) {
    Wrapped w;
    auto& s = *w.wrapper;
    const auto on = [](NoteId id) {
        return identified::On{
            NoteStart{.id = id, .pitch = 60, .detune_cents = 0.0f, .velocity = 0.5f, .expression = {}}};
    };
    s.handle_note_event(on(1));
    s.handle_note_event(on(2));
    s.sustain_pedal(true);
    EXPECT_TRUE(s.handle_note_event(identified::Off{1}));
    EXPECT_TRUE(s.handle_note_event(identified::Off{2}));
    EXPECT_FALSE(s.handle_note_event(identified::Off{9}));  // not sounding
    EXPECT_TRUE(s.handle_note_event(on(2)));                // restarted: its off is forgotten
    // A KeyUp is not held: it arrives as "event 5" while the Off for note 1 still waits.
    EXPECT_TRUE(s.handle_note_event(identified::KeyUp{1, 3}));
    s.sustain_pedal(false);
    EXPECT_EQ(w.take(), (Log{"On 1", "On 2", "pedal down", "On 2", "event 5", "Off 1", "pedal up"}));
}

TEST(SustainHold, AnOffBeyondThePendingSlotsIsDeliveredAtOnce) {
    Wrapped w;
    auto& s = *w.wrapper;
    // Ids 0 to 64 make 65 sounding notes, one more than the 64 offs that can wait.
    for (NoteId id = 0; id < 65; ++id) w.inner->sounding.insert(id);
    s.sustain_pedal(true);
    for (NoteId id = 0; id < 64; ++id) ASSERT_TRUE(s.handle_note_event(identified::Off{id}));
    w.take();
    EXPECT_TRUE(s.handle_note_event(identified::Off{64}));
    EXPECT_EQ(w.take(), (Log{"Off 64"}));
    // A slot whose note stopped sounding is reused instead.
    w.inner->sounding.insert(64);
    // Note 5 ends behind the wrapper's back, so its waiting off is stale and its slot can take the
    // off for 64.
    w.inner->sounding.erase(5);
    EXPECT_TRUE(s.handle_note_event(identified::Off{64}));
    EXPECT_TRUE(w.take().empty());
}

TEST(SustainHold, AnInnerInstrumentThatHandlesThePedalSeesEverySlotUnchanged) {
    Wrapped w(true);
    auto& s = *w.wrapper;
    EXPECT_TRUE(s.handles_sustain());
    s.sustain_pedal(true);
    s.note_on(200, 0.0f, 0.8f);
    s.note_on(61, 0.0f, 0.0f);
    s.note_off(200);
    // Id 4 is not sounding, yet its Off still goes through, unlike the refusal when the wrapper
    // does the holding.
    s.handle_note_event(identified::Off{4});
    s.sustain_pedal(false);
    s.all_notes_off();
    float l[4]{}, r[4]{};
    s.render(l, r);
    s.apply_update(SubtractiveConfig{});
    s.reset();
    EXPECT_EQ(w.take(), (Log{"pedal down", "on 200", "on 61", "off 200", "Off 4", "pedal up", "all notes off", "render",
                             "update", "reset"}));
    EXPECT_FALSE(Wrapped(false).wrapper->handles_sustain());
}

}  // namespace
}  // namespace orrin::synth
