// A registered plug view that is attached and watches live signals while
// `watching_` says so.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "orrin/plugin/controller/views.hpp"

namespace orrin::plugin::editor_fixture {

class WatchingView final : public controller::RegisteredView {
public:
    explicit WatchingView(std::uint64_t number) : number_(number) {}
    std::uint64_t view_number() const override { return number_; }
    bool attached() const override { return true; }
    bool watching() const override { return watching_; }
    std::shared_ptr<void> keep() override { return std::make_shared<int>(0); }
    bool can_let_go() override { return true; }
    Status<std::string> clean_up() override { return {}; }
    void forced_clean_up() override {}
    bool watching_ = true;

private:
    std::uint64_t number_;
};

}  // namespace orrin::plugin::editor_fixture
