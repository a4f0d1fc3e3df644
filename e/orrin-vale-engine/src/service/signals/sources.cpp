/*
 * Builds one list per engine track, with list index equal to track index. A track without an
 * instrument keeps its place with an empty list; a non-modular instrument gets a source whose
 * program and voices are left at their defaults.
 */
#include "orrin/service/signals/sources.hpp"

#include "orrin/synth/instrument/contract/factory.hpp"
#include "orrin/synth/modular/host/instrument/instrument.hpp"

namespace orrin::service {

std::vector<std::vector<SignalSource>> signal_sources(const synth::Engine& engine) {
    std::vector<std::vector<SignalSource>> lists(engine.tracks().size());
    for (std::size_t t = 0; t < lists.size(); ++t) {
        const synth::Track& track = engine.tracks()[t];
        if (!track.instrument) continue;
        SignalSource source;
        if (const synth::ModularInstrument* modular = synth::instrument_factory::modular_of(*track.instrument)) {
            source.program.emplace(modular->program_handle().share());
            source.voices = modular->voices().size();
        }
        lists[t].push_back(std::move(source));
    }
    return lists;
}

}  // namespace orrin::service
