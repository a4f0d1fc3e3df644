/*
 * Times the making of ids and salts, reads and writes of the memory, and a whole context pass. The
 * memory benchmarks share one list of 1,000 ids and fill their store before timing starts, so the
 * timed writes replace values that are already there. The plain map does the same read and write
 * per iteration as the memory, so the two times can be set side by side.
 */
#include <any>
#include <cstdint>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include <benchmark/benchmark.h>

#include "orrin/ulvar/gui/context.hpp"
#include "orrin/ulvar/gui/id.hpp"
#include "orrin/ulvar/gui/memory.hpp"

namespace {

using namespace orrin::ulvar::gui;

void BM_IdOfText(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(id_of("brenik-root-hairline"));
}
BENCHMARK(BM_IdOfText);

void BM_ChildIdOfSalt(benchmark::State& state) {
    // Made outside the loop, so only the salt and the child id are timed.
    const Id parent = id_of("x");
    for (auto _ : state) benchmark::DoNotOptimize(child_id(parent, salt("hover")));
}
BENCHMARK(BM_ChildIdOfSalt);

void BM_SaltOfPair(benchmark::State& state) {
    std::uint64_t n = 0;
    // The number changes on each iteration, so the salt cannot be worked out once and reused.
    for (auto _ : state) benchmark::DoNotOptimize(salt(++n, "edit"));
}
BENCHMARK(BM_SaltOfPair);

std::vector<Id> ids(int count) {
    std::vector<Id> out;
    for (int i = 0; i < count; ++i) out.push_back(id_of("widget", i));
    return out;
}

void BM_MemoryReadWrite(benchmark::State& state) {
    Memory memory;
    const std::vector<Id> keys = ids(1000);
    for (const Id id : keys) memory.insert_temp<float>(id, 1.0f);
    std::size_t i = 0;
    for (auto _ : state) {
        // Walks the keys in turn and starts again after the last: iteration 1,000 uses key 0.
        const Id id = keys[i++ % keys.size()];
        benchmark::DoNotOptimize(memory.get_temp<float>(id));
        memory.insert_temp<float>(id, 2.0f);
    }
}
BENCHMARK(BM_MemoryReadWrite);

// The same work on a plain map of (id, type) to std::any, without a lock.
void BM_AnyMapReadWrite(benchmark::State& state) {
    struct Key {
        std::uint64_t id;
        // The type is part of the key, so one id can hold a value of more than one type.
        std::type_index type;
        bool operator==(const Key&) const = default;
    };
    struct Hash {
        // Only float is stored here, so the type's hash is one constant and the XOR keeps
        // different ids apart.
        std::size_t operator()(const Key& k) const { return k.id ^ k.type.hash_code(); }
    };
    std::unordered_map<Key, std::any, Hash> map;
    const std::vector<Id> keys = ids(1000);
    for (const Id id : keys) map[{id.value(), typeid(float)}] = 1.0f;
    std::size_t i = 0;
    for (auto _ : state) {
        const Id id = keys[i++ % keys.size()];
        const auto it = map.find({id.value(), typeid(float)});
        // Every key was inserted above, so `it` is never the end. The pointer form of `any_cast`
        // gives null on a wrong type instead of throwing.
        benchmark::DoNotOptimize(std::any_cast<float>(&it->second));
        // Looks the key up again instead of writing through `it`, as the memory benchmark also
        // reads and writes in two separate calls.
        map[{id.value(), typeid(float)}] = 2.0f;
    }
}
BENCHMARK(BM_AnyMapReadWrite);

// A busy pass: 10,000 reads and 1,000 writes of the memory (to stay under 1 ms).
void BM_PassWithTenThousandReads(benchmark::State& state) {
    Context ctx;
    RawInput raw;
    FullOutput out;
    const std::vector<Id> keys = ids(1000);
    for (const Id id : keys) ctx.memory().insert_temp<float>(id, 1.0f);
    const auto ui = [&](Context& c) {
        float sum = 0.0f;
        for (int i = 0; i < 10000; ++i)
            sum += c.memory().get_temp<float>(keys[static_cast<std::size_t>(i) % 1000]).value_or(0.0f);
        // The 10,000 reads go round the keys ten times; the sum written here is what later reads
        // see.
        for (const Id id : keys) c.memory().insert_temp<float>(id, sum);
        benchmark::DoNotOptimize(sum);
    };
    for (auto _ : state) ctx.run(raw, ui, out);
}
BENCHMARK(BM_PassWithTenThousandReads)->Unit(benchmark::kMicrosecond);

}  // namespace
