# Fails when a source hands an error on by hand instead of through ORRIN_TRY,
# ORRIN_ASSIGN_OR_RETURN or their _WITH forms:
#   return fail(x.error());                 return std::unexpected(std::move(x.error()));
#   return fail(E::recording(x.error()));   return std::unexpected(Wrapper(x.error()));
# ROOT: the checkout, whose c/, e/, k/, d/ and testing/ sources are read.
# With PLANTED set to a scratch folder, checks the check instead: it must find
# each forward planted there and nothing in the macro forms beside them.
set(s "[ \t\r\n]*")
set(ret "return[ \t\r\n]+(::)?(fail|std::unexpected)${s}\\(${s}")
set(err "(std::move${s}\\(${s})?[A-Za-z_][A-Za-z0-9_.>-]*${s}\\)?${s}\\.error${s}\\(${s}\\)${s}\\)?")
set(pass_through "${ret}${err}${s}\\)")
set(wrapped "${ret}[A-Za-z_][A-Za-z0-9_:]*${s}[({]${s}${err}${s}[)}]${s}\\)")

# Every forward in `files`, as "<file>: <forward on one line>".
function(find_forwards out)
  set(found "")
  foreach(f IN LISTS ARGN)
    file(READ ${f} text)
    string(FIND "${text}" ".error()" at)
    if(at EQUAL -1)
      continue()
    endif()
    string(REGEX MATCHALL "(${pass_through})|(${wrapped})" hits "${text}")
    foreach(hit IN LISTS hits)
      string(REGEX REPLACE "[ \t\r\n]+" " " hit "${hit}")
      list(APPEND found "${f}: ${hit}")
    endforeach()
  endforeach()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

if(PLANTED)
  file(REMOVE_RECURSE ${PLANTED})
  set(planted
      "if (!x) return fail(x.error())\;"
      "if (!x) return std::unexpected(x.error())\;"
      "if (!x) return fail(std::move(x.error()))\;"
      "if (!x) return ::std::unexpected(std::move(x).error())\;"
      "if (!x)\n        return fail(\n            x->status.error())\;"
      "if (!x) {\n        return std::unexpected(E::recording(x.error()))\;\n    }"
      "if (!x) return fail(SceneError{std::move(x.error())})\;")
  set(i 0)
  set(planted_files "")
  foreach(p IN LISTS planted)
    file(WRITE ${PLANTED}/planted_${i}.cpp "Status<E> f() {\n    auto x = g()\;\n    ${p}\n    return {}\;\n}\n")
    list(APPEND planted_files ${PLANTED}/planted_${i}.cpp)
    math(EXPR i "${i} + 1")
  endforeach()
  file(WRITE ${PLANTED}/clean.cpp
       "Status<E> f() {\n"
       "    ORRIN_TRY(g())\;\n"
       "    ORRIN_TRY_WITH(g(), E::recording)\;\n"
       "    ORRIN_ASSIGN_OR_RETURN(auto y, h())\;\n"
       "    ORRIN_ASSIGN_OR_RETURN_WITH(auto z, h(), E::recording)\;\n"
       "    if (!y) return fail(E::invalid(y.error().message()))\;\n"
       "    if (!z) return fail(E::Code)\;\n"
       "    return {}\;\n"
       "}\n")
  find_forwards(found ${planted_files})
  list(LENGTH found count)
  list(LENGTH planted expected)
  if(NOT count EQUAL expected)
    list(JOIN found "\n  " text)
    message(FATAL_ERROR "found ${count} of the ${expected} planted forwards:\n  ${text}")
  endif()
  find_forwards(found ${PLANTED}/clean.cpp)
  if(found)
    list(JOIN found "\n  " text)
    message(FATAL_ERROR "the macro forms were taken for forwards:\n  ${text}")
  endif()
  return()
endif()

file(GLOB_RECURSE sources ${ROOT}/c/*.cpp ${ROOT}/c/*.hpp ${ROOT}/e/*.cpp ${ROOT}/e/*.hpp ${ROOT}/k/*.cpp
     ${ROOT}/k/*.hpp ${ROOT}/d/*.cpp ${ROOT}/d/*.hpp ${ROOT}/testing/*.cpp ${ROOT}/testing/*.hpp)
find_forwards(found ${sources})
if(found)
  list(JOIN found "\n  " text)
  message(FATAL_ERROR "errors handed on by hand; use ORRIN_TRY, ORRIN_ASSIGN_OR_RETURN or their _WITH forms:\n  ${text}")
endif()
