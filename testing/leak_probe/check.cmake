# Runs the leak probe with the suppression file and fails unless LeakSanitizer
# reports its planted leak (and the run fails): the suppressions hide no leak of
# the project's own code.
set(ENV{LSAN_OPTIONS} "suppressions=${SUPPRESSIONS}:print_suppressions=0")
set(ENV{ASAN_OPTIONS} "detect_leaks=1")
execute_process(COMMAND ${PROBE} RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(code EQUAL 0)
  message(FATAL_ERROR "the planted leak passed:\n${err}")
endif()
if(NOT err MATCHES "LeakSanitizer: detected memory leaks" OR NOT err MATCHES "orrin_planted_leak")
  message(FATAL_ERROR "no leak report naming the planted leak (exit ${code}):\n${err}")
endif()
