// Refusal of a control revision of a playing saved performance: codes 0..6
// come from preparing or admitting the revision, 7..12 from the endpoint that
// carries it to the render-ahead worker.
#pragma once

#include <cstdint>
#include <string>

namespace orrin::synth {

class ControlRevisionError {
public:
    enum class Code : std::uint8_t {
        Budget = 0,
        Origin = 1,
        NonControlEvent = 2,
        MusicalTimeRows = 3,
        UnavailableControl = 4,
        StaleRevision = 5,
        IncompleteBoundary = 6,
        NotAccepting = 7,
        InFlight = 8,
        OtherStream = 9,
        IdsExhausted = 10,
        BlockSize = 11,
        MissingReceipt = 12,
    };
    using enum Code;

    ControlRevisionError(Code code) noexcept : code_(code) {}

    Code code() const noexcept { return code_; }
    std::uint8_t byte() const noexcept { return static_cast<std::uint8_t>(code_); }
    std::string message() const;

    friend bool operator==(const ControlRevisionError&, const ControlRevisionError&) = default;

private:
    Code code_;
};

}  // namespace orrin::synth
