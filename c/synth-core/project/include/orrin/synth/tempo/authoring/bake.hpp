// Bakes an authored tempo map into a performance's take. The engine only
// applies stepwise tempo changes, so every recorded musical-time command is
// rewritten with the map's tempo and ramps are sampled every quantum of host
// frames into added musical-time commands.
#pragma once

#include <optional>

#include "orrin/base/error.hpp"
#include "orrin/synth/automation/document/document.hpp"
#include "orrin/synth/project/document/project.hpp"
#include "orrin/synth/tempo/automation.hpp"

namespace orrin::synth {

struct TempoAuthoring {
    static Result<PerformanceProject, MusicalClockError> bake(const TempoAutomation& tempo,
                                                              const PerformanceProject& project);
    // The project to play for an automation document: its composed project,
    // with `tempo` baked in when one is authored.
    static Result<PerformanceProject, MusicalClockError> compose(const std::optional<TempoAutomation>& tempo,
                                                                 const AutomationDocument& document);
};

}  // namespace orrin::synth
