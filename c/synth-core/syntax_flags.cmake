# Sets `flags`: a syntax-only compile under STD with the build's INCLUDES and
# DEFINITIONS (each joined with "|"). Included by the build tests that compile
# a source by hand.
string(REPLACE "|" ";" include_list "${INCLUDES}")
string(REPLACE "|" ";" definition_list "${DEFINITIONS}")
set(flags ${STD} -fsyntax-only)
foreach(d IN LISTS include_list)
  list(APPEND flags -I${d})
endforeach()
foreach(d IN LISTS definition_list)
  list(APPEND flags -D${d})
endforeach()
