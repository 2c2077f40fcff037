# make run   install what building and running need (Debian 12), build the
#            program alone (its pages included) and start it
# make test  install what testing needs too, lint, then build and pass every test
#            (unit, pages, desktop), then the unit tests again under the address
#            and undefined-behaviour sanitizers, and the job and application
#            tests under the thread sanitizer, and each fuzz target for 10
#            seconds over its corpus
# make build every target: the program, the tests, their probes, the benchmarks
# make lint  clang-tidy over src/, ESLint over the pages and their tests, and
#            the layer check (make test runs it first)
# make format, make format-check
#            rewrite the C++ files in clang-format's layout (.clang-format),
#            or fail on a file that is not in it
# make fuzz  build the fuzz targets (clang, libFuzzer) and run each for
#            FUZZ_SECONDS (default 300)
# make bench the benchmarks and the desktop measurements (docs/figures.md)
SHELL := /bin/bash
BUILD ?= build
ASAN_BUILD ?= build-asan
TSAN_BUILD ?= build-tsan
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 300
FUZZ_TARGETS := $(patsubst tests/fuzz/fuzz_%.cpp,%,$(wildcard tests/fuzz/fuzz_*.cpp))
JOBS ?= $(shell nproc)

FORMAT_FILES = $(shell git ls-files 'src/*.cpp' 'src/*.hpp' 'tests/*.cpp' 'tests/*.hpp' 'bench/*.cpp' 'bench/*.hpp')

.PHONY: all deps deps-run configure configure-run build program run lint tidy eslint format format-check test \
  test-asan test-tsan test-fuzz fuzz fuzz-build bench clean

all: build

# What building and running need, and what testing adds.
deps-run:
	@scripts/install-deps run

deps:
	@scripts/install-deps test

# A new build folder is made without the tests (they need googletest and the
# benchmark library); one that has them keeps them.
configure-run: deps-run
	@if [ -f $(BUILD)/CMakeCache.txt ]; then cmake -S . -B $(BUILD) >/dev/null; \
	else cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DPELK_BUILD_TESTS=OFF -DPELK_BUILD_BENCH=OFF >/dev/null; fi

configure: deps
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DPELK_BUILD_TESTS=ON -DPELK_BUILD_BENCH=ON >/dev/null

# The program alone, its pages included.
program: configure-run
	@cmake --build $(BUILD) -j $(JOBS) --target pelk

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

run: program
	$(BUILD)/pelk

# clang-format (.clang-format) over the C++ sources, then clang-tidy (.clang-tidy)
# on every source of src/ in the compile database,
# in parallel; ESLint (web/eslint.config.js) on the pages and the page tests;
# the layer check. Each fails on its first finding.
lint: format-check tidy eslint
	@tools/check_layers.sh src

tidy: build
	@echo "== clang-tidy"
	@set -o pipefail; run-clang-tidy -quiet -p $(BUILD) -j $(JOBS) '$(CURDIR)/src/' 2>&1 \
	  | sed 's/\x1b\[[0-9;]*m//g' >$(BUILD)/clang-tidy.log \
	  || { grep -E -A8 'warning:|error:' $(BUILD)/clang-tidy.log | head -200; \
	       echo "clang-tidy found the above (whole output: $(BUILD)/clang-tidy.log)"; exit 1; }

eslint: build
	@echo "== eslint"
	@web/node_modules/.bin/eslint -c web/eslint.config.js web tests/pages

format:
	@clang-format -i $(FORMAT_FILES)

format-check:
	@clang-format --dry-run --Werror $(FORMAT_FILES)

# The desktop tests run after the others, one at a time: pages that load in a
# web process starved by a full machine make their waits a matter of luck.
test: build
	@$(MAKE) --no-print-directory lint
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) -LE e2e
	cd $(BUILD) && ctest --output-on-failure -L e2e
	@$(MAKE) --no-print-directory test-asan
	@$(MAKE) --no-print-directory test-tsan
	@$(MAKE) --no-print-directory test-fuzz

