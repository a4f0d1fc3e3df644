// Ordered input: a plug-in that holds a viewport's raw events and releases
// them pass by pass, ending each pass right after an event that matches one of
// its rules. A press and the release that followed it within one frame then
// reach the widgets in two passes, and events behind a backlog queue behind it
// in arrival order.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <unordered_map>
#include <variant>
#include <vector>

#include "orrin/ulvar/gui/context.hpp"

namespace orrin::ulvar::kit {

namespace rule {
// A press (or repeat) of the key, whatever modifiers are held.
struct KeyPress {
    gui::Key key;
    friend bool operator==(const KeyPress&, const KeyPress&) = default;
};
// A press of the key whose held modifiers match these logically.
struct Shortcut {
    gui::Modifiers modifiers;
    gui::Key key;
    friend bool operator==(const Shortcut&, const Shortcut&) = default;
};
// A press of the pointer button.
struct PointerPress {
    gui::PointerButton button;
    friend bool operator==(const PointerPress&, const PointerPress&) = default;
};
}  // namespace rule

using OrderingRule = std::variant<rule::KeyPress, rule::Shortcut, rule::PointerPress>;

bool rule_matches(const OrderingRule& rule, const gui::Event& event);

struct ViewportQueue {
    std::optional<std::uint64_t> last_pass;  // the last pass whose input this queue took
    std::deque<gui::Event> held;             // oldest first
};

// Past this many held events a pass releases all of them: only a synthetic
// flood holds so many, and releasing one rule match per pass would keep it
// around for as many frames.
inline constexpr std::size_t kMaxHeldEvents = 256;

class InputSequence final : public gui::Plugin {
public:
    std::string_view debug_name() const override { return "Ulvar ordered input"; }
    void on_end_pass(gui::Context& ctx) override { end_pass(ctx); }
    void input_hook(gui::Context& ctx, gui::RawInput& raw) override;

    void end_pass(gui::Context& ctx);

    const std::vector<OrderingRule>& rules() const noexcept { return rules_; }
    // Replaces the rules unless they are equal already.
    void set_rules(const std::vector<OrderingRule>& rules);

private:
    std::vector<OrderingRule> rules_;
    std::unordered_map<gui::Id, ViewportQueue, gui::IdHash> queues_;
};

// Finds the context's ordered-input plug-in, registering a new one when there
// is none, and gives it the rules.
void install_input_sequence(gui::Context& ctx, const std::vector<OrderingRule>& rules);

}  // namespace orrin::ulvar::kit
