// A test with the desktop's file chooser portal mocked by python3-dbusmock on
// a private session bus, which DBUS_SESSION_BUS_ADDRESS names while it runs.
#pragma once

#include <dbus/dbus.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>
#include <string>

#include "orrin/testing/build_path.hpp"
#include "orrin/testing/mock_file_chooser.hpp"
#include "orrin/testing/private_bus.hpp"

namespace orrin::plugin::portal_fixture {

class PrivatePortalTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (const auto why = orrin::testing::PrivateBus::missing()) GTEST_SKIP() << *why;
        ASSERT_EQ(bus_.start(), "");
        if (const char* old = std::getenv("DBUS_SESSION_BUS_ADDRESS")) old_address_ = old;
        ::setenv("DBUS_SESSION_BUS_ADDRESS", bus_.address().c_str(), 1);
    }
    void TearDown() override {
        portal_.end();
        if (old_address_) {
            ::setenv("DBUS_SESSION_BUS_ADDRESS", old_address_->c_str(), 1);
        } else {
            ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
        }
    }

    // `parameters` is the template's JSON object.
    void start_portal(const std::string& parameters) {
        ASSERT_EQ(
            portal_.start(bus_.connection(), orrin::testing::build_path(ORRIN_PLUGIN_CHOOSER_TEMPLATE), parameters),
            "");
    }
    std::string last_request() { return orrin::testing::MockFileChooser::last_request(bus_.connection()); }

    orrin::testing::PrivateBus bus_;
    orrin::testing::MockFileChooser portal_;
    std::optional<std::string> old_address_;
};

}  // namespace orrin::plugin::portal_fixture
