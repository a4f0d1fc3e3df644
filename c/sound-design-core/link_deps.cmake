# Fails when the plug-in's part of sound design links above the patch compiler
# with the runtime's preset builders and the effect graphs: no engine, project
# or device layer. Headers
# of layers it does not link are not on its include path, so this list is the
# whole check.
file(READ ${LINKS} links)
string(STRIP "${links}" links)
set(offenders "")
foreach(lib IN LISTS links)
  if(NOT lib MATCHES "^(orrin_flags|orrin_base_fmt|json-core|fx-core|synth-compiler|synth-runtime)$")
    list(APPEND offenders "links ${lib}")
  endif()
endforeach()
if(offenders)
  list(JOIN offenders "\n  " text)
  message(FATAL_ERROR "sound-design-core must link only the layers below it:\n  ${text}")
endif()
