/*
 * Drives the patch compiler and its JSON entry points with small patches, then checks the compiled
 * program, the exact refusal text and the storage a budget still retains. Most tests start from
 * one three-node chain, add a wavetable voice when prepared sources matter, and measure the
 * expected cost by compiling once under a roomy budget. A compiled handle keeps its share of the
 * budget until it is destroyed, so scopes, moves and clears in these tests are part of what is
 * being checked. An earlier program can be passed to a later compilation, and block identity then
 * shows whether its sources were reused.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "node_fixture.hpp"
#include "orrin/synth/modular/compile/compile.hpp"
#include "orrin/synth/modular/compile/storage/queries.hpp"
#include "orrin/synth/modular/patch/patch_json.hpp"

namespace orrin::synth::compile {
namespace {

using C = NodeKindCode;

using fixture::node;

// The source endpoint is fixed at port 0 and only the destination port varies, so a test can aim
// at a second input, close a loop or pick a port that must be refused.
Cable cable(std::uint32_t from, std::uint32_t to, std::uint8_t port = 0) {
    return Cable{Endpoint{NodeId{from}, 0}, Endpoint{NodeId{to}, port}, MappingValue::binary32(0.5f),
                 MappingValue::binary32(0.0f)};
}

// The nodes are listed as 3, 1, 2 while the signal runs 1 to 2 to 3, so document positions and
// planned positions differ and a test can tell them apart. The order is relied on by the index
// checks below.
Patch small_patch(std::uint32_t schema = 27) {
    Patch p;
    p.schema_version = schema;
    p.name = "small";
    p.nodes = {node(3, NodeKind(C::Output)), node(1, NodeKind::oscillator(OscillatorWaveform::Saw)),
               node(2, NodeKind::filter(FilterMode::Lowpass))};
    p.output = NodeId{3};
    p.cables = {cable(1, 2), cable(2, 3)};
    p.modulations = {ParameterModulation{Endpoint{NodeId{1}, 0},
                                         ParameterKey{NodeId{2}, ParameterId(ParameterCode::Cutoff)},
                                         MappingValue::binary32(100.0f), MappingValue::binary32(0.0f)}};
    // The macro routes to the same Cutoff of node 2 that the modulation above targets, so one
    // parameter has both kinds of control. Tests change just this value when they need an edit
    // that leaves every source as it was.
    p.macros = {MacroSpec{.id = 2,
                          .name = "bright",
                          .value = MappingValue::binary32(0.25f),
                          .routes = {MacroRoute{ParameterKey{NodeId{2}, ParameterId(ParameterCode::Cutoff)},
                                                MappingValue::binary32(500.0f)}}}};
    return p;
}

// Measures what one compilation costs. The program is still alive when the return value is
// computed, so its share is included; it is destroyed before the budget because locals go in
// reverse order.
dsp::StorageSize reserved_by(const Patch& p) {
    dsp::SynthesisBudget budget({1u << 30, 1u << 20});
    auto program = compile_patch(p, nullptr, &budget);
    // The streamed message is evaluated only when the check fails, so error() is not called on a
    // successful result.
    EXPECT_TRUE(program) << program.error().message();
    return budget.retained();
}

// Everything but the reservation, which differs by construction.
void expect_same_program(const CompiledPatch& a, const CompiledPatch& b) {
    EXPECT_EQ(a.document, b.document);
    // A size mismatch returns from this helper before the loop can index past the shorter list.
    // The calling test itself carries on.
    ASSERT_EQ(a.nodes.size(), b.nodes.size());
    for (std::size_t i = 0; i < a.nodes.size(); ++i) {
        EXPECT_EQ(a.nodes[i].planned.id, b.nodes[i].planned.id);
        EXPECT_EQ(a.nodes[i].planned.inputs, b.nodes[i].planned.inputs);
        EXPECT_EQ(a.nodes[i].planned.modulation, b.nodes[i].planned.modulation);
        EXPECT_EQ(a.nodes[i].planned.parameters, b.nodes[i].planned.parameters);
        EXPECT_EQ(a.nodes[i].parameters, b.nodes[i].parameters);
        // Each spec points into its own program's document, so the pointers differ between two
        // equal programs and the pointed-to values are compared instead.
        EXPECT_EQ(*a.nodes[i].planned.spec, *b.nodes[i].planned.spec);
    }
    EXPECT_EQ(a.execution_order, b.execution_order);
    EXPECT_EQ(a.unit_delay_order, b.unit_delay_order);
    EXPECT_EQ(a.macros, b.macros);
    EXPECT_EQ(a.transport, b.transport);
    EXPECT_EQ(a.work, b.work);
    EXPECT_EQ(a.tuning_table.key_hz, b.tuning_table.key_hz);
    EXPECT_EQ(a.output, b.output);
    EXPECT_EQ(a.slot_count, b.slot_count);
}

TEST(CompilePatch, ProgramHoldsItsDocumentAndPlan) {
    const Patch p = small_patch();
    auto program = compile_patch(p, nullptr, nullptr);
    ASSERT_TRUE(program) << program.error().message();
    const CompiledPatch& c = **program;
    EXPECT_EQ(c.document, p);
    EXPECT_FALSE(c.reservation.has_value());
    // These are indices into the planned nodes, not node ids: the plan is already in signal order,
    // 0 for node 1, 1 for node 2 and 2 for node 3, although the document lists node 3 first.
    EXPECT_EQ(c.execution_order, (std::vector<std::uint64_t>{0, 1, 2}));
    // The output is also stored as a planned index, so it has to go through the node list to reach
    // id 3.
    EXPECT_EQ(c.nodes[c.output].planned.id, NodeId{3});
    // Planned node 0 is id 1, which sits at document index 1.
    EXPECT_EQ(c.nodes[0].planned.spec, &c.document.nodes[1]);  // points into the program's own copy
    EXPECT_EQ(c.macros.size(), 1u);
    EXPECT_FALSE(c.transport.has_value());
    EXPECT_EQ(c.work[WorkDimension::GraphSamples], 1u);
    // The stored maximum must equal the widest input list found by scanning the nodes, so it may
    // not be an estimate above it.
    std::size_t widest = 0;
    for (const ExecutableNode& n : c.nodes) widest = std::max(widest, n.planned.inputs.size());
    EXPECT_EQ(c.max_inputs, widest);
}

TEST(CompilePatch, LegacySchemaCompilesAsBase) {
    auto old = compile_patch(small_patch(26), nullptr, nullptr);
    auto base = compile_patch(small_patch(27), nullptr, nullptr);
    ASSERT_TRUE(old && base);
    expect_same_program(**old, **base);
    // The program's copy of the document is raised from 26 to 27, which is also why the
    // whole-document comparison above can succeed.
    EXPECT_EQ((*old)->document.schema_version, 27u);
    // An unknown schema is refused by number, and the message has to repeat the number given.
    EXPECT_EQ(compile_patch(small_patch(47), nullptr, nullptr).error().message(),
              "invalid modular patch: unsupported schema 47");
}

TEST(CompilePatch, BudgetExactness) {
    const Patch p = small_patch();
    const dsp::StorageSize total = reserved_by(p);
    // Without a non-zero cost the exact budget would prove nothing, and the subtraction of one
    // byte further down would wrap around.
    ASSERT_GT(total.bytes, 0u);

    // Both limits equal the measured cost, so any extra byte or allocation made by the compiler
    // would turn this into a refusal.
    dsp::SynthesisBudget exact({total.bytes, total.allocations});
    {
        auto program = compile_patch(p, nullptr, &exact);
        ASSERT_TRUE(program) << program.error().message();
        EXPECT_EQ(exact.retained(), total);
        auto unbudgeted = compile_patch(p, nullptr, nullptr);
        // Working under a budget may change the reservation but nothing else in the program.
        expect_same_program(**program, **unbudgeted);
    }
    // The inner block has destroyed the budgeted program by now, so its whole share must be back.
    // Keeping the handle alive longer would break this check.
    EXPECT_EQ(exact.retained(), (dsp::StorageSize{0, 0}));

    // Only the byte limit is lowered, by one, so the refusal can be traced to bytes and not to the
    // allocation count.
    dsp::SynthesisBudget short_one({total.bytes - 1, total.allocations});
    auto refused = compile_patch(p, nullptr, &short_one);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(), "synthesis memory budget exceeded");
    // A refusal must also undo whatever was reserved on the way to it.
    EXPECT_EQ(short_one.retained(), (dsp::StorageSize{0, 0}));

    // Two compilations reserve twice; dropping one returns exactly its share.
    dsp::SynthesisBudget shared({1u << 30, 1u << 20});
    auto first = compile_patch(p, nullptr, &shared);
    auto second = compile_patch(p, nullptr, &shared);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(shared.retained(), (dsp::StorageSize{2 * total.bytes, 2 * total.allocations}));
    { auto gone = std::move(*first); }
    // The handle was moved into a local that died at its closing brace, and the moved-from result
    // keeps no share. One total is left, held by the second program.
    EXPECT_EQ(shared.retained(), total);
}

TEST(CompilePatch, RefusalsLeaveTheBudgetUntouched) {
    dsp::SynthesisBudget budget({1u << 30, 1u << 20});
    Patch p = small_patch();
    // 17 is one more than the 16 allowed, so this hits the limit at its edge.
    p.samples = std::vector<SampleSpec>(17);  // refused by the asset collection
    EXPECT_EQ(compile_patch(p, nullptr, &budget).error().message(), "invalid modular patch: at most 16 sample banks");
    // The patch is rebuilt so that the next refusal has a single cause.
    p = small_patch();
    // Node 2 feeds its own port 1, the shortest possible cycle, with no UnitDelay in between.
    p.cables.push_back(cable(2, 2, 1));
    EXPECT_EQ(compile_patch(p, nullptr, &budget).error().message(),
              "invalid modular patch: zero-delay feedback; insert UnitDelay in every feedback cycle");
    // Checked once after both refusals: a leak from either one would still be visible here.
    EXPECT_EQ(budget.retained(), (dsp::StorageSize{0, 0}));
}

// Runs a random mix of compilations, refusals and releases against a simple model: one share per
// live program, whose sum must equal the budget's own figure after every accepted round.
TEST(CompilePatch, BudgetAccountsExactlyTheLivePrograms) {
    // A fixed seed makes the sequence of patches, and so any failure, repeatable.
    std::mt19937 random(11);
    dsp::SynthesisBudget budget({1u << 22, 1u << 16});
    std::vector<CompiledPatchHandle> live;
    std::vector<dsp::StorageSize> shares;
    int refused = 0;
    for (int round = 0; round < 60; ++round) {
        Patch p = small_patch();
        const std::uint32_t extra = random() % 6;
        for (std::uint32_t i = 0; i < extra; ++i) {
            // Ids start at 10 to stay clear of nodes 1 to 3. With up to 5 extra nodes they reach
            // 14 at most.
            p.nodes.push_back(node(10 + i, NodeKind(C::Mixer)));
            p.cables.push_back(cable(1, 10 + i, static_cast<std::uint8_t>(random() % 5)));  // port 4 is refused
        }
        // About one round in four adds a sample of 1 to 64 floats; the + 1 rules out an empty one.
        // This varies the size of the shares.
        if (random() % 4 == 0) p.samples = {SampleSpec{.id = 1, .pcm = std::vector<float>(random() % 64 + 1)}};
        const dsp::StorageSize before = budget.retained();
        auto program = compile_patch(p, nullptr, &budget);
        const dsp::StorageSize after = budget.retained();
        if (!program) {
            ++refused;
            // A refused round must leave the retained amount exactly where it was, and it adds no
            // entry to the model.
            EXPECT_EQ(after, before);
            continue;
        }
        // The share is taken as the rise in the budget across the call, so it has to be computed
        // before any older program is released.
        shares.push_back({after.bytes - before.bytes, after.allocations - before.allocations});
        live.push_back(std::move(*program));
        // Drops the oldest program now and then. Both lists must lose the same index, or later
        // shares would be matched to the wrong programs.
        if (random() % 3 == 0) {
            live.erase(live.begin());
            shares.erase(shares.begin());
        }
        dsp::StorageSize sum;
        for (const auto& share : shares) sum = *dsp::StorageSize::sum({sum, share});
        EXPECT_EQ(budget.retained(), sum);
    }
    // These two checks make sure the random run really contained a refusal and left programs
    // alive; otherwise the comparisons above would say little.
    EXPECT_GT(refused, 0);
    EXPECT_FALSE(live.empty());
    live.clear();
    EXPECT_EQ(budget.retained(), (dsp::StorageSize{0, 0}));
}

TEST(CompilePatch, ConcurrentCompilationsShareOneBudget) {
    const Patch p = small_patch();
    const dsp::StorageSize one = reserved_by(p);
    dsp::SynthesisBudget budget({1u << 30, 1u << 20});
    std::vector<std::thread> threads;
    // One list per thread, all created before the first thread starts. Each thread appends to its
    // own list, so the lists need no lock and the budget is the one object written by several
    // threads.
    std::vector<std::vector<CompiledPatchHandle>> kept(4);
    for (std::size_t t = 0; t < kept.size(); ++t) {
        // The index is captured by value because the loop variable changes while the thread runs.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 25; ++i) {
                auto program = compile_patch(p, nullptr, &budget);
                // Keeps the programs for i = 0, 5, 10, 15 and 20, five per thread. The others are
                // destroyed at the end of their iteration and give their share back while other
                // threads are reserving.
                if (program && i % 5 == 0) kept[t].push_back(std::move(*program));
            }
        });
    }
    // All threads must be finished before the total is read or the lists are cleared.
    for (std::thread& thread : threads) thread.join();
    // 4 threads times 5 kept programs gives 20 shares. A failed compilation of a kept index would
    // also show up here as a missing share.
    EXPECT_EQ(budget.retained(), (dsp::StorageSize{20 * one.bytes, 20 * one.allocations}));
    kept.clear();
    EXPECT_EQ(budget.retained(), (dsp::StorageSize{0, 0}));
}

TEST(CompilePatch, EarlierProgramSharesUnchangedMixtures) {
    Patch p = small_patch(46);
    p.wavetables = {WavetableSpec{4, {std::vector<float>(256, 0.5f)}}};
    // The node names bank 4, the id given to the one-frame wavetable above. Reading it by Moment20
    // is what gives the program a mixture and a transport to check.
    NodeSpec table = node(5, NodeKind::wavetable(4));
    table.phase_source_law = PhaseSourceLaw::Moment20;
    p.nodes.push_back(table);
    // Port 1 of the output is used because the filter already feeds port 0.
    p.cables.push_back(cable(5, 3, 1));
    auto first = compile_patch(p, nullptr, nullptr);
    ASSERT_TRUE(first) << first.error().message();
    ASSERT_TRUE((*first)->transport.has_value());
    EXPECT_EQ((*first)->transport->latency_frames, 57u);

    p.macros[0].value = MappingValue::binary32(0.75f);  // a value-only edit
    // The result holds a handle and the handle holds the program, hence two dereferences before
    // taking the address.
    auto second = compile_patch(p, &**first, nullptr);
    ASSERT_TRUE(second);
    // Compares storage blocks, not contents: an equal but rebuilt mixture would fail.
    EXPECT_TRUE((*second)->assets.mixtures[0]->same_block(*(*first)->assets.mixtures[0]));
}

// With a budget the node plan plans the sources; an unchanged recompilation
// under the same budget reuses every one and reserves only its own arrays.
TEST(CompilePatch, BudgetedRecompilationReusesSourcesPaidByTheBudget) {
    Patch p = small_patch(46);
    p.wavetables = {WavetableSpec{4, {std::vector<float>(256, 0.5f)}}};
    NodeSpec table = node(5, NodeKind::wavetable(4));
    table.phase_source_law = PhaseSourceLaw::Moment20;
    p.nodes.push_back(table);
    p.cables.push_back(cable(5, 3, 1));
    dsp::SynthesisBudget budget({1u << 30, 1u << 20});
    auto first = compile_patch(p, nullptr, &budget);
    ASSERT_TRUE(first) << first.error().message();
    // This reference points into the first program, so that handle has to stay alive through the
    // later comparisons.
    const ClaimedAssets& assets = (*first)->assets;
    // The assets remember which account paid for them; a later compilation under the same account
    // can then reuse them without paying twice.
    ASSERT_TRUE(assets.budget && assets.budget->same_account(budget));
    ASSERT_TRUE(assets.mixtures[0]);
    EXPECT_TRUE((*assets.mixtures[0])->accounted());
    // Taken while the first program is alive, so the later rise is the cost of the second program
    // alone.
    const dsp::StorageSize after_first = budget.retained();

    p.macros[0].value = MappingValue::binary32(0.75f);
    auto second = compile_patch(p, &**first, &budget);
    ASSERT_TRUE(second) << second.error().message();
    EXPECT_TRUE((*second)->assets.mixtures[0]->same_block(*assets.mixtures[0]));
    EXPECT_TRUE((*second)->assets.sources.banks[0].object.same_block(assets.sources.banks[0].object));
    const std::uint64_t bank = assets.sources.banks[0].object->reservation()->size().bytes;
    // If the bank had been reserved a second time, the rise would be at least the bank's own size.
    // Staying below it shows that the bank was shared.
    EXPECT_LT(budget.retained().bytes - after_first.bytes, bank);

    // Unbudgeted, the earlier sources are reused as they are.
    auto plain = compile_patch(p, &**first, nullptr);
    ASSERT_TRUE(plain);
    EXPECT_TRUE((*plain)->assets.mixtures[0]->same_block(*assets.mixtures[0]));
    // Reusing sources that a budget paid for does not tie the new program to that budget.
    EXPECT_FALSE((*plain)->assets.budget);
}

// A program compiled for a stream carries it on itself, its document and
// every prepared source; the sources of another stream's program are not
// lent, since relabelling them would admit them to the new stream.
TEST(CompilePatch, StreamAdmission) {
    // The patch has a wavetable bank, a spectrum, a sample and a moment-read node, so every list
    // of prepared sources gets one entry.
    Patch p = small_patch(46);
    p.wavetables = {WavetableSpec{4, {std::vector<float>(256, 0.5f)}}};
    p.spectra = {SpectrumSpec{2, {std::vector(3, SpectralPartial{1.0f, 0.5f, 0.0f})}}};
    p.samples = {SampleSpec{.id = 1, .pcm = std::vector<float>(16, 0.25f)}};
    NodeSpec table = node(5, NodeKind::wavetable(4));
    table.phase_source_law = PhaseSourceLaw::Moment20;
    p.nodes.push_back(table);
    p.cables.push_back(cable(5, 3, 1));
    auto one = compile_patch(p, nullptr, nullptr, 1);
    ASSERT_TRUE(one) << one.error().message();
    const PreviousSources& sources = (*one)->assets.sources;
    // The four size checks also protect the code below, which changes element 0 of each list.
    ASSERT_EQ(sources.banks.size(), 1u);
    ASSERT_EQ(sources.spectrum_banks.size(), 1u);
    ASSERT_EQ(sources.prepared_samples.size(), 1u);
    ASSERT_EQ(sources.reconstructions.size(), 1u);
    EXPECT_TRUE(owned_by_stream(**one, 1));
    EXPECT_TRUE(stream_ownership(**one, 1));
    for (StreamIdentity other : {StreamIdentity{0}, StreamIdentity{2}}) {
        EXPECT_FALSE(owned_by_stream(**one, other)) << other;
        // Prepared sources are reported before the program's own mark, so a program with sources
        // fails with SourcesNotAdmitted.
        EXPECT_EQ(stream_ownership(**one, other).error().admission(),
                  SynthesisStorageError::Admission::SourcesNotAdmitted);
    }

    // Unadmitted material belongs to no stream; a program without prepared
    // sources still needs its own admission.
    auto plain = compile_patch(p, nullptr, nullptr);
    ASSERT_TRUE(plain);
    // Zero is not a wildcard: material compiled without a stream does not match a request for
    // stream 0 either.
    EXPECT_FALSE(owned_by_stream(**plain, 0));
    auto bare = compile_patch(small_patch(46), nullptr, nullptr);
    ASSERT_TRUE(bare);
    // With no prepared sources there is nothing to contradict the stream, so this check passes.
    // The stricter one below also looks at the program's own mark and refuses.
    EXPECT_TRUE(owned_by_stream(**bare, 1));
    EXPECT_EQ(stream_ownership(**bare, 1).error().admission(), SynthesisStorageError::Admission::PatchNotAdmitted);

    // Each resource list is checked on its own.
    const std::function<void(PreviousSources&)> strays[] = {
        [](PreviousSources& s) { s.banks[0].stream = 2; },
        [](PreviousSources& s) { s.spectrum_banks[0].stream = 2; },
        [](PreviousSources& s) { s.prepared_samples[0].stream = 0; },
        [](PreviousSources& s) { s.reconstructions[0].reconstruction.stream = 2; },
    };
    // Builds the least that stream_ownership accepts: the real sources plus both stream marks set
    // to 1. The rest of the program stays at its defaults.
    const auto admitted_copy = [&] {
        CompiledPatch copy;
        copy.assets.sources = sources;
        copy.stream = copy.document_stream = 1;
        return copy;
    };
    for (const auto& stray : strays) {
        // Each stray gets a new copy and is first shown to be admitted, so the refusal afterwards
        // comes from the one mark it changed.
        CompiledPatch copy = admitted_copy();
        ASSERT_TRUE(stream_ownership(copy, 1));
        stray(copy.assets.sources);
        EXPECT_FALSE(owned_by_stream(copy, 1));
    }
    CompiledPatch document_elsewhere = admitted_copy();
    // Here the sources and the program mark still say 1 and the document alone says 2, which is
    // reported as PatchNotAdmitted.
    document_elsewhere.document_stream = 2;
    EXPECT_EQ(stream_ownership(document_elsewhere, 1).error().admission(),
              SynthesisStorageError::Admission::PatchNotAdmitted);

    auto same = compile_patch(p, &**one, nullptr, 1);
    ASSERT_TRUE(same);
    // The same stream may borrow the bank, so the block is identical.
    EXPECT_TRUE((*same)->assets.sources.banks[0].object.same_block(sources.banks[0].object));
    auto two = compile_patch(p, &**one, nullptr, 2);
    ASSERT_TRUE(two);
    // For stream 2 the bank is prepared again, and the new program then passes the ownership check
    // for that stream.
    EXPECT_FALSE((*two)->assets.sources.banks[0].object.same_block(sources.banks[0].object));
    EXPECT_TRUE(stream_ownership(**two, 2));
}

TEST(PatchJson, ValidatedDocumentOperations) {
    const Patch p = small_patch();
    const auto text = patch_to_json(p);
    ASSERT_TRUE(text);
    // Validation must not change the text, and reading that text back must give the same patch.
    EXPECT_EQ(validated_patch_to_json(p).value(), *text);
    EXPECT_EQ(validated_patch_from_json(*text).value(), p);
    EXPECT_TRUE(compile_patch_json(*text));

    Patch broken = p;
    // No node has id 9, so the output points nowhere.
    broken.output = NodeId{9};
    EXPECT_EQ(validated_patch_to_json(broken).error().message(), "invalid modular patch: missing node 9");
    // The plain writer still produces text for the broken patch, as value() relies on here; the
    // refusal comes from the validating reader.
    EXPECT_FALSE(validated_patch_from_json(patch_to_json(broken).value()));
}

// The document entry points differ only in the pool and the budget they hand
// to the compiler: a wavetable read by moments shows both.
TEST(PatchJson, EntryPointsHandPoolAndBudgetToTheCompiler) {
    Patch p = small_patch(46);
    p.wavetables = {WavetableSpec{4, {std::vector<float>(256, 0.5f)}}};
    NodeSpec table = node(5, NodeKind::wavetable(4));
    table.phase_source_law = PhaseSourceLaw::Moment20;
    p.nodes.push_back(table);
    p.cables.push_back(cable(5, 3, 1));
    const std::string text = patch_to_json(p).value();
    dsp::SynthesisBudget budget({1u << 30, 1u << 20});

    // Compiled without a budget and kept, because it serves as the pool for the unbudgeted reuse
    // below.
    auto plain = compile_patch_json(text);
    ASSERT_TRUE(plain) << plain.error().message();
    EXPECT_FALSE((*plain)->assets.budget);
    EXPECT_FALSE((*plain)->reservation);

    auto with = compile_patch_json_with(text, budget);
    ASSERT_TRUE(with) << with.error().message();
    const dsp::StorageSize paid = budget.retained();
    // The figure comes from compiling the patch directly under a separate budget, so going through
    // JSON must cost the program nothing extra.
    EXPECT_EQ(paid, reserved_by(p));
    ASSERT_TRUE((*with)->assets.budget && (*with)->assets.budget->same_account(budget));

    // Unbudgeted, the pool's sources are taken as they are and nothing is reserved.
    auto pooled = compile_patch_json_with_pool(**plain, text);
    ASSERT_TRUE(pooled) << pooled.error().message();
    EXPECT_TRUE((*pooled)->assets.mixtures[0]->same_block(*(*plain)->assets.mixtures[0]));
    EXPECT_FALSE((*pooled)->assets.budget);
    EXPECT_EQ(budget.retained(), paid);

    // Under the budget that paid for them they are reused, not reserved again.
    auto both = compile_patch_json_with_assets(**with, text, budget);
    ASSERT_TRUE(both) << both.error().message();
    EXPECT_TRUE((*both)->assets.mixtures[0]->same_block(*(*with)->assets.mixtures[0]));
    const std::uint64_t bank = (*with)->assets.sources.banks[0].object->reservation()->size().bytes;
    // The second program still pays for its own arrays, so the total has to rise, but by less than
    // the bank it shares with the first.
    EXPECT_GT(budget.retained().bytes, paid.bytes);
    EXPECT_LT(budget.retained().bytes - paid.bytes, bank);
}

TEST(PatchJson, EntryPointsReturnRefusalsAndKeepNothing) {
    const std::string text = patch_to_json(small_patch()).value();
    const std::string trailing = text + " x";
    // The expected message is taken from the parser itself, so the loop checks that each entry
    // point passes it on unchanged.
    const std::string read_refusal = parse_patch_json(trailing).error().message();
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    ASSERT_EQ(read_refusal.rfind("modular patch JSON: ", 0), 0u) << read_refusal;
    auto earlier = compile_patch_json(text);
    ASSERT_TRUE(earlier);

    dsp::SynthesisBudget budget({1u << 30, 1u << 20});
    // One byte and one allocation cannot hold any real program, so this budget forces the
    // compiler's own refusal.
    dsp::SynthesisBudget tiny({1, 1});
    using Form = std::function<Result<CompiledPatchHandle, PatchError>(std::string_view)>;
    // The four entry points are wrapped to share one signature. The lambdas hold references to the
    // budget and the earlier program, which are declared first and so outlive them.
    const std::vector<std::pair<const char*, Form>> forms = {
        {"plain", [](std::string_view b) { return compile_patch_json(b); }},
        {"with", [&](std::string_view b) { return compile_patch_json_with(b, budget); }},
        {"pool", [&](std::string_view b) { return compile_patch_json_with_pool(**earlier, b); }},
        {"assets", [&](std::string_view b) { return compile_patch_json_with_assets(**earlier, b, budget); }},
    };
    for (const auto& [name, form] : forms) {
        SCOPED_TRACE(name);
        EXPECT_EQ(form(trailing).error().message(), read_refusal);
        // Trailing white space is accepted, unlike the stray letter. The program is a temporary
        // that dies with this statement, so its reservation is already returned when the budget is
        // checked after the loop.
        EXPECT_TRUE(form(text + " \t\r\n"));
    }
    EXPECT_EQ(budget.retained(), (dsp::StorageSize{0, 0}));

    // The compiler's own refusal comes back as it is, with nothing reserved.
    EXPECT_EQ(compile_patch_json_with(text, tiny).error().message(), "synthesis memory budget exceeded");
    // An earlier program does not rescue the compilation, since the new program's own storage does
    // not fit either.
    EXPECT_EQ(compile_patch_json_with_assets(**earlier, text, tiny).error().message(),
              "synthesis memory budget exceeded");
    EXPECT_EQ(tiny.retained(), (dsp::StorageSize{0, 0}));
}

}  // namespace
}  // namespace orrin::synth::compile
