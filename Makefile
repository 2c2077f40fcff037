# make run   build and start Pelk
# make test  build and pass every test (unit, pages, desktop), then the unit
#            tests again under the address and undefined-behaviour sanitizers,
#            and the job and application tests under the thread sanitizer
BUILD ?= build
ASAN_BUILD ?= build-asan
TSAN_BUILD ?= build-tsan
JOBS ?= $(shell nproc)

.PHONY: all deps configure build run test test-asan test-tsan bench clean

all: build

deps:
	@scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	$(BUILD)/pelk

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	@$(MAKE) --no-print-directory test-asan
	@$(MAKE) --no-print-directory test-tsan

test-asan: deps
	@cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DPELK_SANITIZE=ON \
	  -DPELK_BUILD_APP=OFF -DPELK_BUILD_BENCH=OFF >/dev/null
	@cmake --build $(ASAN_BUILD) -j $(JOBS) --target unit_tests
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  $(ASAN_BUILD)/unit_tests --gtest_brief=1

# The job runner's threads (readers, waiters, follow-up steps) under
# ThreadSanitizer.
test-tsan: deps
	@cmake -S . -B $(TSAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS=-fsanitize=thread \
	  -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread -DPELK_BUILD_APP=OFF -DPELK_BUILD_BENCH=OFF >/dev/null
	@cmake --build $(TSAN_BUILD) -j $(JOBS) --target unit_tests
	TSAN_OPTIONS=halt_on_error=1 $(TSAN_BUILD)/unit_tests --gtest_brief=1 --gtest_filter='Jobs*:App*'

bench: build
	@for b in $(BUILD)/bench_*; do echo "== $$b"; $$b; done
	tests/e2e/bench_startup.sh $(BUILD)/pelk
	tests/e2e/app_bench_hotkey.sh $(BUILD)/pelk
	tests/e2e/bench_flood.sh $(BUILD)/pelk_flood

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(TSAN_BUILD)
