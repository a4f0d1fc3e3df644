# Front door: `make run` and `make test` install what is missing, build and run.
SHELL := /bin/bash
.SHELLFLAGS := -o pipefail -c
ROOT := $(abspath .)
JOBS ?= $(shell nproc)
# ccache's settings are the build's own (cmake/compiler_cache.cmake); each
# build here starts its folder's ccache-stats.log afresh, so that
# scripts/ci-cost gives the hit rate of the last one.
# CI (CI set in the environment, as .ci/run does) treats warnings as errors.
WERROR := $(if $(CI),ON,OFF)
CMAKE_CONFIGURE = cmake -S . -G Ninja -Wno-dev -DORRIN_WERROR=$(WERROR)

.PHONY: run test test-portable-bits bench sanitize sanitize-address sanitize-thread sanitize-fuzz clang-check setup build clean format format-check FORCE

setup:
	@scripts/setup

# Configured again when the warnings-as-errors choice changes.
build/build.ninja: FORCE | setup
	@grep -qs '^ORRIN_WERROR:BOOL=$(WERROR)$$' build/CMakeCache.txt && [ -f $@ ] || \
	  $(CMAKE_CONFIGURE) -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null

build: setup build/build.ninja
	@scripts/pch-from-cache build
	@rm -f build/ccache-stats.log; cmake --build build -j $(JOBS)

# Opens the editor's window on a desktop; without a display, says so and shows
# the command line's help. ARGS=... runs the program with those arguments.
run: build
	@if [ -n "$(ARGS)" ]; then ./build/d/orrin-vale/orrin-vale $(ARGS); \
	elif [ -n "$$DISPLAY$$WAYLAND_DISPLAY" ]; then ./build/d/orrin-vale/orrin-vale; \
	else echo "No display found (DISPLAY and WAYLAND_DISPLAY are unset); the command line:"; \
	  ./build/d/orrin-vale/orrin-vale --help; fi

# SANITIZE=address,undefined builds in build-asan and runs every unit test
# under those sanitizers; SANITIZE=thread builds in build-tsan only the test
# executables with concurrency tests (suite or name containing "Concurrent")
# and runs those. Sanitizer builds compile each target's sources in batches,
# without debug information (a report names functions, not lines). The
# address build takes the render path's libraries (c/) at the plain build's
# -O2 so that the digests test the code that ships, the rest at -Og; the thread
# build, which checks hand-overs, not bits, takes everything at -Og (the tests'
# own sources are at -Og everywhere). The thread build compiles with clang 19,
# as the fuzz targets do, whose -Og is its -O1: the sources it compiles need no
# clang check of their own (clang-check). At -O0 it would compile about a
# quarter faster, but its tests would run about three times longer (with the
# tests alone at -O0, 1.6 times), which costs more CPU than it saves.
SANITIZE ?=
SANITIZE_BUILD := $(if $(findstring thread,$(SANITIZE)),build-tsan,build-asan)
SANITIZE_FLAGS := $(if $(findstring thread,$(SANITIZE)),-Og,-O2) -g0
SANITIZE_COMPILERS := $(if $(findstring thread,$(SANITIZE)),CC=clang-19 CXX=clang++-19)
# Leaks inside the Mesa driver's own libraries are not the project's (testing/lsan.supp).
LSAN_ENV = LSAN_OPTIONS=suppressions=$(ROOT)/testing/lsan.supp:print_suppressions=0
# ctest keeps each test's wall time only: a test run's CPU time (with every
# process the tests start) goes beside its logs, for scripts/ci-cost.
CPU_TIME := $(ROOT)/testing/cpu-time
# A build folder that has run no tests yet (CI's clean clone) starts from the
# checked-in test costs of an earlier run, so that ctest starts the longest
# tests first instead of leaving them to the end with the other cores idle.
# The costs count as no run (the file's second column), so that ctest keeps
# each run's own times there from the first run on (scripts/ci-cost reads them).
SEED_COSTS = [ -f Testing/Temporary/CTestCostData.txt ] || install -D -m 644 $(ROOT)/cmake/ctest-costs.txt Testing/Temporary/CTestCostData.txt
# Each run's tests make their temporary files in a folder of their build
# folder's, emptied first (TMPDIR, and TEST_TMPDIR for GoogleTest's TempDir):
# two checkouts testing at once (CI's clone beside a developer's worktree) never
# meet in a fixed name under /tmp.
TEST_TMP = rm -rf Testing/tmp && mkdir -p Testing/tmp && export TMPDIR=$$PWD/Testing/tmp TEST_TMPDIR=$$PWD/Testing/tmp
SANITIZE_ENV = $(LSAN_ENV) UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 TSAN_OPTIONS=halt_on_error=1
ifeq ($(SANITIZE),)
test: setup build/build.ninja
	@scripts/pch-from-cache build
	@start=$$(date +%s); rm -f build/ccache-stats.log; \
	cmake --build build -j $(JOBS) || exit $$?; \
	end=$$(date +%s); echo "build wall time: $$((end - start)) s"; \
	cd build && $(SEED_COSTS) && $(TEST_TMP) && $(CPU_TIME) Testing/Temporary/SuiteCpu.txt ctest -j $(JOBS) --output-on-failure -L unit
