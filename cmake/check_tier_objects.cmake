# Run after a library with vector-tier sources is built (orrin_simd_sources):
# fails when one of OBJECTS (the COUNT tier objects) defines a weak or unique
# global symbol. Such a symbol (an inline function, a template instance, an
# inline variable) may be merged with a copy from baseline code, and the linker
# may keep the one compiled for the wider instruction set.
list(LENGTH OBJECTS found)
if(NOT found EQUAL COUNT)
  message(FATAL_ERROR "expected ${COUNT} vector tier objects, found: ${OBJECTS}")
endif()
foreach(obj IN LISTS OBJECTS)
  execute_process(COMMAND ${NM} --defined-only ${obj} OUTPUT_VARIABLE symbols RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "nm failed on ${obj}")
  endif()
  # DW.ref.__gxx_personality_v0 is the unwinder's pointer to the C++ personality
  # routine: data, the same in every object.
  string(REGEX MATCHALL "[^\n]* [VWuvw] [^\n]*" weak "${symbols}")
  list(FILTER weak EXCLUDE REGEX " DW\\.ref\\.__gxx_personality_v0$")
  if(weak)
    list(JOIN weak "\n  " lines)
    message(FATAL_ERROR "vector tier object ${obj} exports weak symbols, which the linker "
                        "may pick for baseline callers:\n  ${lines}")
  endif()
endforeach()
