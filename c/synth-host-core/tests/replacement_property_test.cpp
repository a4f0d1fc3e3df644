// Random sequences of replacements against a small model of the slots: a
// slot once tied to a target (bound, retired or dormant) keeps that target,
// the history only grows, the version is the one the features require and
// every result validates; rebuilding with the same sound changes nothing.
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <random>

#include "orrin/synth_host/runtime/live/catalog.hpp"
#include "orrin/synth_host/state/checks.hpp"
#include "orrin/synth_host/state/history.hpp"
#include "replacement_fixture.hpp"

namespace orrin::synth_host {
namespace {

// Each of the low four bits of lfos stands for one node: 0b0101 gives nodes 50 and 52.
struct Sound {
    std::uint8_t lfos = 0b0001;  // nodes 50..53
    bool binary64_mapping = false;
    bool echo = true;
    bool gain = false;
    float capacity = 1000.0f;

    synth::Patch patch() const {
        // The shape's own first LFO is switched off because it would also be node 50, and bit 0
        // would then add the same id twice.
        synth::Patch p = SoundShape{.first_lfo = false, .binary64_mapping = binary64_mapping}.patch();
        // The mapping precision converts the macro values; the extra nodes carry no mapping.
        for (std::uint32_t i = 0; i < 4; ++i) {
            if (lfos & (1u << i)) p.nodes.push_back(extra_lfo(50 + i));
        }
        return p;
    }
    fx::EffectDocument effects() const {
        fx::EffectDocument e;
        // Carries the id of the latest node, so each effect feeds the next. With both, the chain
        // is 0, 1, 2 and the output is 2; with gain alone, node 2 reads input 0; with neither, the
        // output is 0.
        std::uint32_t last = 0;
        if (echo) {
            e.nodes.push_back(fx::EffectNodeSpec(1, fx::EffectKind::echo(capacity)).with_input(last, 1.0));
            last = 1;
        }
        if (gain) {
            e.nodes.push_back(
                fx::EffectNodeSpec(2, fx::EffectKind::plain(fx::EffectKindCode::Gain)).with_input(last, 1.0));
            last = 2;
        }
        e.output = last;
        return e;
    }
};

class Sounds {
public:
    // The returned reference stays valid while further sounds are added, since inserting into a
    // std::map does not move its elements.
    const CompiledPatchHandle& of(const Sound& s) {
        // LFO bits take 0 to 15 and the precision adds 16, so 0b0101 with binary64 gives 21. Echo,
        // gain and capacity are left out because patch() does not read them; a new field that it
        // does read must join the key.
        const int key = s.lfos | (s.binary64_mapping ? 16 : 0);
        auto at = cache_.find(key);
        if (at == cache_.end()) at = cache_.emplace(key, compiled_sound(s.patch())).first;
        return at->second;
    }

private:
    std::map<int, CompiledPatchHandle> cache_;
};

Sound mutate(Sound s, std::mt19937& rng) {
    switch (rng() % 5) {
        case 0: s.lfos ^= static_cast<std::uint8_t>(1u << (rng() % 4)); break;
        case 1: s.echo = !s.echo; break;
        case 2: s.gain = !s.gain; break;
        // This can also hit while the echo is off. The effects then stay the same, and the new
        // capacity shows up once the echo returns.
        case 3: s.capacity = s.capacity == 1000.0f ? 2000.0f : 1000.0f; break;
        case 4:
            // Rarely: binary64 laws stay in use once the state carries them.
            if (rng() % 8 == 0) s.binary64_mapping = !s.binary64_mapping;
            break;
    }
    return s;
}

BindingSelection random_selection(const Sound& s, std::mt19937& rng) {
    const std::uint32_t kind = rng() % 4;
    if (kind == 0) return BindingSelection::automatic_new_targets();
    std::vector<HostTarget> list;
    for (const HostTarget& t : LiveCatalog::targets(s.patch(), s.effects())) {
        // Keeps each target with a chance of two in three, so lists are usually partial and some
        // targets of the sound go unnamed.
        if (rng() % 3 != 0) list.push_back(t);
    }
    if (rng() % 6 == 0) list.clear();
    // The targets arrive sorted, so shuffling is what makes the order of the selection vary.
    std::shuffle(list.begin(), list.end(), rng);
    if (kind == 1) return BindingSelection::explicit_targets(std::move(list));
    if (kind == 2) return BindingSelection::replace(std::move(list));
    return BindingSelection::replace_with_policy(std::move(list),
                                                 rng() % 2 ? NewTargetPolicy::Manual : NewTargetPolicy::Automatic);
}

// The slot model: the target a slot was ever tied to.
using Owners = std::array<std::optional<HostTarget>, 1024>;

void expect_owners_kept(const State& state, Owners& owners, int sequence) {
    const auto tie = [&](std::uint16_t slot, const HostTarget& target) {
        // The first target seen in a slot is recorded and never overwritten. A slot that is freed
        // and given to another target many steps later therefore still fails.
        if (!owners[slot]) owners[slot] = target;
        EXPECT_EQ(*owners[slot], target) << "sequence " << sequence << " slot " << slot;
    };
    for (std::uint16_t slot = 0; slot < 1024; ++slot) {
        if (state.bindings[slot]) tie(slot, *state.bindings[slot]);
    }
    for (const RetiredBinding& b : state.retired_bindings) tie(b.slot, b.target);
    for (const RetiredBinding& b : state.dormant_bindings) tie(b.slot, b.target);
}

TEST(ReplacementProperty, RandomBuildSequencesKeepTheInvariants) {
    // A fixed seed makes the generator repeat the same numbers, so the sequence and step printed
    // on failure can be found again.
    std::mt19937 rng(177);
    Sounds sounds;
    const Sound first;
    const PreparedState initial = initial_host_state(sounds.of(first)).value();
    for (int sequence = 0; sequence < 2000 && !HasFailure(); ++sequence) {
        PreparedState current = initial;
        Sound sound = first;
        sound.echo = false;  // the initial document's effects
        Owners owners;
        expect_owners_kept(current.state, owners, sequence);
        const int steps = 1 + static_cast<int>(rng() % 8);
        for (int step = 0; step < steps; ++step) {
            sound = mutate(sound, rng);
            const BindingSelection selection = random_selection(sound, rng);
            auto built = ReplacementDocument::build(current, sounds.of(sound), sound.effects(), selection);
            ASSERT_TRUE(built) << "sequence " << sequence << " step " << step << ": " << built.error().message();
            const State& next = built->state;
            EXPECT_TRUE(validate_host_state(next));
            EXPECT_EQ(next.version, required_state_version(next));
            AllocationHistory grown = next.allocation_history();
            // Merges the older history into a copy of the newer one. False means that the merge
            // added nothing, so every older entry was still there.
            EXPECT_EQ(absorb(grown, current.state.allocation_history()), false) << "history shrank";
            expect_owners_kept(next, owners, sequence);
            // Must come after the checks, because next refers into built and the move takes its
            // contents away.
            current = std::move(*built);
        }
        // At least one step has run, so current was built from exactly this sound and these
        // effects. The automatic policy then finds no new target to bind, and the whole state has
        // to come out equal.
        const auto same = ReplacementDocument::build(current, sounds.of(sound), sound.effects(),
                                                     BindingSelection::automatic_new_targets());
        ASSERT_TRUE(same);
        EXPECT_EQ(same->state, current.state) << "sequence " << sequence;
    }
}

}  // namespace
}  // namespace orrin::synth_host