else
test: setup
	@# A thread build folder configured for g++ starts afresh: CMake keeps a cache's compilers.
	@$(if $(SANITIZE_COMPILERS),grep -qs '^CMAKE_CXX_COMPILER:.*clang++-19$$' $(SANITIZE_BUILD)/CMakeCache.txt || rm -rf $(SANITIZE_BUILD))
	@$(SANITIZE_COMPILERS) $(CMAKE_CONFIGURE) -B $(SANITIZE_BUILD) -DORRIN_SANITIZE=$(SANITIZE) -DORRIN_UNITY=ON \
	  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORRIN_RELWITHDEBINFO_FLAGS="$(SANITIZE_FLAGS)" \
	  -DORRIN_PORTABLE_BITS_TESTS='$(PORTABLE_BITS_TESTS)' > /dev/null
	@scripts/pch-from-cache $(SANITIZE_BUILD)
	@start=$$(date +%s); rm -f $(SANITIZE_BUILD)/ccache-stats.log; \
	cmake --build $(SANITIZE_BUILD) -j $(JOBS) $(if $(findstring thread,$(SANITIZE)),--target orrin_concurrency_tests) || exit $$?; \
	end=$$(date +%s); echo "build wall time: $$((end - start)) s"; \
	cd $(SANITIZE_BUILD) && $(SEED_COSTS) && $(TEST_TMP) && $(SANITIZE_ENV) $(CPU_TIME) Testing/Temporary/SuiteCpu.txt \
	  ctest -j $(JOBS) --output-on-failure --no-tests=error --test-output-size-passed 1000000 -L $(if $(findstring thread,$(SANITIZE)),concurrency,unit); \
	status=$$?; cp Testing/Temporary/LastTest.log Testing/Temporary/LastSuiteTest.log 2>/dev/null; exit $$status
endif

# The digest tests of the last `make test` (with the same SANITIZE) again, with
# glibc choosing its maths variants as on a processor without FMA and AVX2: the
# sound must keep its bits.
PORTABLE_BITS_TESTS := Digest|KeepTheirBits|KeepTheirBytes
test-portable-bits:
	@cd $(if $(SANITIZE),$(SANITIZE_BUILD),build) && $(SEED_COSTS) && $(TEST_TMP) && $(if $(SANITIZE),$(SANITIZE_ENV)) GLIBC_TUNABLES=glibc.cpu.hwcaps=-FMA,-AVX2 \
	  $(CPU_TIME) Testing/Temporary/PortableBitsCpu.txt \
	  ctest -j $(JOBS) --output-on-failure --no-tests=error -L unit -R '$(PORTABLE_BITS_TESTS)'

bench: setup
	@$(CMAKE_CONFIGURE) -B build-bench -DCMAKE_BUILD_TYPE=Release -DORRIN_TESTS=OFF -DORRIN_BENCH=ON > /dev/null
	@cmake --build build-bench -j $(JOBS)
	@for b in $$(find build-bench -name '*-bench' -type f -executable | sort); do echo "== $$b"; $$b || exit 1; done

FUZZ_SECONDS ?= 20
sanitize: sanitize-address sanitize-thread sanitize-fuzz

# Every unit test under AddressSanitizer and UndefinedBehaviorSanitizer.
sanitize-address:
	@$(MAKE) --no-print-directory test SANITIZE=address,undefined

# The concurrency tests under ThreadSanitizer.
sanitize-thread:
	@$(MAKE) --no-print-directory test SANITIZE=thread

