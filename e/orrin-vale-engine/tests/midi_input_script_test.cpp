/*
 * Runs 300 rounds of random operation scripts through script::run and expects an empty report from
 * each; a report that is not empty is printed with its round. The fixed seed makes a failing round
 * repeatable.
 */
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "../fuzz/midi_input_script.hpp"

namespace orrin::service {
namespace {

// Random scripts as the fuzz target runs them, biased towards well-timed
// packets so that some reach the schedule.
TEST(MidiInputScript, RandomPacketsEndScheduledDroppedOrDisconnected) {
    std::mt19937_64 rng(97);
    for (int round = 0; round < 300; ++round) {
        std::vector<std::uint8_t> script;
        script.push_back(0);  // connect first
        for (int op = 0; op < 60; ++op) {
            const auto kind = static_cast<std::uint8_t>(rng() % 6);
            script.push_back(kind);
            if (kind == 2) {
                // One length in eight is drawn from 0 to 319, which brings in empty packets and
                // packets over 256 bytes; the others are 1 to 4 bytes.
                const auto length = static_cast<std::uint16_t>(rng() % 8 == 0 ? rng() % 320 : rng() % 4 + 1);
                const auto device = static_cast<std::uint16_t>(rng() % 16 == 0 ? rng() : rng() % 3000);
                // A device time below 3000 passes the mask unchanged, so both times agree; 0x9000
                // would give a receive time of 0x1000.
                const auto receive = static_cast<std::uint16_t>(rng() % 16 == 0 ? rng() : device & 0x7FFF);
                for (const std::uint16_t v : {length, device, receive}) {
                    script.push_back(static_cast<std::uint8_t>(v));
                    script.push_back(static_cast<std::uint8_t>(v >> 8));
                }
                for (std::uint16_t i = 0; i < length; ++i) {
                    script.push_back(static_cast<std::uint8_t>(i == 0 && rng() % 2 == 0 ? 0x90 : rng()));
                }
            } else if (kind == 3 || kind == 4) {
                for (int i = 0; i < 4; ++i) script.push_back(static_cast<std::uint8_t>(rng()));
            }
        }
        const std::string broken = script::run(script.data(), script.size());
        ASSERT_TRUE(broken.empty()) << "round " << round << ": " << broken;
    }
}

}  // namespace
}  // namespace orrin::service
