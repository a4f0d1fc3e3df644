# A second checkout of the same commit takes every object of a source that
# reads a header through a precompiled header from the first's compiler cache,
# and a change to that header (a macro, a function) still rebuilds the
# precompiled header and the source, into a different object: the cache never
# serves an object of the old header. Two copies of the miniature checkout
# (this folder) in WORK, with a private cache.
# -DROOT=<checkout> -DPROBE=<this folder> -DWORK=<scratch folder> -DCXX=<compiler>
file(REMOVE_RECURSE ${WORK})
set(ENV{CCACHE_DIR} ${WORK}/cache)
foreach(name DISABLE READONLY RECACHE NODIRECT)
  unset(ENV{CCACHE_${name}})
endforeach()

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT code EQUAL 0)
    message(FATAL_ERROR "${ARGN}:\n${out}")
  endif()
endfunction()

# The checkout's objects, built afresh: {source: object bytes as hex}, and
# the cache's counters for that build.
function(build checkout)
  run(${CMAKE_COMMAND} -E rm -f ${WORK}/${checkout}/build/ccache-stats.log)
  run(${CMAKE_COMMAND} --build ${WORK}/${checkout}/build)
  file(STRINGS ${WORK}/${checkout}/build/ccache-stats.log outcomes REGEX "^[a-z_]+$")
  list(FILTER outcomes INCLUDE REGEX "^(direct_cache_hit|preprocessed_cache_hit|cache_miss)$")
  list(SORT outcomes)
  set(outcomes ${outcomes} PARENT_SCOPE)
  foreach(source pch_owner user)
    file(GLOB object ${WORK}/${checkout}/build/CMakeFiles/probe_*.dir/${source}.cpp.o)
    file(READ ${object} bytes HEX)
    set(${source} ${bytes} PARENT_SCOPE)
  endforeach()
endfunction()

foreach(checkout one two)
  file(COPY ${PROBE}/ DESTINATION ${WORK}/${checkout} PATTERN check.cmake EXCLUDE)
  run(${CMAKE_COMMAND} -S ${WORK}/${checkout} -B ${WORK}/${checkout}/build -G Ninja -DCMAKE_CXX_COMPILER=${CXX}
      -DORRIN_ROOT=${ROOT})
endforeach()
build(one)
if(NOT outcomes MATCHES "cache_miss")
  message(FATAL_ERROR "the first checkout's build missed nothing in an empty cache: ${outcomes}")
endif()
set(first ${user})
build(two)
if(outcomes MATCHES "cache_miss" OR NOT outcomes MATCHES "hit")
  message(FATAL_ERROR "the second checkout of the same files missed the cache: ${outcomes}")
endif()
if(NOT user STREQUAL first)
  message(FATAL_ERROR "the second checkout's object differs from the first's")
endif()

# Each change in the second checkout: the header read through the
# precompiled header, as it becomes.
set(cases "a macro|#define PROBE_SCALE 3|#define PROBE_SCALE 5" "a function|return 7|return 11")
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 what)
  list(GET fields 1 old)
  list(GET fields 2 new)
  file(READ ${WORK}/two/value.hpp text)
  string(REPLACE "${old}" "${new}" changed "${text}")
  if(changed STREQUAL text)
    message(FATAL_ERROR "no '${old}' in value.hpp")
  endif()
  # A later modification time than the objects', as an editor's save gives.
  execute_process(COMMAND ${CMAKE_COMMAND} -E sleep 1)
  file(WRITE ${WORK}/two/value.hpp "${changed}")
  set(before ${user})
  build(two)
  if(NOT outcomes MATCHES "cache_miss")
    message(FATAL_ERROR "a change of ${what} in a header seen through the precompiled header hit the cache: ${outcomes}")
  endif()
  if(user STREQUAL before)
    message(FATAL_ERROR "a change of ${what} in a header seen through the precompiled header left the object as it was")
  endif()
endforeach()
file(REMOVE_RECURSE ${WORK})
