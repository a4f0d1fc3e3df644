/*
 * Splits input over several passes so that a pass ends with the first event that matches an
 * ordering rule. The hook moves a viewport's new events into its queue and releases them from the
 * front, up to and including a match. While events stay queued, end_pass asks for a repaint, so
 * that a later pass takes the next ones.
 */
#include "orrin/ulvar/kit/input_sequence/ordering.hpp"

#include <memory>

namespace orrin::ulvar::kit {

bool rule_matches(const OrderingRule& rule, const gui::Event& event) {
    if (const auto* k = std::get_if<gui::event::KeyEvent>(&event)) {
        if (!k->pressed) return false;
        if (const auto* r = std::get_if<rule::KeyPress>(&rule)) return r->key == k->key;
        if (const auto* r = std::get_if<rule::Shortcut>(&rule)) {
            return r->key == k->key && k->modifiers.matches_logically(r->modifiers);
        }
        return false;
    }
    if (const auto* b = std::get_if<gui::event::PointerButtonEvent>(&event)) {
        const auto* r = std::get_if<rule::PointerPress>(&rule);
        return r != nullptr && b->pressed && r->button == b->button;
    }
    return false;
}

void InputSequence::input_hook(gui::Context& ctx, gui::RawInput& raw) {
    const std::uint64_t pass = ctx.pass_number_of(raw.viewport);
    ViewportQueue& queue = queues_[raw.viewport];
    // One release per pass: a repeat would put the events just released behind the held ones and
    // change their order.
    if (queue.last_pass == pass) return;
    queue.last_pass = pass;
    const std::size_t backlog = queue.held.size();
    for (gui::Event& e : raw.events) queue.held.push_back(std::move(e));
    raw.events.clear();
    const bool flood = backlog > kMaxHeldEvents;
    std::optional<gui::Modifiers> last_modifiers;
    while (!queue.held.empty()) {
        raw.events.push_back(std::move(queue.held.front()));
        queue.held.pop_front();
        const gui::Event& released = raw.events.back();
        if (const auto m = gui::event_modifiers(released)) last_modifiers = m;
        // A backlog already over the limit is released whole, with no rule checked, so the queue
        // cannot grow without end.
        if (flood) continue;
        bool matched = false;
        for (const OrderingRule& r : rules_) {
            if (rule_matches(r, released)) {
                matched = true;
                break;
            }
        }
        // With events A, M, B and a rule matching M, this pass gets A and M while B waits.
        if (matched) break;
    }
    // When events were held over or still wait, the modifiers must fit the last released event
    // that carries them, not input yet to come.
    if ((backlog > 0 || !queue.held.empty()) && last_modifiers) raw.modifiers = *last_modifiers;
}

void InputSequence::end_pass(gui::Context& ctx) {
    const auto it = queues_.find(ctx.viewport());
    if (it != queues_.end() && !it->second.held.empty()) ctx.request_repaint();
}

void InputSequence::set_rules(const std::vector<OrderingRule>& rules) {
    if (rules_ != rules) rules_ = rules;
}

void install_input_sequence(gui::Context& ctx, const std::vector<OrderingRule>& rules) {
    auto found = ctx.plugin<InputSequence>();
    auto sequence = found ? *found : ctx.add_plugin(std::make_unique<InputSequence>());
    sequence.lock()->set_rules(rules);
}

}  // namespace orrin::ulvar::kit
