# Tavorin and Brindle: the two commands a new user needs are `make run` and `make test`.
SHELL := /bin/bash
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
FUZZ_SECONDS ?= 30
CMAKE_FLAGS ?=

export ASAN_OPTIONS ?= halt_on_error=1:abort_on_error=1:detect_leaks=1:strict_string_checks=1
export UBSAN_OPTIONS ?= halt_on_error=1:print_stacktrace=1

.PHONY: all setup build test bench fuzz format format-check run demo clean windows windows-test windows-dist

all: build

setup:
	@bash scripts/setup

build: setup
	cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)
	cmake --build build -j $(JOBS)

# Tests run under AddressSanitizer and UndefinedBehaviorSanitizer and stop at the first report.
test: setup
	cmake -S . -B build-test -DCMAKE_BUILD_TYPE=Debug -DTAVORIN_SANITIZE=ON $(CMAKE_FLAGS)
	cmake --build build-test -j $(JOBS)
	cd build-test && ctest --output-on-failure -j $(JOBS) --timeout 600

# Each benchmark runs on one core (BENCH_CORE) and times CPU: its ratios are per core.
BENCH_CORE ?= 0
bench: setup
	cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DTAVORIN_BENCH=ON -DTAVORIN_TESTS=OFF $(CMAKE_FLAGS)
	cmake --build build-bench -j $(JOBS)
	@set -e; pin=; if command -v taskset >/dev/null; then pin="taskset -c $(BENCH_CORE)"; fi; \
	for b in build-bench/bin/bench_*; do \
	  echo "== $$b"; $$pin "$$b" --benchmark_counters_tabular=true; done

# libFuzzer targets, built with clang; each runs FUZZ_SECONDS seconds from its seed corpus.
fuzz: setup
	CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVORIN_FUZZ=ON \
	  -DTAVORIN_TESTS=OFF -DTAVORIN_GUI=OFF $(CMAKE_FLAGS)
	cmake --build build-fuzz -j $(JOBS)
	@set -e; for f in build-fuzz/bin/fuzz_*; do \
	  name=$$(basename $$f); corpus=build-fuzz/corpus/$$name; mkdir -p $$corpus; \
	  seeds=fuzz/corpus/$$name; [ -d $$seeds ] || seeds=; \
	  echo "== $$name ($(FUZZ_SECONDS) s)"; \
	  "$$f" -max_total_time=$(FUZZ_SECONDS) -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
	    $$corpus $$seeds 2>&1 | tail -n 12; \
	  test $${PIPESTATUS[0]} -eq 0; done

FORMAT_FILES = $(shell git ls-files -co --exclude-standard -- '*.cpp' '*.h' 2>/dev/null)

format:
	clang-format -i $(FORMAT_FILES)

format-check:
	@clang-format --dry-run --Werror $(FORMAT_FILES) && echo "format-check: ok"

# Tavorin takes its own folder as the game folder: the demo game folder is written beside it.
demo: build
	@if [ -x build/bin/make-gamedata ]; then build/bin/make-gamedata build/bin --seed 1; fi

run: demo
	@bash scripts/run-demo build/bin

# Windows: every program cross-built with MinGW-w64 on wxWidgets built for MSW once (outside
# the clone, see scripts/windows-setup), its tests run under wine, and the zip for users.
WINDOWS_JOBS ?= $(shell n=$(JOBS); [ $$n -gt 4 ] && n=4; echo $$n)

windows:
	@bash scripts/windows-build build-windows $(WINDOWS_JOBS) $(CMAKE_FLAGS)

windows-test: windows
	@bash scripts/windows-test build-windows $(WINDOWS_JOBS)

windows-dist: windows
	@bash scripts/windows-dist build-windows

clean:
	rm -rf build build-test build-bench build-fuzz build-windows
