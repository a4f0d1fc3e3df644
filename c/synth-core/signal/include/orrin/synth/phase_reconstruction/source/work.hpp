// The work area of a phase-source node: its control window, sub-samples and
// point decimator state, zero-filled, with the node's mode and its owner (the
// shared phase resources it reads).
#pragma once

#include "orrin/synth/phase_reconstruction/decimator/kernel.hpp"
#include "orrin/synth/phase_reconstruction/interpolation/kernel.hpp"
#include "orrin/synth/phase_reconstruction/resources.hpp"

#include <array>
#include <cstdint>
#include <memory>

namespace orrin::synth {

struct PhaseSourceArea {
    ControlWindow window{};
    SubsampleBlock subsamples{};
    std::array<double, 32> phases{};
    std::array<double, 32> values{};
    DecimatorState<double> decimator{};
};

class PhaseSourceWork {
public:
    // Allocates a zero-filled area; an allocation failure stops the process.
    static PhaseSourceWork create(std::uint8_t mode, PhaseResourceBlock owner);

    std::uint8_t mode() const noexcept { return mode_; }
    const PhaseResourceBlock& owner() const noexcept { return owner_; }
    PhaseSourceArea& area() noexcept { return *area_; }
    const PhaseSourceArea& area() const noexcept { return *area_; }

private:
    PhaseSourceWork(std::uint8_t mode, PhaseResourceBlock owner, std::unique_ptr<PhaseSourceArea> area) noexcept
        : mode_(mode), owner_(std::move(owner)), area_(std::move(area)) {}
    std::uint8_t mode_;
    PhaseResourceBlock owner_;
    std::unique_ptr<PhaseSourceArea> area_;
};

}  // namespace orrin::synth
