/*
 * Checks the record of allocated identities and the lists of retired, dormant and absent bindings
 * that a host state carries. An AllocationHistory keeps the highest identity used for nodes,
 * effects and banks such as samples, while macros 0 to 7 are listed one by one. The tests follow
 * it from validation and merging, through inference from a state, to storage, where it is kept
 * only if it says more than inference does. The binding tests edit a fresh fixture state or pass a
 * single value and compare the refusal message, so where several rules are broken the order of the
 * checks matters.
 */
#include <gtest/gtest.h>

#include <bit>
#include <limits>
#include <string>

#include "live_fixture.hpp"
#include "orrin/synth_host/state/checks.hpp"
#include "orrin/synth_host/state/history.hpp"

namespace orrin::synth_host {
namespace {

using NormKind = NormalizationKind;

std::string error_of(const Status<HostStateError>& status) { return status ? "" : status.error().message(); }

// Sets the macro list only and leaves it as given, unsorted or with repeats, so refusals can be
// tested; the watermarks stay absent.
AllocationHistory history(std::vector<std::uint32_t> macros) {
    AllocationHistory h;
    h.macros = std::move(macros);
    return h;
}

// Values are stored as bit patterns, which keeps NaN and -0.0 exact. The default 0.5 is exact in
// binary32 too, so it passes the laws that refuse 0.1.
RetiredBinding entry(std::uint16_t slot, HostTarget target, NormalizationLaw law, double physical = 0.5,
                     double normalized = 0.5) {
    return {slot, target, std::bit_cast<std::uint64_t>(physical), std::bit_cast<std::uint64_t>(normalized), law};
}

// The fixture with its version set from its features.
State settled(State state) {
    // Must run after the last edit to the features, since the version is derived from them.
    state.version = required_state_version(state);
    return state;
}

TEST(AllocationHistoryOps, ValidateRefusals) {
    const auto with = [](auto edit) {
        AllocationHistory h;
        edit(h);
        return h;
    };
    constexpr const char* kZero = "zero allocation watermark must be absent";
    constexpr const char* kMacros = "allocation macro identities must be sorted, unique and in range";
    // Watermark 0 is refused because absence already says that nothing was allocated. Macros 0 to
    // 7 belong in the list, so maximum_macro starts at 8: 7 is refused there and 8 passes, while 8
    // is refused in the list.
    const std::pair<AllocationHistory, const char*> cases[] = {
        {with([](auto& h) { h.maximum_sample = 0; }), kZero},
        {with([](auto& h) { h.maximum_node = 0; }), kZero},
        {with([](auto& h) { h.maximum_spectrum = 0; }), kZero},
        {with([](auto& h) { h.maximum_macro = 0; }), kMacros},
        {history({0, 2, 2}), kMacros},
        {history({3, 1}), kMacros},
        {history({8}), kMacros},
        {history({0, 1, 2, 3, 4, 5, 6, 7, 7}), kMacros},
        {with([](auto& h) { h.maximum_macro = 7; }), kMacros},
        {with([](auto& h) { h.maximum_macro = 8; }), ""},
        {history({0, 1, 2, 3, 4, 5, 6, 7}), ""},
    };
    for (const auto& [h, message] : cases) EXPECT_EQ(error_of(validate(h)), message);
}

TEST(AllocationHistoryOps, NoteAndAbsorb) {
    AllocationHistory h = history({1, 7});
    note_macro(h, 5);
    EXPECT_EQ(h.macros, (std::vector<std::uint32_t>{1, 5, 7}));
    note_macro(h, 5);
    EXPECT_EQ(h.macros, (std::vector<std::uint32_t>{1, 5, 7}));
    // 12 is beyond the listed range, so it raises the watermark and the list keeps its three
    // entries.
    note_macro(h, 12);
    EXPECT_EQ(h.maximum_macro, 12u);
    EXPECT_EQ(h.macros.size(), 3u);

    AllocationHistory other = history({0});
    other.maximum_node = 4;
    other.maximum_macro = 9;  // lower than ours: kept at 12
    // On success absorb yields a bool that is true if something changed. Comparing with true
    // checks both; EXPECT_TRUE alone would accept an unchanged history too.
    EXPECT_EQ(absorb(h, other), true);
    EXPECT_EQ(h.maximum_node, 4u);
    EXPECT_EQ(h.maximum_macro, 12u);
    EXPECT_EQ(h.macros, (std::vector<std::uint32_t>{0, 1, 5, 7}));
    // A second absorb succeeds but adds nothing. This false differs from the EXPECT_FALSE below,
    // which expects an error.
    EXPECT_EQ(absorb(h, other), false);

    // A refused history leaves the absorbing one as it was, whichever side.
    const AllocationHistory before = h;
    AllocationHistory bad;
    bad.maximum_effect = 0;
    EXPECT_FALSE(absorb(h, bad));
    EXPECT_FALSE(absorb(bad, h));
    EXPECT_EQ(h, before);
}

TEST(AllocationHistoryOps, InferSkipsIdentityZeroButNotMacroZero) {
    State state = live_fixture_state();
    state.patch.nodes.front().id = synth::NodeId{0};
    state.output_effects->nodes.back().id = 0;
    state.output_effects->nodes.back().inputs.clear();
    state.patch.samples.push_back({});  // identity 0
    AllocationHistory inferred = infer_allocation_history(state);
    // Identity 0 in nodes, effects and samples leaves their watermarks absent, while macro 0 is a
    // real identity and stays listed.
    EXPECT_EQ(inferred, history({0}));

    // Targets of every list raise the watermarks; globals add nothing.
    state.bindings[3] = HostTarget::parameter({synth::NodeId{6}, vca_key().parameter});
    state.retired_bindings.push_back(entry(4, HostTarget::macro(3), NormalizationLaw::macro(false)));
    state.dormant_bindings.push_back(
        entry(5, HostTarget::output_effect({9, gain_key().parameter}), NormalizationLaw::output_effect(0, 1, false)));
    state.absent_omissions = {HostTarget::macro(20), HostTarget::global(1)};
    inferred = infer_allocation_history(state);
    EXPECT_EQ(inferred.maximum_node, 6u);
    EXPECT_EQ(inferred.maximum_effect, 9u);
    EXPECT_EQ(inferred.macros, (std::vector<std::uint32_t>{0, 3}));
    EXPECT_EQ(inferred.maximum_macro, 20u);
    EXPECT_FALSE(inferred.maximum_sample);
}

TEST(AllocationHistoryOps, StoreKeepsTheMinimalForm) {
    State state = live_fixture_state();
    synth::SampleSpec sample;
    sample.id = 4;
    sample.pcm = {0.0f};
    state.patch.samples.push_back(sample);
    state = settled(std::move(state));
    const AllocationHistory inferred = infer_allocation_history(state);

    // Storing what inference would yield anyway leaves the field absent, which keeps the state at
    // version 2 and the key out of the JSON.
    state.store_allocation_history(inferred);
    EXPECT_FALSE(state.allocations);
    EXPECT_EQ(state.version, 2u);
    EXPECT_EQ(state.write_json()->find("\"allocations\""), std::string::npos);

    AllocationHistory excess = inferred;
    // The state's highest sample is 4, so 9 is a reservation that inference cannot recover. The
    // history is then written whole, inferred values included, and the version rises to 4.
    excess.maximum_sample = 9;
    state.store_allocation_history(excess);
    ASSERT_TRUE(state.allocations);
    EXPECT_EQ(*state.allocations, excess);
    EXPECT_EQ(state.version, 4u);
    EXPECT_NE(state.write_json()->find(
                  R"("allocations":{"maximum_node":1,"maximum_effect":1,"macros":[0],"maximum_sample":9})"),
              std::string::npos);

    // A bank watermark the state already reaches is dropped.
    AllocationHistory lower = inferred;
    lower.maximum_node = 30;
    lower.maximum_sample = 3;
    // Storing replaces the earlier history: the 9 from before is gone. Sample 3 is below the
    // bank's 4 and is dropped, but node 30 exceeds the inferred 1, so a history remains.
    state.store_allocation_history(lower);
    ASSERT_TRUE(state.allocations);
    EXPECT_FALSE(state.allocations->maximum_sample);
    EXPECT_EQ(state.allocations->maximum_node, 30u);
    EXPECT_TRUE(state.check_allocation_history());
}

TEST(AllocationHistoryOps, CheckStoredHistory) {
    State base = live_fixture_state();
    base.patch.wavetables.push_back({5, {}});
    constexpr const char* kInclude =
        "explicit allocation history must include inferred identities and extra reservations";
    constexpr const char* kExceed = "explicit resource allocation history must exceed current banks";
    struct Case {
        void (*edit)(AllocationHistory&);
        const char* message;
    };
    // Three checks run in order: the history must be valid in itself, then contain the inferred
    // identities plus something extra, then name bank watermarks only above the current bank. The
    // inferred wavetable here is 5, so the case that sets just that to 5 changes nothing and stops
    // at the second check.
    const Case cases[] = {
        {[](AllocationHistory&) {}, kInclude},
        {[](AllocationHistory& h) { h.maximum_node = 0; }, "zero allocation watermark must be absent"},
        {[](AllocationHistory& h) { h.maximum_node.reset(); }, kInclude},
        {[](AllocationHistory& h) { h.macros.clear(); }, kInclude},
        {[](AllocationHistory& h) { h.maximum_wavetable = 5; }, kInclude},  // the only difference: step 4 first
        {[](AllocationHistory& h) {
             // Node 8 is the extra reservation that gets past the second check; wavetable 5 only
             // equals the bank's highest and is refused by the third.
             h.maximum_node = 8;
             h.maximum_wavetable = 5;
         },
         kExceed},
        {[](AllocationHistory& h) {
             h.maximum_node = 8;
             h.maximum_wavetable = 4;
         },
         kExceed},
        {[](AllocationHistory& h) {
             h.maximum_node = 8;
             h.maximum_wavetable = 6;
         },
         ""},
        {[](AllocationHistory& h) {
             h.maximum_node = 8;
             // A bank watermark may be left out although inference gives 5; leaving out
             // maximum_node, as above, is refused.
             h.maximum_wavetable.reset();
         },
         ""},
        {[](AllocationHistory& h) {
             note_macro(h, 4);
             h.maximum_wavetable.reset();
         },
         ""},
    };
    for (const Case& c : cases) {
        State state = base;
        AllocationHistory stored = infer_allocation_history(state);
        c.edit(stored);
        // Assigned directly, because store_allocation_history would drop the redundant forms under
        // test.
        state.allocations = stored;
        EXPECT_EQ(error_of(state.check_allocation_history()), c.message);
    }
}

TEST(AllocationHistoryOps, WithAllocationHistory) {
    State state = settled(live_fixture_state());
    AllocationHistory explicit_history = history({2});
    explicit_history.maximum_node = 40;
    // The given history is merged with the inferred one: macro 2 joins the fixture's macro 0, and
    // node 40 replaces a lower inferred watermark.
    auto raised = State::with_allocation_history(state, explicit_history);
    ASSERT_TRUE(raised) << raised.error().message();
    EXPECT_EQ(raised->allocation_history().maximum_node, 40u);
    EXPECT_EQ(raised->allocation_history().macros, (std::vector<std::uint32_t>{0, 2}));
    EXPECT_EQ(raised->version, required_state_version(*raised));

    // Nothing to add: the history stays absent.
    auto same = State::with_allocation_history(state, AllocationHistory{});
    ASSERT_TRUE(same);
    EXPECT_FALSE(same->allocations);

    explicit_history.maximum_effect = 0;
    EXPECT_EQ(State::with_allocation_history(state, explicit_history).error().message(),
              "zero allocation watermark must be absent");
    // Removing one value breaks the control count. The history passed is valid, so the refusal
    // comes from the state. This edit stays last because it spoils the state for other calls.
    state.normalized_bits.pop_back();
    EXPECT_EQ(State::with_allocation_history(state, history({2})).error().message(),
              "unsupported host state or control count");
}

TEST(RetiredBindings, ListRules) {
    constexpr const char* kOverlap = "invalid or overlapping retired host binding";
    constexpr const char* kAbsent = "invalid or overlapping absent subset omission";
    struct Case {
        const char* name;
        void (*edit)(State&);
        const char* message;
    };
    // A retired entry may not name a target the catalog still offers under the same law; a dormant
    // one may, as long as no slot is bound to it. Under another law the target is accepted in both
    // lists. Macro 0 is in the fixture's catalog, while macros 9 and 100 upwards are not, which
    // lets those cases test one rule at a time.
    const Case cases[] = {
        {"1024 retired",
         [](State& s) {
             for (std::uint16_t slot = 0; slot < 1024; ++slot) {
                 s.retired_bindings.push_back(
                     entry(slot, HostTarget::macro(100 + slot), NormalizationLaw::macro(false)));
             }
         },
         ""},
        {"1000 retired and 25 dormant",
         [](State& s) {
             // The limit covers both lists together: 1000 + 25 = 1025. Slot 1024 is also out of
             // range, but the count is reported first.
             for (std::uint16_t slot = 0; slot < 1025; ++slot) {
                 (slot < 1000 ? s.retired_bindings : s.dormant_bindings)
                     .push_back(entry(slot, HostTarget::macro(100 + slot), NormalizationLaw::macro(false)));
             }
         },
         "too many retired host bindings"},
        {"slot 1024",
         [](State& s) {
             s.retired_bindings.push_back(entry(1024, HostTarget::macro(9), NormalizationLaw::macro(false)));
         },
         kOverlap},
        {"bound slot",
         [](State& s) {
             s.bindings[3] = HostTarget::macro(0);
             s.retired_bindings.push_back(entry(3, HostTarget::macro(9), NormalizationLaw::macro(false)));
         },
         kOverlap},
        {"slot shared with a dormant entry",
         [](State& s) {
             // Targets 9 and 10 differ, so the shared slot 3 is the sole conflict.
             s.retired_bindings.push_back(entry(3, HostTarget::macro(9), NormalizationLaw::macro(false)));
             s.dormant_bindings.push_back(entry(3, HostTarget::macro(10), NormalizationLaw::macro(false)));
         },
         kOverlap},
        {"dormant target bound elsewhere",
         [](State& s) {
             s.bindings[0] = HostTarget::macro(0);
             s.dormant_bindings.push_back(entry(5, HostTarget::macro(0), NormalizationLaw::macro(false)));
         },
         kOverlap},
        {"dormant target bound elsewhere, binary64 laws, another law",
         [](State& s) {
             s.bindings[0] = HostTarget::macro(0);
             s.dormant_bindings.push_back(entry(5, HostTarget::macro(0), NormalizationLaw::macro(true)));
         },
         ""},
        {"dormant target bound elsewhere, binary64 laws, the same law",
         [](State& s) {
             s.version = 9;
             s.bindings[0] = HostTarget::macro(0);
             s.dormant_bindings.push_back(entry(5, HostTarget::macro(0), NormalizationLaw::macro(false)));
         },
         kOverlap},
        {"retired target in the catalog with its live law",
         [](State& s) { s.retired_bindings.push_back(entry(5, HostTarget::macro(0), NormalizationLaw::macro(false))); },
         kOverlap},
        {"retired target in the catalog with another law, binary64 laws",
         [](State& s) { s.retired_bindings.push_back(entry(5, HostTarget::macro(0), NormalizationLaw::macro(true))); },
         ""},
        {"dormant target in the catalog, unbound",
         [](State& s) { s.dormant_bindings.push_back(entry(5, HostTarget::macro(0), NormalizationLaw::macro(false))); },
         ""},
        {"cold global",
         [](State& s) { s.retired_bindings.push_back(entry(5, HostTarget::global(6), NormalizationLaw::global(6))); },
         "cold global controls cannot own automation identities"},
        {"normalized 1.0",
         [](State& s) {
             s.retired_bindings.push_back(entry(5, HostTarget::macro(9), NormalizationLaw::macro(false), 0.5, 1.0));
         },
         ""},
        {"normalized -0.0",
         [](State& s) {
             // -0.0 equals 0 in a comparison and so lies within 0 to 1.
             s.retired_bindings.push_back(entry(5, HostTarget::macro(9), NormalizationLaw::macro(false), 0.5, -0.0));
         },
         ""},
        {"normalized 1.0000001",
         [](State& s) {
             s.retired_bindings.push_back(
                 entry(5, HostTarget::macro(9), NormalizationLaw::macro(false), 0.5, 1.0000001));
         },
         "invalid retired normalized value"},
        {"normalized NaN",
         [](State& s) {
             s.dormant_bindings.push_back(entry(5, HostTarget::macro(9), NormalizationLaw::macro(false), 0.5,
                                                std::numeric_limits<double>::quiet_NaN()));
         },
         "invalid retired normalized value"},
        {"physical value checked",
         [](State& s) {
             // 0.1 has no exact binary32 form, which the law built with macro(false) demands;
             // macro(true) accepts it in ValueRules below.
             s.retired_bindings.push_back(entry(5, HostTarget::macro(9), NormalizationLaw::macro(false), 0.1));
         },
         "invalid retired macro physical value"},
        {"absent omission in the catalog", [](State& s) { s.absent_omissions = {HostTarget::macro(0)}; }, kAbsent},
        {"absent omission twice",
         [](State& s) {
             s.absent_omissions = {HostTarget::macro(9), HostTarget::macro(9)};
         },
         kAbsent},
        {"absent omission of a retired target",
         [](State& s) {
             // Macro 9 is accepted as an omission alone, as the last case shows; the retired entry
             // for it causes the refusal.
             s.retired_bindings.push_back(entry(5, HostTarget::macro(9), NormalizationLaw::macro(false)));
             s.absent_omissions = {HostTarget::macro(9)};
         },
         kAbsent},
        {"absent cold global", [](State& s) { s.absent_omissions = {HostTarget::global(6)}; },
         "cold global controls cannot own automation identities"},
        {"absent omission elsewhere", [](State& s) { s.absent_omissions = {HostTarget::macro(9)}; }, ""},
    };
    for (const Case& c : cases) {
        State state = live_fixture_state();
        c.edit(state);
        state = settled(std::move(state));
        EXPECT_EQ(error_of(state.check_retired_bindings()), c.message) << c.name;
    }
}

TEST(RetiredBindings, ValueRules) {
    const HostTarget parameter = HostTarget::parameter(vca_key());
    const HostTarget effect = HostTarget::output_effect(gain_key());
    const HostTarget macro = HostTarget::macro(2);
    const HostTarget global = HostTarget::global(0);
    // Despite its name it builds a parameter law of whatever kind is given. The last argument is
    // the authoring maximum, which may exceed max and then bounds the physical value: with a range
    // of 0 to 1, 1.5 passes with top 2 and is refused with top 1.
    const auto linear = [](NormKind kind, double min, double max, double top) {
        return NormalizationLaw::parameter(kind, min, max, top);
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Read from the shared control law, so the case follows the default if that changes.
    const double global_default = synth::ControlLaw::of(*synth::global_control(0)).default_value;
    struct Case {
        NormalizationLaw law;
        HostTarget target;
        double physical;
        const char* message;
    };
    // Covers the shape of the law, its fit to the target and the value. LinearParameter refuses
    // 0.1, whose nearest float is about 0.1000000015, and LinearParameter64 takes it. A
    // logarithmic range cannot start at 0, an output effect range of 1 to 1 is empty, and a top of
    // 1 below max 2 is refused. The integer kind refuses 2.5. For a global, a law of another
    // control and a value such as 1e300 give the same message.
    const Case cases[] = {
        {linear(NormKind::LinearParameter, 0, 1, 1), parameter, 0.1,
         "retired parameter must retain its shared f32 domain"},
        {linear(NormKind::LinearParameter64, 0, 1, 1), parameter, 0.1, ""},
        {linear(NormKind::LinearParameter64, 0, 1, 1), parameter, 1.5,
         "retired physical value is outside its saved shared domain"},
        {linear(NormKind::LinearParameter, 0, 1, 2), parameter, 1.5, ""},  // up to the authoring maximum
        {linear(NormKind::LinearParameter, 0, 1, 1), parameter, nan, "non-finite retired physical value"},
        {linear(NormKind::LogarithmicParameter, 0, 1, 1), parameter, 0.5, "invalid retired normalization range"},
        {linear(NormKind::LinearParameter, 0, 2, 1), parameter, 0.5, "invalid retired normalization range"},
        {linear(NormKind::LinearParameter, 0, 0.1, 1), parameter, 0.05,
         "retired parameter must retain its shared f32 domain"},
        {linear(NormKind::IntegerParameter64, 0, 8, 8), parameter, 2.5,
         "retired parameter must retain its shared f32 domain"},
        {NormalizationLaw::macro(false), parameter, 0.5, "retired target has an incompatible normalization law"},
        {NormalizationLaw::output_effect(0, 1, true), effect, 0.5,
         "retired physical value is outside its saved shared domain"},
        {NormalizationLaw::output_effect(1, 1, false), effect, 1.0, "invalid retired normalization range"},
        {NormalizationLaw::output_effect(-1, 1, false), effect, 0.25, ""},
        {linear(NormKind::LinearParameter, 0, 1, 1), effect, 0.5,
         "retired target has an incompatible normalization law"},
        {NormalizationLaw::macro(false), macro, 0.1, "invalid retired macro physical value"},
        {NormalizationLaw::macro(true), macro, 0.1, ""},
        {NormalizationLaw::macro(true), macro, 1.5, "invalid retired binary64 Macro value"},
        {NormalizationLaw::global(0), macro, 0.5, "retired target has an incompatible normalization law"},
        {NormalizationLaw::global(0), global, global_default, ""},
        {NormalizationLaw::global(1), global, global_default, "retired global value has an incompatible shared law"},
        {NormalizationLaw::global(0), global, 1e300, "retired global value has an incompatible shared law"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(error_of(check_retired_value(c.law, c.target, c.physical)), c.message)
            << static_cast<int>(c.law.kind) << " " << c.physical;
    }
}

}  // namespace
}  // namespace orrin::synth_host
