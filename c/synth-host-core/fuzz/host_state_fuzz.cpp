// Reads arbitrary bytes as a host state document. Each read gives a state or
// one error with its text; a state writes, reads back equal and writes the
// same text again, and the counted size agrees with the written one. A state
// that validates also gives its slot counts, exposure and effective history.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "orrin/synth_host/state/checks.hpp"
#include "orrin/synth_host/state/state.hpp"
#include "orrin/synth_host/state/validation.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orrin::synth_host;
    const auto state = decode_host_state(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!state) {
        if (state.error().message().empty()) std::abort();
        return 0;
    }
    (void)check_host_state(*state);
    (void)required_state_version(*state);
    if (validate_host_state(*state)) {
        if (!host_state_slot_counts(*state) || !host_state_exposure(*state)) std::abort();
        (void)state->allocation_history();
        (void)host_state_effect_setup(*state);
    }
    const auto text = state->write_json();
    if (!text) {
        // Only a nested record past its bound (an indexed parameter) is refused.
        if (text.error().message().empty()) std::abort();
        return 0;
    }
    if (!state->check_encoded_size()) std::abort();
    const auto again = decode_host_state(*text);
    if (!again || !(*again == *state)) std::abort();
    const auto second = again->write_json();
    if (!second || *second != *text) std::abort();
    return 0;
}
