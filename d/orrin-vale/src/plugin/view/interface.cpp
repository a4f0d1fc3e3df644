// The view object the host holds: its two tables, and the input methods.
#include <cmath>
#include <cstring>

#include "orrin/plugin/interface/object.hpp"
#include "orrin/ulvar/gui/context.hpp"
#include "view_internal.hpp"

namespace orrin::plugin::view {
namespace {

// The object block owns the state through a shared pointer, so a copy from view_shared keeps the
// state alive after the host has released the object.
struct ViewData {
    std::shared_ptr<PlugViewShared> shared;
};

struct ViewTraits {
    using Data = ViewData;
    static constexpr std::size_t kTableCount = 2;
    // Each number is an index into kTables. FUnknown and IPlugView share table 0, so asking for
    // either leads to the same table.
    static constexpr std::array<Answer, 3> kAnswers{{
        {vst::iid::FUnknown, 0},
        {vst::iid::IPlugView, 0},
        {vst::iid::IPlugViewContentScaleSupport, 1},
    }};
    // Defined after the tables, since their slots come from ViewObject, which in turn needs this
    // type.
    static const std::array<const void*, 2> kTables;
};
using ViewObject = Object<ViewTraits>;

// The index must be that of the table the pointer belongs to: 0 for IPlugView, 1 for the content
// scale interface, as in set_content_scale.
PlugViewShared& of(vst::IPlugView* self) { return *ViewObject::data<0>(self).shared; }
const std::shared_ptr<PlugViewShared>& ptr(vst::IPlugView* self) { return ViewObject::data<0>(self).shared; }

// The query also prepares the view: it notes the presentation mode, which decides whether a
// set_scale before attach changes the default size.
vst::tresult is_platform_type_supported(vst::IPlugView* self, vst::FIDString type) noexcept {
    return guarded(vst::kResultFalse, [&] {
        if (type == nullptr) return vst::kResultFalse;
        const bool surface = std::strcmp(type, kSurfaceType) == 0;
        if (!surface && std::strcmp(type, kX11Type) != 0) return vst::kResultFalse;
        if (auto guard = of(self).lock.lock()) {
            ViewState& s = **guard;
            if (surface) {
                if (s.phase == AttachPhase::Detached) s.embedded = true;
            } else {
                s.embedded = false;
                // An earlier surface query with a scale may have left a scaled default size here.
                // A size given by the host is kept.
                if (s.phase == AttachPhase::Detached && !s.host_sized) {
                    s.width = kDefaultWidth;
                    s.height = kDefaultHeight;
                }
            }
        }
        return vst::kResultTrue;
    });
}

vst::tresult attached(vst::IPlugView* self, void* parent, vst::FIDString type) noexcept {
    return guarded(vst::kResultFalse, [&] { return attach(ptr(self), parent, type); });
}

vst::tresult removed(vst::IPlugView* self) noexcept {
    return guarded(vst::kResultFalse, [&] { return detach(ptr(self)); });
}

// A full queue drops the event but still answers kResultOk, and the input marks are set all the
// same.
vst::tresult on_wheel(vst::IPlugView* self, float distance) noexcept {
    return guarded(vst::kResultFalse, [&] {
        PlugViewShared& v = of(self);
        if (!v.thread_check() || !std::isfinite(distance)) return vst::kResultFalse;  // "invalid wheel distance"
        auto guard = v.lock.lock();
        if (!guard) return vst::kResultFalse;
        ViewState& s = **guard;
        // Wheel input cancels a paste that has not started, and the mark below makes run_tick drop
        // a transfer already under way.
        s.paste_target = 0;
        s.input_since_frame = true;
        if (s.pending.size() < kEventLimit) {
            // The call brings no modifiers, so those of the last key call are used.
            s.pending.emplace_back(gui::event::Wheel{{0.0f, distance}, gui::MouseWheelUnit::Line, s.modifiers});
        }
        return vst::kResultOk;
    });
}

// Offers the key to the focused widget first and to the undo history second. It may throw, so both
// key slots call it inside guarded.
vst::tresult on_key(vst::IPlugView* self, char16_t key, std::int16_t code, std::int16_t modifiers, bool pressed) {
    const Shortcut shortcut = detect_shortcut(key, modifiers, pressed);
    PlugViewShared& v = of(self);
    bool used = false;
    {
        auto guard = v.preface();
        if (!guard) return vst::kResultFalse;
        ViewState& s = **guard;
        if (s.phase != AttachPhase::Attached) return vst::kResultFalse;  // "view is detached"
        s.modifiers = gui_modifiers(modifiers);
        // From the first host key on, run_tick turns off the child window's own keyboard input, so
        // one key press does not come in by two routes.
        s.host_delivers_keys = true;
        const std::optional<gui::Id> focused = s.context ? s.context->focused() : std::nullopt;
        // Checked once for the whole call, although map_key can add three events: the key, a
        // U+FFFD for a broken pair and the text.
        if (focused && s.pending.size() <= kKeyEventLimit) {
            const std::uint64_t widget = focused->value();
            if (is_paste_request(key, code, modifiers, pressed)) {
                s.surrogates = {};
                // Noted for run_tick, which asks the window for the clipboard after its next frame
                // if this widget still has the focus.
                s.paste_target = widget;
                used = true;
            } else {
                // A release leaves the paste target alone, so letting go of V after Ctrl+V does
                // not cancel the paste.
                if (pressed) {
                    s.paste_target = 0;
                    s.input_since_frame = true;
                }
                // A waiting half belongs to the widget it was typed into; when the focus has
                // moved, it is dropped.
                if (s.surrogates.widget != widget) {
                    s.surrogates = {};
                    s.surrogates.widget = widget;
                }
                const std::size_t before = s.pending.size();
                map_key(key, code, modifiers, pressed, s.surrogates, s.pending);
                // A high surrogate queues nothing yet, but it was taken, so the host is told that
                // the key was used.
                used = s.pending.size() > before || s.surrogates.pending;
            }
        }
    }
    // A focused widget that took the key wins: Ctrl+Z there is queued as a Z key event and the
    // history stays untouched. The view lock is not held across the coordinator calls.
    if (shortcut != Shortcut::None && !used && v.coordinator) {
        const bool redo = shortcut == Shortcut::Redo;
        auto available = v.coordinator->history_available(redo);
        if (!available) return vst::kResultFalse;
        // With nothing to undo or redo the key counts as unused, and the host gets kResultFalse.
        if (*available) {
            if (!v.coordinator->apply_history(redo)) return vst::kResultFalse;
            if (auto guard = v.lock.lock()) (*guard)->repaint_requested = true;
            used = true;
        }
    }
    return used ? vst::kResultTrue : vst::kResultFalse;
}

vst::tresult on_key_down(vst::IPlugView* self, vst::char16 key, vst::int16 code, vst::int16 modifiers) noexcept {
    return guarded(vst::kResultFalse, [&] { return on_key(self, key, code, modifiers, true); });
}
vst::tresult on_key_up(vst::IPlugView* self, vst::char16 key, vst::int16 code, vst::int16 modifiers) noexcept {
    return guarded(vst::kResultFalse, [&] { return on_key(self, key, code, modifiers, false); });
}

vst::tresult get_size(vst::IPlugView* self, vst::ViewRect* rect) noexcept {
    return guarded(vst::kResultFalse, [&] {
        if (rect == nullptr) return vst::kInvalidArgument;
        auto guard = of(self).preface();
        if (!guard) return vst::kResultFalse;
        *rect = {0, 0, static_cast<std::int32_t>((*guard)->width), static_cast<std::int32_t>((*guard)->height)};
        return vst::kResultOk;
    });
}

vst::tresult on_size_slot(vst::IPlugView* self, vst::ViewRect* rect) noexcept {
    return guarded(vst::kResultFalse, [&] { return on_size(ptr(self), rect); });
}

vst::tresult on_focus(vst::IPlugView* self, vst::TBool state) noexcept {
    return guarded(vst::kResultFalse, [&] {
        PlugViewShared& v = of(self);
        const bool focused = state != 0;
        std::uint64_t number = 0;
        {
            auto guard = v.preface();
            if (!guard) return vst::kResultFalse;
            ViewState& s = **guard;
            s.focus = focused ? WindowFocus::True : WindowFocus::False;
            // Leaves at most one focus event in the queue, the newest, so several changes between
            // two ticks reach the GUI as one.
            std::erase_if(s.pending,
                          [](const gui::Event& e) { return std::holds_alternative<gui::event::WindowFocused>(e); });
            if (s.pending.size() < kEventLimit) s.pending.emplace_back(gui::event::WindowFocused{focused});
            if (!focused) {
                s.surrogates = {};
                s.paste_target = 0;
                s.input_since_frame = true;
            }
            // Copied under the lock because the coordinator is called after it has been released.
            number = s.view_number;
        }
        if (!focused && v.coordinator) (void)v.coordinator->drop_pending_gesture(number, false);
        return vst::kResultOk;
    });
}

vst::tresult set_frame(vst::IPlugView* self, vst::IPlugFrame* frame) noexcept {
    return guarded(vst::kResultFalse, [&] {
        PlugViewShared& v = of(self);
        if (!v.thread_check()) return vst::kResultFalse;
        std::shared_ptr<vst::IPlugFrame> held;
        if (frame != nullptr) {
            // Takes a reference for the view; the deleter gives it back, also when the lock fails
            // below and held goes out of scope.
            vst::add_ref(frame);
            held = std::shared_ptr<vst::IPlugFrame>(frame, [](vst::IPlugFrame* f) { vst::release(f); });
        }
        // Declared outside the locked block so that the former frame is released, which runs host
        // code, after the lock is gone.
        std::shared_ptr<vst::IPlugFrame> old;
        {
            auto guard = v.lock.lock();
            if (!guard) return vst::kResultFalse;
            old = std::exchange((*guard)->frame, std::move(held));
        }
        return vst::kResultOk;
    });
}

vst::tresult can_resize(vst::IPlugView*) noexcept { return vst::kResultTrue; }

vst::tresult check_size(vst::IPlugView* self, vst::ViewRect* rect) noexcept {
    return guarded(vst::kResultFalse, [&] { return check_size_constraint(of(self), rect); });
}

vst::tresult set_content_scale(vst::IPlugViewContentScaleSupport* self, vst::ScaleFactor factor) noexcept {
    return guarded(vst::kResultFalse, [&] { return set_scale(*ViewObject::data<1>(self).shared, factor); });
}

// The entries must follow the interface's slot order. on_key_down and on_key_up have the same
// type, as have get_size, on_size_slot and check_size, so the compiler would accept them swapped.
constexpr vst::IPlugViewVtbl kViewTable{ViewObject::unknown_slots<0>(),
                                        &is_platform_type_supported,
                                        &attached,
                                        &removed,
                                        &on_wheel,
                                        &on_key_down,
                                        &on_key_up,
                                        &get_size,
                                        &on_size_slot,
                                        &on_focus,
                                        &set_frame,
                                        &can_resize,
                                        &check_size};
constexpr vst::IPlugViewContentScaleSupportVtbl kScaleTable{ViewObject::unknown_slots<1>(), &set_content_scale};

}  // namespace

// The order must match the indices in kAnswers.
const std::array<const void*, 2> ViewTraits::kTables{&kViewTable, &kScaleTable};

// Call this on the host's UI thread: the shared state takes the constructing thread as the one
// later calls must come from.
vst::IPlugView* create_plug_view(std::shared_ptr<ViewHost> host, std::shared_ptr<ViewCoordinator> coordinator,
                                 std::uint64_t view_number) {
    auto shared = std::make_shared<PlugViewShared>(std::move(host), std::move(coordinator), view_number);
    auto* block = ViewObject::create(ViewData{std::move(shared)});
    return ViewObject::interface<0, vst::IPlugView>(block);
}

std::shared_ptr<PlugViewShared> view_shared(vst::IPlugView* view) { return ViewObject::data<0>(view).shared; }

}  // namespace orrin::plugin::view
