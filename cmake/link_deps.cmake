# Fails when a library links or includes what its layer must not use.
#   LINKS: a file with the library's LINK_LIBRARIES; ROOT: its source folder
#   (its include/ and src/ are read), or DIRS: the folders to read instead;
#   LINK_ALLOW: a regex every linked item must match (optional);
#   LINK_DENY: a regex no linked item may match (optional);
#   INCLUDE_DENY: a regex of include paths no header or source may use
#   (optional);
#   WHAT: the failure's text.
file(READ ${LINKS} links)
string(STRIP "${links}" links)
set(offenders "")
foreach(lib IN LISTS links)
  if((DEFINED LINK_ALLOW AND NOT lib MATCHES "${LINK_ALLOW}") OR (DEFINED LINK_DENY AND lib MATCHES "${LINK_DENY}"))
    list(APPEND offenders "links ${lib}")
  endif()
endforeach()
set(sources "")
if(DEFINED INCLUDE_DENY)
  if(NOT DEFINED DIRS)
    set(DIRS ${ROOT}/include ${ROOT}/src)
  endif()
  foreach(dir IN LISTS DIRS)
    file(GLOB_RECURSE found ${dir}/*.hpp ${dir}/*.cpp)
    list(APPEND sources ${found})
  endforeach()
endif()
foreach(f IN LISTS sources)
  file(STRINGS ${f} hits REGEX "#include[ \t]+[\"<](${INCLUDE_DENY})")
  if(hits)
    list(APPEND offenders ${f})
  endif()
endforeach()
if(offenders)
  list(JOIN offenders "\n  " text)
  message(FATAL_ERROR "${WHAT}:\n  ${text}")
endif()
