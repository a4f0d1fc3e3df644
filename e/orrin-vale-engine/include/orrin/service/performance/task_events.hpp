// What a poll of the performance task slot hands to the application.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <variant>

namespace orrin::service {

namespace task_event {
struct Opened {
    std::string path;
};
struct Saved {
    std::string path;
};
struct WavExported {
    std::string path;
};
struct ProjectExported {
    std::string path;
};
struct AppliedLocally {
    std::string label;
    bool advanced = false;
};
// A saved update in the saved audio and in the history: its label and the
// first two completion values of the saved source's receipt.
struct Confirmed {
    std::string label;
    std::array<std::uint64_t, 2> completion{};
};
struct Message {
    std::string text;
};
struct Nothing {};
}  // namespace task_event

using PerformanceTaskEvent =
    std::variant<task_event::Opened, task_event::Saved, task_event::WavExported, task_event::ProjectExported,
                 task_event::AppliedLocally, task_event::Confirmed, task_event::Message, task_event::Nothing>;

}  // namespace orrin::service
