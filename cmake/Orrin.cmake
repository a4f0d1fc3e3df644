# Shared build rules for every library, test, benchmark and fuzz target.
include_guard(GLOBAL)
set(ORRIN_CMAKE_DIR ${CMAKE_CURRENT_LIST_DIR})

add_library(orrin_flags INTERFACE)
# CI's builds compile each target's sources in batches (ORRIN_UNITY=ON): the
# headers are parsed, and the templates the sources share are instantiated and
# compiled, once per batch, not once per source (batches of 16 take a quarter
# less compile time than batches of 8 in the front ends and synth-core; the
# front ends batch 32, CMakeLists.txt). Off by default, so
# incremental builds and the benchmarks' code stay one translation unit per
# source. A source whose internal names collide with another's leaves the
# batches through orrin_no_unity. CMake's unity properties choose the batches;
# orrin_batch_sources writes them (the top CMakeLists.txt calls it last).
if(ORRIN_UNITY)
  set(CMAKE_UNITY_BUILD ON)
  set(CMAKE_UNITY_BUILD_BATCH_SIZE ${ORRIN_UNITY_BATCH_SIZE})
  # In a batch, a source's types of internal linkage are a header's to GCC.
  target_compile_options(orrin_flags INTERFACE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
  # g++'s collector first runs at 1 GB of heap rather than 128 MB (then each
  # time the heap doubles): batches of 1-3 GB take some 7 % less compile time
  # for up to 0.4 GB more memory a job; the objects are the same bytes.
  target_compile_options(orrin_flags INTERFACE
    "$<$<CXX_COMPILER_ID:GNU>:--param=ggc-min-expand=100;--param=ggc-min-heapsize=1048576>")
endif()
if(ORRIN_FUZZ)
  add_custom_target(orrin_fuzzers)
endif()
# Test sources (not the libraries they test) build at -Og in optimized builds:
# about half the compile time of -O2, and the work of a test runs in library code.
set(ORRIN_TEST_OPTIMIZATION $<$<CONFIG:RelWithDebInfo,Release>:-Og>)
# Under AddressSanitizer a test source's own memory accesses call the run-time's
# checks instead of carrying them inline: the same checks, about a tenth less
# compile time. The libraries keep inline checks, where the tests spend their
# run time (as calls, a render loop's tests run up to three times longer).
if(ORRIN_SANITIZE MATCHES "address")
  list(APPEND ORRIN_TEST_OPTIMIZATION $<$<CXX_COMPILER_ID:GNU>:--param=asan-instrumentation-with-call-threshold=0>)
endif()
# The test helpers' precompiled GoogleTest header (testing/), which every test
# executable reuses through orrin_test_pch. Not for clang's batches: a batch
# parses GoogleTest once either way, and clang's header takes its flags as
# -Xclang arguments naming the checkout, which ccache hashes as they are (no
# checkout would find another's test objects), while a clang precompiled
# header from another checkout's cache names that checkout's files.
set(ORRIN_TEST_PCH ON)
if(ORRIN_UNITY AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  set(ORRIN_TEST_PCH OFF)
endif()
function(orrin_test_pch target)
  if(ORRIN_TEST_PCH)
    target_precompile_headers(${target} REUSE_FROM orrin_testing)
  endif()
endfunction()
if(ORRIN_TESTS)
  include(GoogleTest)
  find_package(GTest REQUIRED)
  if(ORRIN_SANITIZE MATCHES "thread")
    add_custom_target(orrin_concurrency_tests)
  endif()
  # Under AddressSanitizer, starting a test executable costs a good part of a
  # second's CPU (its instrumented globals registered, the leak scan at exit):
  # ctest runs its tests in groups of up to this many, whole suites where they
  # fit (0: one group per suite; 1: each test in a process of its own, as the
  # other builds always do). The thread sanitizer's starts are cheap next to
  # its tests: one test a process there.
  set(ORRIN_TEST_GROUP_SIZE 40 CACHE STRING "Tests per ctest entry under AddressSanitizer")
  # Tests that keep an entry (and a process) of their own in grouped runs: the
  # digest tests, which `make test-portable-bits` picks by name (the Makefile
  # passes its pattern).
  set(ORRIN_PORTABLE_BITS_TESTS "Digest|KeepTheirBits|KeepTheirBytes" CACHE STRING
      "ctest names of the tests make test-portable-bits runs")
  set(ORRIN_TESTS_OF_THEIR_OWN "${ORRIN_PORTABLE_BITS_TESTS}")
endif()
# Certified and interpolation maths must give the same bits on every processor:
# no contraction to fused multiply-add, no fast-math.
target_compile_options(orrin_flags INTERFACE
  -Wall -Wextra -Wshadow -Wmissing-declarations -Wcast-qual -Wundef -Wvla
  -ffp-contract=off -fno-fast-math
  $<$<CXX_COMPILER_ID:GNU>:-fno-semantic-interposition>
  # g++ 12's basic-block vectoriser drops the rounding of a pair of
  # `double(float(x))` stores (it stores x): the sound would follow the
  # optimiser, not the code.
  $<$<AND:$<CXX_COMPILER_ID:GNU>,$<VERSION_LESS:$<CXX_COMPILER_VERSION>,13>>:-fno-tree-slp-vectorize>)
if(ORRIN_WERROR)
  target_compile_options(orrin_flags INTERFACE -Werror)
  # clang marks libstdc++ 12's own std::get_temporary_buffer deprecated in
  # C++23, and std::stable_sort calls it from inside the library.
  target_compile_options(orrin_flags INTERFACE $<$<CXX_COMPILER_ID:Clang>:-Wno-error=deprecated-declarations>)
  # g++ 12 at -O3 reports an impossible overlap inside libstdc++ wherever a
  # literal is prepended to a temporary string (the insert that operator+
  # becomes): a warning in the optimised benchmark build, still an error at
  # the -O2 of every other build. Its other false reports at -O3 are silenced
  # where they arise, each with its reason.
  target_compile_options(orrin_flags INTERFACE
    "$<$<AND:$<CONFIG:Release>,$<CXX_COMPILER_ID:GNU>,$<VERSION_LESS:$<CXX_COMPILER_VERSION>,13>>:-Wno-error=restrict>")
endif()
if(ORRIN_SANITIZE)
  # GCC's instrumentation makes it report reads of uninitialised values that
  # the code never does.
  target_compile_options(orrin_flags INTERFACE -fsanitize=${ORRIN_SANITIZE} -fno-omit-frame-pointer
                         $<$<CXX_COMPILER_ID:GNU>:-Wno-maybe-uninitialized>)
  # A target with ORRIN_NO_VPTR_CHECK set calls objects that carry no C++ type
  # information: the dynamic type check cannot apply. Set on the target, not
  # its sources, so that they still compile in batches.
  if(ORRIN_SANITIZE MATCHES "undefined")
    target_compile_options(orrin_flags INTERFACE $<$<BOOL:$<TARGET_PROPERTY:ORRIN_NO_VPTR_CHECK>>:-fno-sanitize=vptr>)
    # Every run stops at the first report (halt_on_error=1), so no check needs
    # a path that carries on after it: without those paths a unit's code is
    # about half and compiles 10-30% faster.
    target_compile_options(orrin_flags INTERFACE -fno-sanitize-recover=undefined)
  endif()
  target_link_options(orrin_flags INTERFACE -fsanitize=${ORRIN_SANITIZE})
  # g++ poisons and unpoisons a local's shadow at every entry to its scope:
  # inline up to this size, above it (a returned expected with its error, a
  # block of samples) through calls into the run-time, which a node step's
  # loop then makes at every node. The same shadow either way.
  if(ORRIN_SANITIZE MATCHES "address")
    target_compile_options(orrin_flags INTERFACE
                           $<$<CXX_COMPILER_ID:GNU>:--param=use-after-scope-direct-emission-threshold=1024>)
  endif()
  # The address build gives each function a section of its own, so that
  # scripts/unreached can link the deliverables again with the linker's section
  # collection and list the functions neither of them reaches.
  if(ORRIN_SANITIZE MATCHES "address")
    target_compile_options(orrin_flags INTERFACE -ffunction-sections)
  endif()
  # The test helpers count allocations through operator new of their own,
  # which clang's static sanitizer run-time defines again: the tests link its
  # shared run-time, as g++ does, and the executable's definitions win.
  if(ORRIN_TESTS AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    # The run-times' folder: where its compiler-rt builtins library is.
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} --rtlib=compiler-rt -print-libgcc-file-name
                    OUTPUT_VARIABLE orrin_clang_runtime OUTPUT_STRIP_TRAILING_WHITESPACE)
    get_filename_component(orrin_clang_runtime ${orrin_clang_runtime} DIRECTORY)
    target_link_options(orrin_flags INTERFACE -shared-libsan "LINKER:-rpath,${orrin_clang_runtime}")
  endif()
  if(ORRIN_SANITIZE MATCHES "fuzzer")
    target_compile_options(orrin_flags INTERFACE
                           -fsanitize-coverage-ignorelist=${ORRIN_CMAKE_DIR}/fuzz-untraced.txt)
  endif()
endif()
# lld links the test executables several times faster than the default linker.
include(CheckLinkerFlag)
check_linker_flag(CXX -fuse-ld=lld ORRIN_HAVE_LLD)
if(ORRIN_HAVE_LLD)
  target_link_options(orrin_flags INTERFACE -fuse-ld=lld)
endif()

# orrin_library(<target> [DEPS libs...] [EXCLUDE dirs...]) : sources are src/**/*.cpp
# (less the EXCLUDE folders under src/, which build libraries of their own),
# headers under include/.
function(orrin_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;PRIVATE_DEPS;EXCLUDE" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp)
  foreach(dir IN LISTS ARG_EXCLUDE)
    list(FILTER srcs EXCLUDE REGEX "^${CMAKE_CURRENT_SOURCE_DIR}/src/${dir}/")
  endforeach()
  if(srcs)
    add_library(${name} STATIC ${srcs})
    target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include
                                       PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC orrin_flags ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_CURRENT_SOURCE_DIR}/include)
    target_link_libraries(${name} INTERFACE orrin_flags ${ARG_DEPS})
  endif()