test-asan: deps
	@cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DPELK_SANITIZE=ON \
	  -DPELK_BUILD_APP=OFF -DPELK_BUILD_BENCH=OFF >/dev/null
	@cmake --build $(ASAN_BUILD) -j $(JOBS) --target unit_tests
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --output-on-failure -j $(JOBS) -L unit

# The job runner's threads (readers, waiters, follow-up steps), the shell's
# hand-offs and the commands' worker under
# ThreadSanitizer.
test-tsan: deps
	@cmake -S . -B $(TSAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS=-fsanitize=thread \
	  -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread -DPELK_BUILD_APP=OFF -DPELK_BUILD_BENCH=OFF >/dev/null
	@cmake --build $(TSAN_BUILD) -j $(JOBS) --target unit_tests
	cd $(TSAN_BUILD) && TSAN_OPTIONS=halt_on_error=1 \
	  ctest --output-on-failure -j $(JOBS) -L unit -R '^(Jobs|App|Shell|CommandsWorker|CommandsLaunch)'

# The outside inputs under libFuzzer with the address and undefined-behaviour
# sanitizers. New inputs go to the build folder's corpus; the committed seeds
# in tests/fuzz/corpus/<target> are only read. A crash stops the run and is
# kept in $(FUZZ_BUILD)/artifacts.
fuzz-build: deps
	@cmake -S tests/fuzz -B $(FUZZ_BUILD) -G Ninja -DCMAKE_CXX_COMPILER=clang++ >/dev/null
	@cmake --build $(FUZZ_BUILD) -j $(JOBS)

fuzz: fuzz-build
	@mkdir -p $(FUZZ_BUILD)/artifacts
	@for t in $(FUZZ_TARGETS); do \
	  mkdir -p $(FUZZ_BUILD)/corpus/$$t; \
	  echo "== fuzz_$$t ($(FUZZ_SECONDS) s)"; \
	  $(FUZZ_BUILD)/fuzz_$$t -max_total_time=$(FUZZ_SECONDS) -print_final_stats=1 \
	    -artifact_prefix=$(FUZZ_BUILD)/artifacts/$$t- $(FUZZ_BUILD)/corpus/$$t tests/fuzz/corpus/$$t \
	    2>&1 | grep -E '^(stat::(number_of_executed_units|average_exec_per_sec)|INFO: seed|==[0-9]+==|SUMMARY|Done|#[0-9]+[[:space:]]+DONE)|ERROR|Test unit written' ; \
	  [ $${PIPESTATUS[0]} -eq 0 ] || { \
	    a=$$(ls -t $(FUZZ_BUILD)/artifacts/$$t-* 2>/dev/null | head -1); \
	    [ -z "$$a" ] || { echo "== what $$a does:"; base64 -w0 "$$a"; echo; \
	      $(FUZZ_BUILD)/fuzz_$$t "$$a" 2>&1 | grep -v -E '^ +#[0-9]+ ' | head -60; }; \
	    exit 1; }; \
	done

# Each target for 10 seconds over its corpus: a case found once stays caught.
test-fuzz:
	@$(MAKE) --no-print-directory fuzz FUZZ_SECONDS=10

bench: build
	@for b in $(BUILD)/bench_*; do echo "== $$b"; $$b; done
	tests/e2e/bench_startup.sh $(BUILD)/pelk
	tests/e2e/bench_memory.sh $(BUILD)/pelk
	tests/e2e/app_bench_hotkey.sh $(BUILD)/pelk
	tests/e2e/bench_flood.sh $(BUILD)/pelk_flood
	tests/e2e/bench_panel.sh $(BUILD)/pelk
	tests/e2e/bench_hook.sh $(BUILD)/pelk
	tests/e2e/bench_viewer_log_open.sh $(BUILD)/pelk

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(TSAN_BUILD) $(FUZZ_BUILD)
