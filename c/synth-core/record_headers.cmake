# Fails when a record header includes json-core. Record headers are every public
# header of c/synth-core outside the formats layer, except the *_json.hpp and
# *_bytes.hpp files that hold a higher layer's readers and writers.
file(GLOB_RECURSE headers ${ROOT}/*/include/*.hpp)
set(offenders "")
foreach(h IN LISTS headers)
  if(h MATCHES "^${ROOT}/formats/" OR h MATCHES "_(json|bytes)\\.hpp$")
    continue()
  endif()
  file(STRINGS ${h} hits REGEX "#include[ \t]+[\"<]orrin/json/")
  if(hits)
    list(APPEND offenders ${h})
  endif()
endforeach()
if(offenders)
  list(JOIN offenders "\n  " text)
  message(FATAL_ERROR "record headers include json-core:\n  ${text}")
endif()