endfunction()

# orrin_test_paths(<target> <NAME> <path> [<NAME> <path>...]) : <target>'s
# sources see each NAME as the string of <path> (a folder or file, a target's
# $<TARGET_FILE:...> too) relative to the build folder, which
# orrin::testing::build_path (testing/) makes absolute. A compile command that
# named the checkout would make every checkout's objects differ: with it, a
# second checkout of the same commit takes every object from the compiler
# cache. The testing-commands-name-no-checkout test holds every build to it.
function(orrin_test_paths target)
  if(NOT TARGET ${target})
    return()
  endif()
  set(definitions)
  while(ARGN)
    list(POP_FRONT ARGN name path)
    list(APPEND definitions "${name}=\"$<PATH:RELATIVE_PATH,$<PATH:NORMAL_PATH,${path}>,${CMAKE_BINARY_DIR}>\"")
  endwhile()
  target_compile_definitions(${target} PRIVATE ${definitions})
  target_link_libraries(${target} PRIVATE orrin_build_path)
endfunction()

# orrin_window_tests_keep_leaks_off(<exe> <pattern> [<asan option>...]) : under
# AddressSanitizer, the tests of <exe> whose names (<library>.<Suite>.<Name>)
# match <pattern> run without leak checks, every other check kept (with the
# options given before it). Mesa's software renderer leaves blocks from its
# run-time generated code, allocated from frames of no library, that no
# suppression can name. Call it after orrin_tests / gtest_discover_tests. Where
# orrin_tests runs tests in groups, those tests form groups of their own.
function(orrin_window_tests_keep_leaks_off exe pattern)
  if(NOT TARGET ${exe} OR NOT ORRIN_SANITIZE MATCHES "address")
    return()
  endif()
  list(APPEND ARGN detect_leaks=0)
  list(JOIN ARGN ":" options)
  get_property(grouped TARGET ${exe} PROPERTY ORRIN_TEST_GROUPS)
  if(grouped)
    set_target_properties(${exe} PROPERTIES ORRIN_LEAKS_OFF_PATTERN "${pattern}"
                                            ORRIN_LEAKS_OFF_ENVIRONMENT "ASAN_OPTIONS=${options}")
    return()
  endif()
  set(file ${CMAKE_CURRENT_BINARY_DIR}/${exe}_window_leaks.cmake)
  file(WRITE ${file} "foreach(test IN LISTS ${exe}_TESTS)
  if(test MATCHES \"${pattern}\")
    set_tests_properties(\${test} PROPERTIES ENVIRONMENT \"ASAN_OPTIONS=${options}\")
  endif()
endforeach()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${file})
endfunction()

# orrin_no_unity(<target> [<source>...]) : <target> builds one translation unit
# per source under ORRIN_UNITY; with sources (paths relative to the current
# source folder), only those leave the batches.
function(orrin_no_unity target)
  if(NOT TARGET ${target})
    return()
  elseif(ARGN)
    set_source_files_properties(${ARGN} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  else()
    set_target_properties(${target} PROPERTIES UNITY_BUILD OFF)
  endif()
endfunction()

# orrin_unity_group(<target> <source>...) : under ORRIN_UNITY, sources of <target>
# (paths relative to the current source folder) that collide with the target's
# batches but not with one another build as one translation unit of their own;
# the target's batches stay as they are. A no-op otherwise.
function(orrin_unity_group target)
  if(NOT ORRIN_UNITY OR NOT TARGET ${target})
    return()
  endif()
  get_property(count TARGET ${target} PROPERTY ORRIN_UNITY_GROUPS)
  if(NOT count)
    set(count 0)
  endif()
  set(paths)
  foreach(source IN LISTS ARGN)
    get_filename_component(path ${source} ABSOLUTE)
    list(APPEND paths ${path})
  endforeach()
  set(file ${CMAKE_CURRENT_BINARY_DIR}/${target}_unity_group_${count}.cxx)
  orrin_write_batch(${target} ${file} ${paths})
  set_source_files_properties(${ARGN} PROPERTIES HEADER_FILE_ONLY ON)
  target_sources(${target} PRIVATE ${file})
  set_source_files_properties(${file} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  math(EXPR count "${count} + 1")
  set_property(TARGET ${target} PROPERTY ORRIN_UNITY_GROUPS ${count})
endfunction()

# orrin_write_batch(<target> <file> <source>...) : <file> compiles the sources
# (absolute paths) of <target> as one translation unit. It includes each by
# its path below the checkout, which <target> finds through -iquote
# <checkout>: ccache makes that path relative, so the batch's text and the
# __FILE__ of each source (GoogleTest's failure places) are the same in every
# checkout (../c/... from the build folder, as in the plain build), and a
# second checkout of the same commit takes every batch's object from the
# compiler cache.
function(orrin_write_batch target file)
  set(text "")
  foreach(path IN LISTS ARGN)
    file(RELATIVE_PATH relative ${CMAKE_SOURCE_DIR} ${path})
    string(APPEND text "#include \"${relative}\"\n")
  endforeach()
  file(CONFIGURE OUTPUT ${file} CONTENT "${text}")
  orrin_quote_checkout(${target})
endfunction()

# orrin_quote_checkout(<target>) : <target>'s generated sources include the
# checkout's files by their paths below it (orrin_write_batch, orrin_fuzz).
function(orrin_quote_checkout target)
  get_property(quoted TARGET ${target} PROPERTY ORRIN_QUOTES_CHECKOUT)
  if(NOT quoted)
    target_compile_options(${target} PRIVATE "SHELL:-iquote ${CMAKE_SOURCE_DIR}")
    set_property(TARGET ${target} PROPERTY ORRIN_QUOTES_CHECKOUT ON)
  endif()
endfunction()

# orrin_targets_in(<var> <folder>) : the build system targets that <folder>
# and the folders below it define.
function(orrin_targets_in var dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    orrin_targets_in(below ${sub})
    list(APPEND targets ${below})
  endforeach()
  set(${var} ${targets} PARENT_SCOPE)
endfunction()

# orrin_batch_sources() : under ORRIN_UNITY, called once every target is
# defined, compiles each target's sources in the batches CMake's unity build
# would make (the C++ sources in their order, UNITY_BUILD_BATCH_SIZE a batch,
# leaving out those it leaves out: SKIP_UNITY_BUILD_INCLUSION,
# HEADER_FILE_ONLY, or options, definitions, flags or include folders of their
# own), written by orrin_write_batch: CMake's own batches include each source
# by its absolute path, so no checkout finds another's objects in the cache.
function(orrin_batch_sources)
  orrin_targets_in(targets ${CMAKE_SOURCE_DIR})
  foreach(target IN LISTS targets)
    get_target_property(unity ${target} UNITY_BUILD)
    get_target_property(type ${target} TYPE)
    if(NOT unity OR type STREQUAL "INTERFACE_LIBRARY" OR type STREQUAL "UTILITY")
      continue()
    endif()
    get_target_property(size ${target} UNITY_BUILD_BATCH_SIZE)
    get_target_property(sources ${target} SOURCES)
    get_target_property(source_dir ${target} SOURCE_DIR)
    get_target_property(binary_dir ${target} BINARY_DIR)
    set(kept)
    set(files)
    set(batch)
    list(LENGTH sources left)
    foreach(source IN LISTS sources)
      math(EXPR left "${left} - 1")
      set(alone ON)
      if(NOT source MATCHES "[$]<" AND source MATCHES "[.](cpp|cc|cxx)$")
        get_filename_component(path ${source} ABSOLUTE BASE_DIR ${source_dir})
        set(alone OFF)
        foreach(property SKIP_UNITY_BUILD_INCLUSION HEADER_FILE_ONLY COMPILE_OPTIONS COMPILE_DEFINITIONS COMPILE_FLAGS
                         INCLUDE_DIRECTORIES)
          get_source_file_property(value ${path} TARGET_DIRECTORY ${target} ${property})
          if(value)
            set(alone ON)
          endif()
        endforeach()
      endif()
      if(alone)
        list(APPEND kept ${source})
      else()
        list(APPEND batch ${path})
        # A generated source stays the target's, not compiled, so that the
        # target still has it made before its batches compile.
        get_source_file_property(generated ${path} TARGET_DIRECTORY ${target} GENERATED)
        if(generated)
          set_source_files_properties(${path} TARGET_DIRECTORY ${target} PROPERTIES HEADER_FILE_ONLY ON)
          list(APPEND kept ${source})
        endif()
      endif()
      list(LENGTH batch count)
      if(count GREATER 0 AND (count EQUAL size OR left EQUAL 0))
        list(LENGTH files index)
        set(file ${binary_dir}/${target}_batch_${index}.cxx)
        orrin_write_batch(${target} ${file} ${batch})
        list(APPEND files ${file})
        set(batch)
      endif()
    endforeach()
    # After the sources that compile alone, as CMake places its batches.
    set_property(TARGET ${target} PROPERTY SOURCES ${kept} ${files})
    set_property(TARGET ${target} PROPERTY UNITY_BUILD OFF)
  endforeach()
endfunction()

# orrin_simd_sources(<target> <tier> <source>...) : translation units of one
# instruction-set tier (SSE41, AVX, AVX2 or AVX512F) of <target>, paths relative to the
# current source folder, reached only through a kernel table chosen after the
# processor probe (c/base cpu/features.hpp). They take the tier's flags the same
# way under every compiler, never FMA, so each tier gives the scalar form's bits
# (Clang cannot enable AVX-512F without FMA; there the global -ffp-contract=off
# alone keeps multiplications and additions apart). The build of <target> fails
# when one of their objects exports a weak symbol: the linker could pick that
# copy, compiled for the tier, for baseline callers. GCC copies aggregates 16
# bytes at a time unless told otherwise, and a 32-byte load of such a copy
# cannot take its value from the two pending stores, so it waits for them to
# retire: the AVX tiers copy in their own width (no arithmetic changes).
function(orrin_simd_sources target tier)
  set(wide_copies "$<$<CXX_COMPILER_ID:GNU>:-mmove-max=256;-mstore-max=256>")
  if(tier STREQUAL "SSE41")
    set(flags -msse4.1 -mno-fma)
  elseif(tier STREQUAL "AVX")
    set(flags -mavx -mno-fma ${wide_copies})
  elseif(tier STREQUAL "AVX2")
    set(flags -mavx -mavx2 -mno-fma ${wide_copies})
  elseif(tier STREQUAL "AVX512F")
    set(flags -mavx512f $<$<NOT:$<CXX_COMPILER_ID:Clang>>:-mno-fma>)
  else()
    message(FATAL_ERROR "orrin_simd_sources: unknown tier ${tier}")
  endif()
  # Below -O1 (-Og: the thread sanitizer build, the front ends in the other)
  # GCC leaves library templates out of line, as weak symbols the check below
  # refuses (clang at -O0 leaves a weak __clang_call_terminate).
  if((ORRIN_RELWITHDEBINFO_FLAGS MATCHES "-O[0g]" OR ORRIN_FRONT_END_OG) AND CMAKE_BUILD_TYPE STREQUAL "RelWithDebInfo")
    list(APPEND flags -O1)
  endif()
  set(sources)
  set(pattern)
  foreach(src IN LISTS ARGN)
    get_filename_component(abs ${src} ABSOLUTE)
    file(RELATIVE_PATH rel ${CMAKE_CURRENT_SOURCE_DIR} ${abs})
    list(APPEND sources ${rel})
    string(REGEX REPLACE "([.+])" "\\\\\\1" escaped "/${rel}.o")
    list(APPEND pattern "${escaped}$")
  endforeach()
  list(JOIN pattern "|" pattern)
  set_source_files_properties(${sources} PROPERTIES COMPILE_OPTIONS "${flags}" SKIP_UNITY_BUILD_INCLUSION ON)
  list(LENGTH sources count)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -DNM=${CMAKE_NM} -DCOUNT=${count}
            "-DOBJECTS=$<FILTER:$<TARGET_OBJECTS:${target}>,INCLUDE,${pattern}>"
            -P ${ORRIN_CMAKE_DIR}/check_tier_objects.cmake
    VERBATIM)
endfunction()

# orrin_tests(<library> [OPENGL] [FOLDER dir] [DEPS libs...]) : one GoogleTest executable from
# <dir>/*.cpp (dir "tests" unless given),
# each test registered with ctest on its own (label "unit") so that suites run in
# parallel; under AddressSanitizer, in groups of up to ORRIN_TEST_GROUP_SIZE tests per
# entry and process (test_groups.cmake), the tests matching ORRIN_TESTS_OF_THEIR_OWN
# each on their own under their usual names. Tests are listed when ctest runs,
# not after each link. The executables share one precompiled GoogleTest header (testing/).
# Under ThreadSanitizer only the executables with tests whose suite or name
# contains "Concurrent" are built (target orrin_concurrency_tests), from the
# sources that hold such tests, and only those tests are registered, labelled
# "concurrency".
# orrin_concurrency_sources(<var> <source>...) : of the test sources, those the
# thread sanitizer build compiles: the ones holding a test whose suite or name
# contains "Concurrent", with the helpers that define no test; none (an empty
# <var>) when no source holds such a test.
function(orrin_concurrency_sources var)
  # A new "Concurrent" test in an existing file must re-run this scan.
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${ARGN})
  set(kept)
  set(any OFF)
  foreach(src IN LISTS ARGN)
    if(NOT IS_ABSOLUTE ${src})
      set(src ${CMAKE_CURRENT_SOURCE_DIR}/${src})
    endif()
    file(STRINGS ${src} hits REGEX "Concurrent")
    file(STRINGS ${src} tests REGEX "^[A-Z_]*TEST(_[A-Z]+)?\\(")
    if(hits)
      set(any ON)
    endif()
    if(hits OR NOT tests)
      list(APPEND kept ${src})
    endif()
  endforeach()
  if(NOT any)
    set(kept)
  endif()
  set(${var} ${kept} PARENT_SCOPE)
endfunction()

function(orrin_tests lib)
  cmake_parse_arguments(ARG "OPENGL" "FOLDER" "DEPS" ${ARGN})
  if(NOT ORRIN_TESTS)
    return()
  endif()
  if(NOT ARG_FOLDER)
    set(ARG_FOLDER tests)
  endif()
  set(dir ${CMAKE_CURRENT_SOURCE_DIR}/${ARG_FOLDER})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${dir}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  set(exe ${lib}-tests)
  set(concurrency OFF)
  if(ORRIN_SANITIZE MATCHES "thread")
    orrin_concurrency_sources(srcs ${srcs})
    if(NOT srcs)
      return()
    endif()
    set(concurrency ON)
  endif()
  add_executable(${exe} ${srcs})
  target_include_directories(${exe} PRIVATE ${dir} ${CMAKE_CURRENT_SOURCE_DIR}/src)
  target_link_libraries(${exe} PRIVATE ${lib} ${ARG_DEPS} orrin_testing GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_options(${exe} PRIVATE ${ORRIN_TEST_OPTIMIZATION})
  orrin_test_pch(${exe})
  # OPENGL: the tests draw through Mesa. Under AddressSanitizer the driver's
  # libraries are loaded from the start and stay loaded (SDL unloads them at
  # exit, and blocks only they hold would count as leaks from frames of no
  # library), so LeakSanitizer sees what they hold and names their frames
  # (testing/lsan.supp).
  set(preload)
  if(ARG_OPENGL AND ORRIN_SANITIZE MATCHES "address")
    set(arch_libs /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE})
    foreach(library_file ${arch_libs}/libGLX_mesa.so.0 ${arch_libs}/dri/swrast_dri.so)
      if(EXISTS ${library_file})
        list(APPEND preload ${library_file})
      endif()
    endforeach()
    list(JOIN preload ":" preload)
    set(preload "LD_PRELOAD=${preload};ASAN_OPTIONS=verify_asan_link_order=0")
  endif()
  if(concurrency)
    add_dependencies(orrin_concurrency_tests ${exe})
    orrin_test_registration(${exe} "${lib}." LABEL concurrency FILTER "*Concurrent*" ENVIRONMENT "${preload}")
  else()
    orrin_test_registration(${exe} "${lib}." LABEL unit ENVIRONMENT "${preload}")
  endif()
endfunction()

# orrin_test_registration(<exe> <prefix> LABEL <label> [FILTER <gtest filter>]
# [ENVIRONMENT <var=value;...>]) : registers the GoogleTest tests of <exe> with
# ctest as <prefix><Suite>.<Name>, listed when ctest runs, not after each link;
# under AddressSanitizer in groups (test_groups.cmake, see orrin_tests). The
# names of the entries are in <exe>_TESTS for a directory's later
# TEST_INCLUDE_FILES.
function(orrin_test_registration exe prefix)
  cmake_parse_arguments(ARG "" "LABEL;FILTER" "ENVIRONMENT" ${ARGN})
  set(label ${ARG_LABEL})
  set(filter "${ARG_FILTER}")
  set(preload "${ARG_ENVIRONMENT}")
  # The sanitizers' check data gives a test executable millions of relative
  # relocations (4.6 million in synth-project-tests), which as a PIE the loader
  # applies at every start, once per test: linked position-dependent, none.
  if(ORRIN_SANITIZE MATCHES "address")
    target_link_options(${exe} PRIVATE -no-pie)
  endif()
  if(ORRIN_SANITIZE MATCHES "address" AND NOT ORRIN_TEST_GROUP_SIZE EQUAL 1)
    # orrin_window_tests_keep_leaks_off sets the leak-check exemption's
    # properties later in the directory: read when the build is generated.
    set_target_properties(${exe} PROPERTIES ORRIN_TEST_GROUPS ON)
    set(include ${CMAKE_CURRENT_BINARY_DIR}/${exe}_groups_include.cmake)
    file(GENERATE OUTPUT ${include} CONTENT "if(EXISTS [==[$<TARGET_FILE:${exe}>]==])
  include([==[${ORRIN_CMAKE_DIR}/test_groups.cmake]==])
  orrin_test_groups(EXECUTABLE [==[$<TARGET_FILE:${exe}>]==]
    WORKING_DIRECTORY [==[${CMAKE_CURRENT_BINARY_DIR}]==] PREFIX [==[${prefix}]==] FILTER [==[${filter}]==]
    OWN_PROCESS [==[${ORRIN_TESTS_OF_THEIR_OWN}]==] GROUP_SIZE ${ORRIN_TEST_GROUP_SIZE} TIMEOUT 900 LABELS ${label}
    ENVIRONMENT [==[${preload}]==]
    ISOLATED_PATTERN [==[$<TARGET_PROPERTY:${exe},ORRIN_LEAKS_OFF_PATTERN>]==]
    ISOLATED_ENVIRONMENT [==[$<TARGET_PROPERTY:${exe},ORRIN_LEAKS_OFF_ENVIRONMENT>]==]
    LIST_VAR ${exe}_TESTS CTEST_FILE [==[${CMAKE_CURRENT_BINARY_DIR}/${exe}_groups.cmake]==]
    INCLUDE_FILE [==[${include}]==])
else()
  add_test(${exe}_NOT_BUILT ${exe}_NOT_BUILT)
endif()
")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include})
    return()
  endif()
  # The environment after the tests' listing, which names them in ${exe}_TESTS.
  set(environment)
  if(preload)
    set(environment ${CMAKE_CURRENT_BINARY_DIR}/${exe}_opengl.cmake)
    file(WRITE ${environment} "foreach(test IN LISTS ${exe}_TESTS)
  set_tests_properties(\${test} PROPERTIES ENVIRONMENT \"${preload}\")
endforeach()
")
  endif()
  if(filter)
    gtest_discover_tests(${exe} TEST_PREFIX "${prefix}" TEST_FILTER "${filter}" DISCOVERY_MODE PRE_TEST
                         PROPERTIES LABELS "${label}" TIMEOUT 900)
  else()
    gtest_discover_tests(${exe} TEST_PREFIX "${prefix}" DISCOVERY_MODE PRE_TEST
                         PROPERTIES LABELS "${label}" TIMEOUT 900)
  endif()
  if(environment)
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${environment})
  endif()
endfunction()

# orrin_bench(<library> [DEPS libs...]) : one Google Benchmark executable from bench/*.cpp.
function(orrin_bench lib)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  if(NOT ORRIN_BENCH)
    return()
  endif()
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/bench/*.cpp)
  if(NOT srcs)
    return()
  endif()
  find_package(benchmark REQUIRED)
  add_executable(${lib}-bench ${srcs})
  target_include_directories(${lib}-bench PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
  target_link_libraries(${lib}-bench PRIVATE ${lib} ${ARG_DEPS} benchmark::benchmark benchmark::benchmark_main)
  # Bench sources are written one program each (file-wide using-directives), never batched.
  set_target_properties(${lib}-bench PROPERTIES UNITY_BUILD OFF)
  set_property(GLOBAL APPEND PROPERTY ORRIN_BENCHES ${lib}-bench)
endfunction()

# orrin_fuzz(<name> <source> <library> [DEPS libs...] [INCLUDES dirs...]) : a
# libFuzzer target (clang only), INCLUDES its private include folders.
# Its seed inputs live in seeds/<stem>/ beside <stem>_fuzz.cpp, the inputs it
# once died on in <stem>/regressions/; `make sanitize-fuzz` reads both folders
# from fuzz-<name>.seeds next to the executable. A target linking a library
# with ORRIN_NO_VPTR_CHECK calls the same objects: it takes the property too.
# In the unit builds (not the thread sanitizer's, which runs only the
# concurrency tests) the target's entry point also goes into its folder's
# replay program, and the ctest <library>.FuzzReplay.<name> runs it over both
# folders: a target that dies on its seeds or a kept crash fails the tests.
function(orrin_fuzz name source lib)
  cmake_parse_arguments(ARG "" "" "DEPS;INCLUDES" ${ARGN})
  get_filename_component(path ${source} ABSOLUTE)
  get_filename_component(dir ${path} DIRECTORY)
  get_filename_component(stem ${path} NAME_WE)
  string(REGEX REPLACE "_fuzz$" "" stem ${stem})
  set(inputs ${dir}/seeds/${stem} ${dir}/${stem}/regressions)
  set(no_vptr OFF)
  foreach(linked IN LISTS lib ARG_DEPS)
    if(TARGET ${linked})
      get_target_property(exempt ${linked} ORRIN_NO_VPTR_CHECK)
      if(exempt)
        set(no_vptr ON)
      endif()
    endif()
  endforeach()
  if(ORRIN_FUZZ)
    add_executable(fuzz-${name} ${source})
    target_link_libraries(fuzz-${name} PRIVATE ${lib} ${ARG_DEPS})
    target_include_directories(fuzz-${name} PRIVATE ${ARG_INCLUDES})
    target_compile_options(fuzz-${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(fuzz-${name} PRIVATE -fsanitize=fuzzer)
    set_target_properties(fuzz-${name} PROPERTIES ORRIN_NO_VPTR_CHECK ${no_vptr})
    add_dependencies(orrin_fuzzers fuzz-${name})
    list(JOIN inputs "\n" lines)
    file(GENERATE OUTPUT $<TARGET_FILE:fuzz-${name}>.seeds CONTENT "${lines}\n")
  endif()
  if(NOT ORRIN_TESTS OR ORRIN_SANITIZE MATCHES "thread")
    return()
  endif()
  # One replay program per folder: one link for all of its targets.
  file(RELATIVE_PATH folder ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  string(REGEX REPLACE "[^A-Za-z0-9]+" "-" folder "${folder}")
  set(exe fuzz-replay-${folder})
  if(NOT TARGET ${exe})
    add_executable(${exe})
    target_link_libraries(${exe} PRIVATE orrin_fuzz_replay orrin_fuzz_replay_headers)
    target_compile_options(${exe} PRIVATE ${ORRIN_TEST_OPTIMIZATION})
    if(ORRIN_SANITIZE MATCHES "address")
      target_link_options(${exe} PRIVATE -no-pie)
    endif()
  endif()
  if(no_vptr)
    set_target_properties(${exe} PROPERTIES ORRIN_NO_VPTR_CHECK ON)
  endif()
  string(MAKE_C_IDENTIFIER "orrin_fuzz_replay_${name}" entry)
  # The target's includes first, at file scope (its own folder's by their path
  # below the checkout, as orrin_write_batch's, the same text in every
  # checkout), so that inside the namespace below they are not read again.
  # C headers keep their extern "C" block.
  file(STRINGS ${path} lines REGEX "^(#include |extern \"C\" {|})")
  set(includes "")
  set(c_block OFF)
  foreach(line IN LISTS lines)
    if(line MATCHES "^extern")
      set(c_block ON)
      string(APPEND includes "extern \"C\" {\n")
      continue()
    elseif(line MATCHES "^}")
      if(c_block)
        string(APPEND includes "}\n")
      endif()
      set(c_block OFF)
      continue()
    endif()
    set(local "")
    if(line MATCHES "^#include \"([^\"]+)\"")
      get_filename_component(local ${dir}/${CMAKE_MATCH_1} ABSOLUTE)
    endif()
    if(local AND EXISTS ${local})
      file(RELATIVE_PATH local ${CMAKE_SOURCE_DIR} ${local})
      string(APPEND includes "#include \"${local}\"\n")
    else()
      string(APPEND includes "${line}\n")
    endif()
  endforeach()
  set(unit ${CMAKE_CURRENT_BINARY_DIR}/fuzz_replay/${name}.cpp)
  file(RELATIVE_PATH source ${CMAKE_SOURCE_DIR} ${path})
  orrin_quote_checkout(${exe})
  file(CONFIGURE OUTPUT ${unit} @ONLY CONTENT "// The entry point of fuzz-@name@ under a name of its own, its internal names
// in a namespace of their own: the folder's targets compile in shared batches.
#include <cstddef>
#include <cstdint>
@includes@
extern \"C\" int @entry@(const std::uint8_t* data, std::size_t size);
namespace @entry@_names {
extern \"C\" int @entry@(const std::uint8_t* data, std::size_t size);
#define LLVMFuzzerTestOneInput @entry@
#include \"@source@\"
#undef LLVMFuzzerTestOneInput
}  // namespace @entry@_names

#include \"orrin/testing/fuzz_replay.hpp\"

[[maybe_unused]] static const bool @entry@_registered =
    orrin_fuzz_replay::register_fuzz_target(\"@name@\", &@entry@);
")
  target_sources(${exe} PRIVATE ${unit})
  target_link_libraries(${exe} PRIVATE ${lib} ${ARG_DEPS})
  if(ARG_INCLUDES)
    set_property(SOURCE ${unit} APPEND PROPERTY INCLUDE_DIRECTORIES ${ARG_INCLUDES})
  endif()
  add_test(NAME ${lib}.FuzzReplay.${name} COMMAND ${exe} ${name} ${inputs})
  # As the fuzzer's malloc limit: one allocation above 256 MiB is a finding.
  set(environment)
  if(ORRIN_SANITIZE MATCHES "address")
    set(environment ENVIRONMENT "ASAN_OPTIONS=max_allocation_size_mb=256")
  endif()
  set_tests_properties(${lib}.FuzzReplay.${name} PROPERTIES LABELS "unit" TIMEOUT 900 ${environment})
endfunction()
