# Helpers of the checks over the sources.

# Every match of `pattern` in the files, as "<file>: <match on one line>";
# files without the plain text `quick` (when not empty) are skipped unread by
# the pattern.
function(source_matches out pattern quick)
  set(found "")
  foreach(f IN LISTS ARGN)
    file(READ ${f} text)
    if(quick)
      string(FIND "${text}" "${quick}" at)
      if(at EQUAL -1)
        continue()
      endif()
    endif()
    string(REGEX MATCHALL "${pattern}" hits "${text}")
    foreach(hit IN LISTS hits)
      string(REGEX REPLACE "[ \t\r\n]+" " " hit "${hit}")
      list(APPEND found "${f}: ${hit}")
    endforeach()
  endforeach()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

# The self-test of a source check: writes each entry of the list variable named
# `snippets` into a file of its own under `dir`, between `before` and `after`,
# and `clean` into one more file. `finder`, a function(<out> <files>...) that
# lists what it finds, must find one thing in each planted file and nothing in
# the clean one.
function(check_planted finder dir before after snippets clean)
  file(REMOVE_RECURSE ${dir})
  set(count 0)
  set(files "")
  foreach(p IN LISTS ${snippets})
    file(WRITE ${dir}/planted_${count}.cpp "${before}${p}${after}")
    list(APPEND files ${dir}/planted_${count}.cpp)
    math(EXPR count "${count} + 1")
  endforeach()
  file(WRITE ${dir}/clean.cpp "${clean}")
  cmake_language(CALL ${finder} found ${files})
  list(LENGTH found hits)
  if(NOT hits EQUAL count)
    list(JOIN found "\n  " text)
    message(FATAL_ERROR "found ${hits} in the ${count} planted files:\n  ${text}")
  endif()
  cmake_language(CALL ${finder} found ${dir}/clean.cpp)
  if(found)
    list(JOIN found "\n  " text)
    message(FATAL_ERROR "found in the clean file:\n  ${text}")
  endif()
endfunction()
