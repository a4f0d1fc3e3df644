# Fails unless temporary_views.cpp compiles as it stands and each of its CASEs
# (a temporary passed to a function that keeps a view of it) is refused as a
# call of a deleted function. CXX, STD, SOURCE, and INCLUDES and DEFINITIONS
# joined with "|", come from the build.
include(${CMAKE_CURRENT_LIST_DIR}/syntax_flags.cmake)

execute_process(COMMAND ${CXX} ${flags} ${SOURCE} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the calls on lasting arguments do not compile:\n${out}")
endif()
foreach(case 1 2 3 4)
  execute_process(COMMAND ${CXX} ${flags} -DCASE=${case} ${SOURCE}
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(status EQUAL 0)
    message(FATAL_ERROR "case ${case}: a temporary whose view is kept compiles")
  endif()
  if(NOT out MATCHES "deleted function")
    message(FATAL_ERROR "case ${case} fails for another reason than the deleted overload:\n${out}")
  endif()
endforeach()
