// Live continuations of a track as a recording stores them. A project replays
// a modular source as "the saved program plus its updates", and each later
// source of the track must save the same program, so a record holds the
// program the track's continuations started from (where the recording began
// or the track was last rebuilt) and every update since, the latest value per
// key. A continuation names only the program it leaves, so links are found by
// that program's content; a continuation whose program no link reached starts
// a chain of its own. Control threads only: the chains take their mutex.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <span>
#include <utility>
#include <vector>

#include "orrin/synth/instrument/update.hpp"
#include "orrin/synth/modular/compile/storage/compiled.hpp"
#include "orrin/synth/project/document/sha256.hpp"

namespace orrin::synth {

struct MappingContinuation;

struct ContinuationLink {
    compile::CompiledPatchHandle program;  // where the chain started
    std::vector<ModularUpdate> updates;    // node parameters, then macros
};

// `later` applied over `earlier`: each key once, at its latest value, node
// parameters before macros; anything else is kept after them in order.
std::vector<ModularUpdate> merge_updates(std::span<const ModularUpdate> earlier, std::span<const ModularUpdate> later);

class ContinuationChains {
public:
    explicit ContinuationChains(std::uint32_t sample_rate) noexcept : sample_rate_(sample_rate) {}

    // `program` now runs on `track` from scratch (a rebuild).
    void start(std::uint8_t track, const compile::CompiledPatchHandle& program);
    // The record of `continuation` on `track`; remembers where it leads.
    ContinuationLink extend(std::uint8_t track, const MappingContinuation& continuation);

private:
    using Key = std::pair<std::uint8_t, Digest>;

    const std::uint32_t sample_rate_;
    std::mutex mutex_;
    // By the content of the program a link leads to.
    std::map<Key, ContinuationLink> links_;
};

}  // namespace orrin::synth
