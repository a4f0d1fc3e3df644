/*
 * Checks that read_document_version takes the version from JSON text in object or array form, and
 * reports malformed text through an error message.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "orrin/service/editor/session/document_version.hpp"

namespace orrin::service::editor {
namespace {

TEST(DocumentVersion, ReadsOnlyTheHeader) {
    // An accepted row may still have no version: a missing field and an explicit null both give
    // nullopt. When error is set, version is not compared.
    struct Row {
        std::string text;
        std::optional<std::uint32_t> version;
        std::string error;  // empty: accepted
    };
    // In the array form the first element is the version, so [7, "more"] gives 7 and an empty
    // array is too short.
    const Row rows[] = {
        {R"({"name": "x", "version": 3, "patch": {"nodes": [1, 2]}})", 3, ""},
        {R"({"name": "x"})", std::nullopt, ""},
        {R"({"version": null})", std::nullopt, ""},
        {R"([7, "more"])", 7, ""},
        {R"({"version": 3, "version": 4})", std::nullopt, "duplicate field `version`"},
        {"[]", std::nullopt, "invalid length 0"},
        {R"({"version": 3} x)", std::nullopt, "trailing characters"},
        {R"({"version": -1})", std::nullopt, "expected u32"},
    };
    for (const auto& row : rows) {
        auto version = read_document_version(row.text);
        if (row.error.empty()) {
            ASSERT_TRUE(version.has_value()) << row.text << ": " << version.error().message();
            EXPECT_EQ(*version, row.version) << row.text;
        } else {
            ASSERT_FALSE(version.has_value()) << row.text;
            // Only a part of the message has to match, so the parser may add details around it.
            EXPECT_NE(version.error().message().find(row.error), std::string::npos)
                << row.text << ": " << version.error().message();
        }
    }
}

}  // namespace
}  // namespace orrin::service::editor
