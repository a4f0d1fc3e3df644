// The automation document ".bnauto": a performance project with automation
// lanes, kept as authored and baked. On disk the magic, version, quantum, the
// embedded project file, the lane section and a trailing SHA-256 of all
// bytes before it.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "orrin/base/error.hpp"
#include "orrin/synth/automation/document/lane.hpp"
#include "orrin/synth/project/document/project.hpp"

namespace orrin::synth {

inline constexpr std::array<std::uint8_t, 8> kAutomationMagic = {'B', 'N', 'A', 'U', 'T', 'O', '\r', '\n'};
inline constexpr std::size_t kMaxAutomationBytes = 268'435'456;

// What a read file holds before it is baked.
struct AutomationContent {
    PerformanceProject project;
    std::vector<AutomationLane> lanes;
    std::uint32_t quantum = 1;
};

class AutomationDocument {
public:
    // Writes the file at the lowest version that holds the lanes; the lanes
    // are not checked.
    static Result<std::vector<std::uint8_t>, AutomationError> encode(const PerformanceProject& project,
                                                                     std::span<const AutomationLane> lanes,
                                                                     std::uint32_t quantum);
    // Strict: only what encode writes for the content is read. The digest is
    // checked before anything under it.
    static Result<AutomationContent, AutomationError> read(std::span<const std::uint8_t> bytes,
                                                           const SceneDecodeContext& context = {});
    static Result<AutomationDocument, AutomationError> decode(std::span<const std::uint8_t> bytes);
    static Result<AutomationDocument, AutomationError> decode_with(std::span<const std::uint8_t> bytes,
                                                                   const SceneDecodeContext& context);

    // Checks the global lanes and the structure, then bakes.
    static Result<AutomationDocument, AutomationError> bake(PerformanceProject project,
                                                            std::vector<AutomationLane> lanes, std::uint32_t quantum);
    // The same for a project the caller keeps (copies share its take).
    static Result<AutomationDocument, AutomationError> from_project(const PerformanceProject& project,
                                                                    std::vector<AutomationLane> lanes,
                                                                    std::uint32_t quantum);

    // `base`'s source project with other lanes and quantum, checked and baked.
    static Result<AutomationDocument, AutomationError> with_lanes(const AutomationDocument& base,
                                                                  std::vector<AutomationLane> lanes,
                                                                  std::uint32_t quantum);

    const PerformanceProject& project() const noexcept { return project_; }
    const PerformanceProject& baked() const noexcept { return baked_; }
    const std::vector<AutomationLane>& lanes() const noexcept { return lanes_; }
    std::uint32_t quantum() const noexcept { return quantum_; }

private:
    AutomationDocument(PerformanceProject project, PerformanceProject baked, std::vector<AutomationLane> lanes,
                       std::uint32_t quantum)
        : project_(std::move(project)), baked_(std::move(baked)), lanes_(std::move(lanes)), quantum_(quantum) {}

    PerformanceProject project_;
    PerformanceProject baked_;
    std::vector<AutomationLane> lanes_;
    std::uint32_t quantum_;
};

}  // namespace orrin::synth
