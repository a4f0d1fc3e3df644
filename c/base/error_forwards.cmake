# Fails when a source hands an error on by hand instead of through ORRIN_TRY,
# ORRIN_ASSIGN_OR_RETURN or their _WITH forms:
#   return fail(x.error());                 return std::unexpected(std::move(x.error()));
#   return fail(E::recording(x.error()));   return std::unexpected(Wrapper(x.error()));
# ROOT: the checkout, whose c/, e/, k/, d/ and testing/ sources are read.
# With PLANTED set to a scratch folder, checks the check instead: it must find
# each forward planted there and nothing in the macro forms beside them.
include(${CMAKE_CURRENT_LIST_DIR}/source_check.cmake)
set(s "[ \t\r\n]*")
set(ret "return[ \t\r\n]+(::)?(fail|std::unexpected)${s}\\(${s}")
set(err "(std::move${s}\\(${s})?[A-Za-z_][A-Za-z0-9_.>-]*${s}\\)?${s}\\.error${s}\\(${s}\\)${s}\\)?")
set(pass_through "${ret}${err}${s}\\)")
set(wrapped "${ret}[A-Za-z_][A-Za-z0-9_:]*${s}[({]${s}${err}${s}[)}]${s}\\)")

# Every forward in `files`, as "<file>: <forward on one line>".
function(find_forwards out)
  source_matches(found "(${pass_through})|(${wrapped})" ".error()" ${ARGN})
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

if(PLANTED)
  set(planted
      "if (!x) return fail(x.error())\;"
      "if (!x) return std::unexpected(x.error())\;"
      "if (!x) return fail(std::move(x.error()))\;"
      "if (!x) return ::std::unexpected(std::move(x).error())\;"
      "if (!x)\n        return fail(\n            x->status.error())\;"
      "if (!x) {\n        return std::unexpected(E::recording(x.error()))\;\n    }"
      "if (!x) return fail(SceneError{std::move(x.error())})\;")
  string(CONCAT clean
         "Status<E> f() {\n"
         "    ORRIN_TRY(g());\n"
         "    ORRIN_TRY_WITH(g(), E::recording);\n"
         "    ORRIN_ASSIGN_OR_RETURN(auto y, h());\n"
         "    ORRIN_ASSIGN_OR_RETURN_WITH(auto z, h(), E::recording);\n"
         "    if (!y) return fail(E::invalid(y.error().message()));\n"
         "    if (!z) return fail(E::Code);\n"
         "    return {};\n"
         "}\n")
  check_planted(find_forwards ${PLANTED} "Status<E> f() {\n    auto x = g();\n    " "\n    return {};\n}\n"
                planted "${clean}")
  return()
endif()

file(GLOB_RECURSE sources ${ROOT}/c/*.cpp ${ROOT}/c/*.hpp ${ROOT}/e/*.cpp ${ROOT}/e/*.hpp ${ROOT}/k/*.cpp
     ${ROOT}/k/*.hpp ${ROOT}/d/*.cpp ${ROOT}/d/*.hpp ${ROOT}/testing/*.cpp ${ROOT}/testing/*.hpp)
find_forwards(found ${sources})
if(found)
  list(JOIN found "\n  " text)
  message(FATAL_ERROR "errors handed on by hand; use ORRIN_TRY, ORRIN_ASSIGN_OR_RETURN or their _WITH forms:\n  ${text}")
endif()
