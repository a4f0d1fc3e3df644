// Plug-ins: objects the context calls around every pass. One plug-in per type;
// each sits behind its own lock, which the context takes for each hook.
//
// Per pass: input hooks (which may rewrite the pass's events and modifiers),
// begin hooks, the UI, end hooks. After the frame's last pass: output hooks.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>
#include <typeindex>

#include "orrin/base/assert.hpp"

namespace orrin::ulvar::gui {

class Context;
struct RawInput;
struct FullOutput;

class Plugin {
public:
    virtual ~Plugin() = default;
    virtual std::string_view debug_name() const = 0;
    // Once, when registered.
    virtual void setup(Context&) {}
    virtual void on_begin_pass(Context&) {}
    virtual void on_end_pass(Context&) {}
    virtual void input_hook(Context&, RawInput&) {}
    virtual void output_hook(Context&, FullOutput&) {}
};

namespace plugin_detail {

// A plug-in and its lock. Taking the lock again on the thread that holds it
// stops the process instead of deadlocking.
class Slot {
public:
    Slot(std::type_index type, std::unique_ptr<Plugin> plugin) : type_(type), plugin_(std::move(plugin)) {}
    std::type_index type() const noexcept { return type_; }

    class Locked {
    public:
        explicit Locked(Slot& slot) : slot_(slot) {
            check(slot.owner_.load(std::memory_order_relaxed) != std::this_thread::get_id(),
                  "gui plug-in lock taken again on the thread that holds it");
            slot.mutex_.lock();
            slot.owner_.store(std::this_thread::get_id(), std::memory_order_relaxed);
        }
        ~Locked() {
            slot_.owner_.store(std::thread::id(), std::memory_order_relaxed);
            slot_.mutex_.unlock();
        }
        Locked(const Locked&) = delete;
        Locked& operator=(const Locked&) = delete;
        Plugin& plugin() const noexcept { return *slot_.plugin_; }

    private:
        Slot& slot_;
    };

private:
    std::type_index type_;
    std::unique_ptr<Plugin> plugin_;
    std::mutex mutex_;
    std::atomic<std::thread::id> owner_{};
};

}  // namespace plugin_detail

// Shared access to a registered plug-in of type T.
template <class T>
class PluginHandle {
public:
    explicit PluginHandle(std::shared_ptr<plugin_detail::Slot> slot) : slot_(std::move(slot)) {}

    // The plug-in under its lock for as long as the returned object lives.
    class Locked {
    public:
        explicit Locked(plugin_detail::Slot& slot) : lock_(slot) {}
        T& operator*() const noexcept { return static_cast<T&>(lock_.plugin()); }
        T* operator->() const noexcept { return &static_cast<T&>(lock_.plugin()); }

    private:
        plugin_detail::Slot::Locked lock_;
    };
    Locked lock() const { return Locked(*slot_); }

private:
    std::shared_ptr<plugin_detail::Slot> slot_;
};

}  // namespace orrin::ulvar::gui
