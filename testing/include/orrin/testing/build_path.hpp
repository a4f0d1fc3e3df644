// Paths the build hands to tests (fixture folders, goldens, the programs a
// test starts) are relative to the build folder, as orrin_test_paths
// (cmake/Orrin.cmake) defines them: no compile command then names the
// checkout, and a second checkout of the same commit reuses every object the
// compiler cache holds from the first.
#pragma once

#include <string>
#include <string_view>

namespace orrin::testing {

// The absolute path of `relative`, a path relative to the build folder.
std::string build_path(std::string_view relative);

}  // namespace orrin::testing
