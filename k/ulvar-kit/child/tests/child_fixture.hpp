// A private Xvfb with a test embedder, and polling the child window until
// what a test waits for arrived.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "embedder.hpp"
#include "orrin/testing/xvfb.hpp"
#include "orrin/ulvar/kit/child/window.hpp"
#include "state.hpp"

namespace orrin::ulvar::kit::child::testing {

namespace gui = orrin::ulvar::gui;

// Polls (scale 1) until `done` holds for the events gathered so far, or the
// limit passed; the gathered events.
inline std::vector<gui::Event> poll_until(ChildWindow& w,
                                          const std::function<bool(const std::vector<gui::Event>&)>& done,
                                          std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    std::vector<gui::Event> all;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        auto raw = w.poll_input(1.0f);
        if (!raw) {
            ADD_FAILURE() << raw.error().message();
            return all;
        }
        for (auto& e : raw->events) all.push_back(std::move(e));
        if (done(all)) return all;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return all;
}

template <class T>
std::vector<T> events_of(const std::vector<gui::Event>& events) {
    std::vector<T> out;
    for (const auto& e : events) {
        if (const auto* t = std::get_if<T>(&e)) out.push_back(*t);
    }
    return out;
}

// Waits until the server processed what the window sent.
inline void round_trip(ChildWindow& w) { (void)w.state().connection->get_input_focus(); }

class ChildWindowTest : public ::testing::Test {
protected:
    explicit ChildWindowTest(const std::string& screen = "1600x1200x24") : xvfb_(screen) {}
    void SetUp() override {
        ASSERT_TRUE(xvfb_.ok()) << "Xvfb could not start (package xvfb)";
        embedder_.emplace();
        ASSERT_TRUE(embedder_->ok());
    }
    Embedder& embedder() { return *embedder_; }

    orrin::testing::Xvfb xvfb_;
    std::optional<Embedder> embedder_;
};

}  // namespace orrin::ulvar::kit::child::testing