# Each libFuzzer target for FUZZ_SECONDS, built with clang 19 and started from
# its checked-in seeds (fuzz/seeds/<stem>/ beside fuzz/<stem>_fuzz.cpp) and the
# inputs it once died on (fuzz/<stem>/regressions/, where there are any). Any
# sanitizer report, leak or single allocation above FUZZ_MALLOC_MB fails the run
# and prints the whole report with symbolized stacks; crash inputs land in
# build-fuzz/artifacts/<target>/, full logs in build-fuzz/logs/.
FUZZ_MALLOC_MB ?= 256
FUZZ_RSS_MB ?= 2048
FUZZ_SYMBOLIZER := /usr/lib/llvm-19/bin/llvm-symbolizer
FUZZ_ENV = $(LSAN_ENV) ASAN_OPTIONS=symbolize=1:external_symbolizer_path=$(FUZZ_SYMBOLIZER) \
  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1:symbolize=1:external_symbolizer_path=$(FUZZ_SYMBOLIZER)
sanitize-fuzz: setup
	@CC=clang-19 CXX=clang++-19 $(CMAKE_CONFIGURE) -B build-fuzz -DORRIN_TESTS=OFF -DORRIN_FUZZ=ON \
	  -DORRIN_SANITIZE=address,undefined,fuzzer-no-link \
	  -DCMAKE_C_FLAGS=-fno-sanitize-recover=all -DCMAKE_CXX_FLAGS=-fno-sanitize-recover=all > /dev/null
	@cmake --build build-fuzz -j $(JOBS) --target orrin_fuzzers
	@for t in $$(ninja -C build-fuzz -t query orrin_fuzzers | awk '/^    /{print $$1}'); do \
	  f=build-fuzz/$$t; name=$$(basename $$f); seeds=$$(sed -n 1p $$f.seeds); kept=$$(sed -n 2p $$f.seeds); \
	  if [[ -z "$$(ls -A $$seeds 2>/dev/null)" ]]; then echo "$$name: no seed inputs in $$seeds"; exit 1; fi; \
	  [[ -d $$kept ]] || kept=; \
	  mkdir -p build-fuzz/corpus/$$name build-fuzz/artifacts/$$name build-fuzz/logs; \
	  log=build-fuzz/logs/$$name.log; \
	  echo "== $$name ($(FUZZ_SECONDS) s)"; \
	  if $(FUZZ_ENV) $$f -max_total_time=$(FUZZ_SECONDS) -rss_limit_mb=$(FUZZ_RSS_MB) \
	       -malloc_limit_mb=$(FUZZ_MALLOC_MB) -artifact_prefix=build-fuzz/artifacts/$$name/ \
	       build-fuzz/corpus/$$name $$seeds $$kept > $$log 2>&1; then \
	    grep -E '^#[0-9]+[[:space:]]+(INITED|DONE)' $$log; \
	  else \
	    grep -vE '^#[0-9]+[[:space:]]+(NEW|REDUCE|pulse|RELOAD)' $$log; echo "$$name failed: full log in $$log"; exit 1; \
	  fi; \
	done

# Every fuzz-target source and every source of the libraries they link through
# clang 19, syntax and template instantiation only, no code: what g++ accepts
# and clang refuses (the fuzz targets build with clang) fails here, in a
# fraction of a fuzz build's time. A source that the thread sanitizer build
# (clang 19 too) has compiled, up to date and read the same way, is not checked
# again: after `make sanitize-thread` (as in CI) the check covers the rest;
# build-clang/syntax-coverage.txt says which source is covered where.
clang-check: setup
	@CC=clang-19 CXX=clang++-19 $(CMAKE_CONFIGURE) -B build-clang -DORRIN_TESTS=OFF -DORRIN_FUZZ=ON -DORRIN_UNITY=ON > /dev/null
	@# Sources the build generates (the window icon's bytes) first: no compile makes them.
	@# Only each one's own command (-s): ninja orders it after every library its
	@# target links, which would compile them all for real.
	@for f in $$(ninja -C build-clang -t targets rule CUSTOM_COMMAND | grep -E '\.(cpp|hpp|h|inc)$$'); do \
	  (cd build-clang && sh -c "$$(ninja -t commands -s $$f)") > /dev/null || exit 1; \
	done
	@scripts/syntax-check build-clang/compile_commands.json $(JOBS) orrin_fuzzers --built build-tsan orrin_concurrency_tests

# Formats every C++ source of the tree by .clang-format.
format: setup
	@git ls-files -z '*.cpp' '*.hpp' '*.inc' | xargs -0 clang-format -i

# Fails, naming the first change in each file, when `make format` would change
# any tracked C++ file; a file already found formatted (in this checkout or
# another, with the same style and clang-format) is not formatted again.
format-check: setup
	@scripts/format-check $(JOBS)

clean:
	rm -rf build build-bench build-asan build-tsan build-fuzz build-clang
