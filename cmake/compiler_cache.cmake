# Compiles through ccache, set up the same for every build of the tree (make,
# cmake --build or ninja): paths below the checkout made relative and the
# build folder kept out of the hash, so that a second checkout of the same
# commit (another worktree, CI's clean clone) finds every object of the first
# in the cache; and the test helpers' precompiled header and the sources that
# use it cached too (pch_defines, time_macros). The testing-ccache-pch test
# checks that a change to a header seen through a precompiled header still
# misses. Each compile's outcome goes to ccache-stats.log in the build folder
# (the Makefile starts it afresh with each build), which scripts/ci-cost reads
# for the build's hit rate. ORRIN_COMPILER_LAUNCHER (in the cache) is the
# launcher for scripts that compile outside the build (scripts/syntax-check).
include_guard(GLOBAL)
find_program(CCACHE_PROGRAM ccache)
find_program(ORRIN_ENV_PROGRAM env)
set(ORRIN_COMPILER_LAUNCHER "" CACHE INTERNAL "")
if(CCACHE_PROGRAM AND ORRIN_ENV_PROGRAM)
  set(ORRIN_COMPILER_LAUNCHER ${ORRIN_ENV_PROGRAM} CCACHE_BASEDIR=${CMAKE_SOURCE_DIR} CCACHE_NOHASHDIR=1
      CCACHE_SLOPPINESS=pch_defines,time_macros CCACHE_STATSLOG=${CMAKE_BINARY_DIR}/ccache-stats.log
      ${CCACHE_PROGRAM} CACHE INTERNAL "")
  set(CMAKE_C_COMPILER_LAUNCHER ${ORRIN_COMPILER_LAUNCHER})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${ORRIN_COMPILER_LAUNCHER})
endif()
