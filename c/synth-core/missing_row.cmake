# Fails unless SOURCE compiles as it stands and refuses to compile once the
# row that starts with ROW (up to the next line starting with NEXT) is taken
# out, with EXPECT in the compiler's message. CXX, STD, SOURCE, WORK, and
# INCLUDES and DEFINITIONS joined with "|", come from the build.
include(${CMAKE_CURRENT_LIST_DIR}/syntax_flags.cmake)

execute_process(COMMAND ${CXX} ${flags} ${SOURCE} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${SOURCE} does not compile as it stands:\n${out}")
endif()

file(READ ${SOURCE} text)
string(FIND "${text}" "${ROW}" start)
if(start EQUAL -1)
  message(FATAL_ERROR "no row starting with '${ROW}' in ${SOURCE}")
endif()
string(LENGTH "${ROW}" row_length)
math(EXPR after "${start} + ${row_length}")
string(SUBSTRING "${text}" ${after} -1 rest)
string(FIND "${rest}" "${NEXT}" next)
if(next EQUAL -1)
  message(FATAL_ERROR "no row after '${ROW}' in ${SOURCE}")
endif()
string(SUBSTRING "${text}" 0 ${start} head)
math(EXPR tail_start "${after} + ${next}")
string(SUBSTRING "${text}" ${tail_start} -1 tail)
get_filename_component(name ${SOURCE} NAME)
file(MAKE_DIRECTORY ${WORK})
set(dropped ${WORK}/${name})
file(WRITE ${dropped} "${head}${tail}")

execute_process(COMMAND ${CXX} ${flags} ${dropped} RESULT_VARIABLE status OUTPUT_VARIABLE out
                ERROR_VARIABLE out)
if(status EQUAL 0)
  message(FATAL_ERROR "${name} compiles with the row '${ROW}' missing")
endif()
if(NOT out MATCHES "${EXPECT}")
  message(FATAL_ERROR "${name} without the row '${ROW}' fails for another reason:\n${out}")
endif()
