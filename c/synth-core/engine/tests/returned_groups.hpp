// What a replacement producer gets back: the member statuses of each group.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "orrin/synth/replacement/group.hpp"

namespace orrin::synth::testing {

// Per group, each member's status code (none while untouched).
using ReturnedCodes = std::vector<std::vector<std::optional<std::uint32_t>>>;

inline ReturnedCodes returned_codes(sync::MailboxProducer<ReplacementGroup>& producer) {
    ReturnedCodes groups;
    producer.reclaim([&](std::unique_ptr<ReplacementGroup> g) {
        std::vector<std::optional<std::uint32_t>> codes;
        for (const ReplacementMember& m : g->members) codes.push_back(m.status.code());
        groups.push_back(codes);
    });
    return groups;
}

}  // namespace orrin::synth::testing
