/*
 * Drives the owner's observation tap from both ends. The control side selects probe rows under a
 * session revision and a ticket of its own choosing; render_block samples the selected rows into
 * packets; observation_snapshot hands those packets out and removes them. Tickets order the
 * caller's requests, while tokens number the selections sent to one session's tap. An installation
 * opens a new tap whose tokens start at 1 again, with ticket and selection carried over. The last
 * test runs rendering and selecting on two threads at once.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "host_input_fake.hpp"
#include "orrin/synth_host/runtime/owner/owner.hpp"
#include "orrin/testing/allocation_guard.hpp"
#include "session_fixture.hpp"

namespace orrin::synth_host {
namespace {

std::unique_ptr<Owner> observed_owner() {
    auto owner = Owner::create(initial_state_zero());
    // The error is read only when the expectation fails, since the streamed message is not
    // evaluated otherwise.
    EXPECT_TRUE(owner) << owner.error().message();
    return std::move(owner).value();
}

// Row 0 the first output of the first node that has one, row 1 the first
// stored parameter of the first node that has one.
synth::ProbeRequest output_and_parameter(const synth::Patch& patch) {
    synth::ProbeRequest probe;
    for (const synth::NodeSpec& node : patch.nodes) {
        // A row is filled while it is still Empty, so later nodes cannot replace the first match.
        // The two rows may come from different nodes: one without outputs can still supply the
        // parameter. Row 2 stays empty.
        if (probe.rows[0].kind == synth::ProbeRow::Kind::Empty && !node.kind.outputs().empty()) {
            probe.rows[0].kind = synth::ProbeRow::Kind::NodeOutput;
            probe.rows[0].node = node.id;
        }
        if (probe.rows[1].kind == synth::ProbeRow::Kind::Empty && !node.parameters.empty()) {
            probe.rows[1].kind = synth::ProbeRow::Kind::Parameter;
            probe.rows[1].parameter = {node.id, node.parameters.id_at(0)};
        }
    }
    // The sampling checks rely on both rows, so a patch offering no output or no parameter is
    // reported here and not as a puzzling failure later.
    EXPECT_NE(probe.rows[0].kind, synth::ProbeRow::Kind::Empty);
    EXPECT_NE(probe.rows[1].kind, synth::ProbeRow::Kind::Empty);
    return probe;
}

// Turns acceptance into text as well, so accepted and refused cases fit in one table and a
// mismatch prints the reason.
std::string observation_refusal(const Status<HostStateError>& s) {
    return s ? std::string("(accepted)") : s.error().message();
}

TEST(OwnerObservation, SelectionsNeedTheLatestSessionAndANewerTicket) {
    auto owner = observed_owner();
    const std::uint64_t id = owner->identity();
    const synth::ProbeRequest probe = output_and_parameter(owner->state().patch);
    synth::ProbeRequest other = probe;
    // Differs from the first probe only in its emptied parameter row, enough to make the same
    // ticket conflict.
    other.rows[1] = {};
    synth::ProbeRequest missing = probe;
    // Rows 0 and 1 remain valid; row 2 names a node outside the patch, so it alone causes the
    // refusal.
    missing.rows[2].kind = synth::ProbeRow::Kind::NodeOutput;
    missing.rows[2].node = synth::NodeId{0xFFFF'FFF0};

    // Starting at ticket 3 leaves room for an older one, 2, and shows that tickets need not start
    // at 1.
    ASSERT_EQ(observation_refusal(owner->set_observation({id, 1}, 3, probe)), "(accepted)");
    constexpr std::string_view kStaleTicket = "stale or conflicting observation selection ticket";
    // The cases run in order against ticket 3 and token 1, and none may change that. Each refused
    // case has a single thing wrong: the foreign sessions, for example, come with the new ticket
    // 4, so the ticket cannot be what is refused. Repeating the ticket with the same probe is
    // accepted without sending anything.
    const struct {
        const char* what;
        SessionRevision expected;
        std::uint64_t ticket;
        std::optional<synth::ProbeRequest> probe;
        std::string_view text;
    } cases[] = {
        {"a later session", {id, 2}, 4, probe, "stale or foreign session revision"},
        {"another owner", {id + 1000, 1}, 4, probe, "stale or foreign session revision"},
        {"ticket 0", {id, 1}, 0, probe, kStaleTicket},
        {"an older ticket", {id, 1}, 2, probe, kStaleTicket},
        {"the same ticket, another probe", {id, 1}, 3, other, kStaleTicket},
        {"the same ticket, no probe", {id, 1}, 3, std::nullopt, kStaleTicket},
        {"a tap the patch lacks", {id, 1}, 4, missing, "graph probe address 0 is unavailable"},
        {"the same ticket and probe", {id, 1}, 3, probe, "(accepted)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(observation_refusal(owner->set_observation(c.expected, c.ticket, c.probe)), c.text) << c.what;
        // Nothing moved: one selection was sent, under token 1.
        const HostedObservationSnapshot s = owner->observation_snapshot();
        EXPECT_EQ(s.ticket, 3u) << c.what;
        EXPECT_EQ(s.token, 1u) << c.what;
        EXPECT_EQ(s.selection, probe) << c.what;
    }
    // A newer ticket without a probe rests the tap; clearing returns to 0.
    ASSERT_EQ(observation_refusal(owner->set_observation({id, 1}, 5, std::nullopt)), "(accepted)");
    // The ticket jumped from 3 to 5 but the token went from 1 to 2: refused and repeated requests
    // use up no token.
    EXPECT_EQ(owner->observation_snapshot().token, 2u);
    ASSERT_TRUE(owner->clear_observation());
    const HostedObservationSnapshot cleared = owner->observation_snapshot();
    EXPECT_EQ(cleared.ticket, 0u);
    EXPECT_FALSE(cleared.selection.has_value());
    // Ticket 1 was older than 5 before the clear; with the ticket back at 0 it counts as new.
    EXPECT_EQ(observation_refusal(owner->set_observation({id, 1}, 1, probe)), "(accepted)");
}

// Checks a batch of packets that must all come from one stream, one token and one probe, taken
// from a held note of pitch 60. An empty batch fails at once, as the loop would otherwise check
// nothing.
void expect_sampled(const HostedObservationSnapshot& s, SessionRevision stream, std::uint64_t token,
                    const synth::ProbeRequest& probe) {
    ASSERT_GT(s.count, 0u);
    EXPECT_EQ(s.stream, stream);
    EXPECT_EQ(s.source_rate, 48000u);
    EXPECT_EQ(s.applied_token, token);
    // Starting from 0 with a strict comparison means the first packet lies after frame 0 and no
    // two packets share a frame or run backwards.
    std::uint64_t frame = 0;
    for (std::size_t i = 0; i < s.count; ++i) {
        const ObservationPacket& p = s.packets[i];
        ASSERT_TRUE(p.tag.has_value());
        EXPECT_EQ(p.tag->session, stream);
        EXPECT_EQ(p.token, token);
        EXPECT_EQ(p.selection.probe, probe);
        EXPECT_EQ(p.sample_rate_hz, 48000u);
        EXPECT_GT(p.frame, frame);
        frame = p.frame;
        // The result holds either a sample or an observation error; a null pointer means the
        // error, whose text is then printed.
        const auto* sample = std::get_if<ProbeSnapshot>(&p.result);
        ASSERT_NE(sample, nullptr) << std::get<synth::ObservationError>(p.result).message();
        EXPECT_NE(sample->activation, 0u);
        EXPECT_EQ(sample->voice.pitch, 60u);
        ASSERT_TRUE(sample->values[0].has_value());
        // An output has a current value and nothing else. A parameter also reports its base and
        // target. The empty third row yields no value.
        EXPECT_FALSE(sample->values[0]->base.has_value());
        ASSERT_TRUE(sample->values[1].has_value());
        EXPECT_TRUE(sample->values[1]->base.has_value() && sample->values[1]->target.has_value());
        EXPECT_FALSE(sample->values[2].has_value());
    }
}

// A held note observed block after block: the audio side serves the tap
// without allocating, the control side reads each packet once, and an
// installation carries the selection over to the new session's tap.
TEST(OwnerObservation, AHeldNoteIsSampledWithoutAllocatingAndTheSelectionSurvivesAnInstall) {
    auto owner = observed_owner();
    const std::uint64_t id = owner->identity();
    const synth::ProbeRequest probe = output_and_parameter(owner->state().patch);
    ScriptedHostInput note;
    note.events = {note_on(1, 0, 60)};
    const ScriptedHostInput quiet;
    std::vector<float> left(256), right(256);
    // The note starts before anything is selected, so this block yields no packets and the count
    // below covers just the twenty blocks that follow.
    ASSERT_TRUE(owner->render_block(left, right, note));
    ASSERT_TRUE(owner->set_observation(owner->session_revision(), 1, probe));
    {
        // Inputs and buffers are built before the guard opens, leaving render_block as the only
        // work it measures.
        testing::AllocationGuard guard;
        for (int block = 0; block < 20; ++block) ASSERT_TRUE(owner->render_block(left, right, quiet));
        EXPECT_EQ(guard.counts().allocations, 0u);
        EXPECT_EQ(guard.counts().frees, 0u);
    }
    // 5120 frames at one packet per 480 frames.
    const HostedObservationSnapshot first = owner->observation_snapshot();
    // 20 x 256 = 5120 frames hold ten full intervals of 480, which makes 4800; the other 320 are
    // not enough for an eleventh packet.
    EXPECT_EQ(first.count, 10u);
    expect_sampled(first, {id, 1}, 1, probe);
    EXPECT_EQ(owner->observation_snapshot().count, 0u);  // each packet is read once

    ASSERT_TRUE(owner->install(initial_state_zero(), owner->setup()));
    // Read before the new session has rendered: stream, ticket and selection already describe it.
    const HostedObservationSnapshot carried = owner->observation_snapshot();
    EXPECT_EQ(carried.stream, (SessionRevision{id, 2}));
    EXPECT_EQ(carried.token, 1u);  // the new tap's first
    EXPECT_EQ(carried.ticket, 1u);
    EXPECT_EQ(carried.selection, probe);
    // The installed session starts without notes, so the note is sent again. This block is also
    // the one that switches to that session.
    ASSERT_TRUE(owner->render_block(left, right, note));
    for (int block = 0; block < 10; ++block) ASSERT_TRUE(owner->render_block(left, right, quiet));
    expect_sampled(owner->observation_snapshot(), {id, 2}, 1, probe);

    ASSERT_TRUE(owner->clear_observation());
    for (int block = 0; block < 10; ++block) ASSERT_TRUE(owner->render_block(left, right, quiet));
    // Ten more blocks, the same number as before, now yield nothing, although the note is still
    // held.
    EXPECT_EQ(owner->observation_snapshot().count, 0u);
}

// The audio thread renders a held note and serves each session's tap while
// the UI thread moves the selection on, installs sessions and reads the
// packets: the audio side allocates and frees nothing, and every packet read
// belongs to the snapshot's stream and a token it has sent.
TEST(OwnerObservationConcurrent, SelectionsAndInstallsWhileTheTapIsServed) {
    constexpr int kBlocks = 4000;
    auto owner = observed_owner();
    const PreparedState prepared = initial_state_zero();
    const synth::ProbeRequest probe = output_and_parameter(owner->state().patch);
    // Consecutive rounds use different probes, so a packet labelled with the wrong token would
    // show the wrong rows.
    synth::ProbeRequest output_only = probe;
    output_only.rows[1] = {};
    std::atomic<bool> done{false};
    std::atomic<int> rendered{0};
    // Written by the audio thread and read after the join, which orders the two accesses; it needs
    // no atomic.
    testing::HeapCounts audio_heap;
    std::thread audio([&] {
        std::vector<float> left(64), right(64);
        // Each installed session starts without notes: a new one every 64
        // blocks.
        std::vector<ScriptedHostInput> notes(kBlocks / 64 + 1);
        for (std::size_t i = 0; i < notes.size(); ++i)
            notes[i].events = {note_on(static_cast<std::int32_t>(i + 1), 0, 60)};
        const ScriptedHostInput quiet;
        testing::AllocationGuard guard;
        for (int block = 0; block < kBlocks; ++block) {
            const ScriptedHostInput& input = block % 64 == 0 ? notes[static_cast<std::size_t>(block / 64)] : quiet;
            // A refused block is recorded and the loop goes on, so done is still set at the end
            // and the other thread's loop can stop.
            if (!owner->render_block(left, right, input)) ADD_FAILURE() << "block " << block;
            rendered.store(block + 1);
        }
        audio_heap = guard.counts();
        done.store(true);
    });
    std::uint64_t ticket = 0;
    std::uint64_t packets = 0;
    for (int round = 0; !done.load(); ++round) {
        const auto& selected = round % 2 == 0 ? probe : output_only;
        // Tickets keep rising across installations, because the new session takes over the last
        // one.
        ASSERT_TRUE(owner->set_observation(owner->session_revision(), ++ticket, selected));
        // Rounds 7, 15, 23 and so on install right after selecting, so the selection must reach a
        // tap that has served no block yet.
        if (round % 8 == 7) {
            ASSERT_TRUE(owner->install(prepared, owner->setup()));
        }
        // A few blocks served under this selection before it is read, so
        // the reads see packets, not only the empty start of each selection.
        const int from = rendered.load();
        while (!done.load() && rendered.load() < from + 3) std::this_thread::yield();
        const HostedObservationSnapshot s = owner->observation_snapshot();
        EXPECT_EQ(s.ticket, ticket);
        // The audio thread may still be behind the newest selection, but it cannot have applied
        // one that was not sent.
        EXPECT_LE(s.applied_token, s.token);
        for (std::size_t i = 0; i < s.count; ++i) {
            const ObservationPacket& p = s.packets[i];
            EXPECT_EQ(p.tag->session, s.stream);
            EXPECT_TRUE(p.token >= 1 && p.token <= s.token);
            // Packets under an earlier token were sampled for an earlier selection, so the probe
            // is compared for the newest token alone.
            if (p.token == s.token) {
                EXPECT_EQ(p.selection.probe, selected);
            }
        }
        packets += s.count;
        std::this_thread::yield();
    }
    audio.join();
    EXPECT_EQ(audio_heap.allocations, 0u);
    EXPECT_EQ(audio_heap.frees, 0u);
    // Single rounds may read nothing; this makes sure the packet checks above ran at least once.
    EXPECT_GT(packets, 0u);
}

}  // namespace
}  // namespace orrin::synth_host
