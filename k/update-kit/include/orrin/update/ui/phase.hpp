// What the update dialog shows, and what the user asked of it in a frame.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "orrin/update/release/feed.hpp"

namespace orrin::update {

namespace phase {
struct Idle {};
struct Checking {};
struct UpToDate {};
struct NewVersion {
    Download release;
};
struct Downloading {
    std::uint64_t received = 0;
    std::uint64_t size = 0;
};
struct Downloaded {
    Download release;
    std::filesystem::path path;
    std::optional<std::string> error;  // the last installation or reveal failure
};
struct Installing {};
struct Ready {};
struct Failure {
    std::string message;
};
struct Incomplete {};
}  // namespace phase

// The index is the phase's number (the row of the dialog's header table).
using UpdatePhase = std::variant<phase::Idle, phase::Checking, phase::UpToDate, phase::NewVersion, phase::Downloading,
                                 phase::Downloaded, phase::Installing, phase::Ready, phase::Failure, phase::Incomplete>;

namespace action {
struct SetAutomatic {
    bool on = false;
};
struct Check {};
struct StartDownload {
    Download release;
};
struct StartInstall {
    Download release;
    std::filesystem::path path;
};
struct ShowInstaller {
    std::filesystem::path path;
};
}  // namespace action

using UpdateAction = std::variant<action::SetAutomatic, action::Check, action::StartDownload, action::StartInstall,
                                  action::ShowInstaller>;

struct DialogOutcome {
    std::vector<UpdateAction> actions;  // in drawing order
    bool closed = false;
};

}  // namespace orrin::update
