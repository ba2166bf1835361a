# Top-level entry points. `make test` and `make demo` work on a fresh machine.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)

.PHONY: all deps configure build test test-kernel test-asan test-tsan fuzz soak test-windows build-windows bridge windows demo run bench bench-analyzer bench-latency bench-cpu package clean lint format

all: build

deps:
	@scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

test: build
	@cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)
	@$(MAKE) --no-print-directory test-windows

# Linux's own wheel drivers (the PID driver, the Logitech driver) in a virtual machine under QEMU's
# software emulation, driven by the landed rimtor: a few minutes (scripts/test-kernel).
test-kernel: build
	@BUILD_DIR=$(BUILD_DIR) scripts/test-kernel

# The Linux suite under the sanitizers, each in a build directory of its own. Every report fails
# its test: UBSan and ASan stop at the first, TSan too (halt_on_error).
ASAN_BUILD_DIR ?= build-asan
TSAN_BUILD_DIR ?= build-tsan
# -O1 with line tables: the sanitizers see the same faults, and the build costs a third less CPU
# (CI runs it after `make test` on two cores).
SANITIZE_FLAGS = -DCMAKE_BUILD_TYPE=Debug "-DCMAKE_CXX_FLAGS_DEBUG=-O1 -g1" "-DCMAKE_C_FLAGS_DEBUG=-O1 -g1"

test-asan: deps
	@cmake -S . -B $(ASAN_BUILD_DIR) -G Ninja $(SANITIZE_FLAGS) -DRIMTOR_SANITIZE=address,undefined,leak >/dev/null
	@cmake --build $(ASAN_BUILD_DIR) -j $(JOBS)
	@cd $(ASAN_BUILD_DIR) && ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1 \
		ctest --output-on-failure -j $(JOBS)

test-tsan: deps
	@cmake -S . -B $(TSAN_BUILD_DIR) -G Ninja $(SANITIZE_FLAGS) -DRIMTOR_SANITIZE=thread >/dev/null
	@cmake --build $(TSAN_BUILD_DIR) -j $(JOBS)
	@cd $(TSAN_BUILD_DIR) && TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
		ctest --output-on-failure -j $(JOBS)

# The libFuzzer targets of fuzz/ (clang, with ASan and UBSan), each for FUZZ_SECONDS, starting
# from the seeds in fuzz/corpus; what they learn stays in the build directory, findings in
# $(FUZZ_BUILD_DIR)/artifacts.
FUZZ_BUILD_DIR ?= build-fuzz
FUZZ_SECONDS ?= 30
FUZZ_TARGETS = fuzz_force_computation fuzz_config_text fuzz_bridge_file fuzz_rest_answers

fuzz: deps
	@CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		-DRIMTOR_SANITIZE=address,undefined -DRIMTOR_FUZZ=ON >/dev/null
	@cmake --build $(FUZZ_BUILD_DIR) -j $(JOBS) --target fuzzers
	@mkdir -p $(FUZZ_BUILD_DIR)/artifacts
	@for t in $(FUZZ_TARGETS); do \
		echo "== $$t ($(FUZZ_SECONDS) s)"; \
		mkdir -p $(FUZZ_BUILD_DIR)/corpus/$$t; \
		$(FUZZ_BUILD_DIR)/$$t -max_total_time=$(FUZZ_SECONDS) -close_fd_mask=1 -print_final_stats=0 \
			-artifact_prefix=$(abspath $(FUZZ_BUILD_DIR))/artifacts/$$t- \
			$(abspath $(FUZZ_BUILD_DIR))/corpus/$$t $(CURDIR)/fuzz/corpus/$$t > $(FUZZ_BUILD_DIR)/$$t.log 2>&1; rc=$$?; \
		grep -E "DONE|ERROR|invariant|runtime error|SUMMARY|Test unit written" $(FUZZ_BUILD_DIR)/$$t.log; \
		test $$rc -eq 0 || { echo "$$t failed: $(FUZZ_BUILD_DIR)/$$t.log"; exit 1; }; \
	done

# The Windows build (mingw-w64, run under Wine): its test programs and the end-to-end check.
WIN_BUILD_DIR ?= build-win
WIN_JOBS ?= $(JOBS)

build-windows: deps
	@WIN_BUILD_DIR=$(WIN_BUILD_DIR) JOBS=$(WIN_JOBS) scripts/build-windows

# Just rimtor-bridge.exe, the helper that runs in the game's Proton prefix (scripts/rimtor-proton-wrap).
bridge: deps
	@WIN_BUILD_DIR=$(WIN_BUILD_DIR) JOBS=$(WIN_JOBS) scripts/build-windows rimtor-bridge

test-windows: deps
	@WIN_BUILD_DIR=$(WIN_BUILD_DIR) LINUX_BUILD_DIR=$(BUILD_DIR) JOBS=$(WIN_JOBS) scripts/test-windows

windows: deps
	@WIN_BUILD_DIR=$(WIN_BUILD_DIR) JOBS=$(WIN_JOBS) scripts/package-windows

demo: deps
	@scripts/demo

# The Debian package: build/rimtor_<version>_amd64.deb (install with `sudo apt install ./build/rimtor_*.deb`).
package: build
	@WIN_BUILD_DIR=$(WIN_BUILD_DIR) JOBS=$(WIN_JOBS) scripts/build-windows rimtor-bridge >/dev/null || \
	  echo "package: mingw-w64 is missing: the package leaves out the Proton bridge (make bridge)"
	@cmake --build $(BUILD_DIR) --target package

# An hour of simulated sessions against one program with logging on (SOAK_SECONDS to change it):
# memory growth, late ticks and log size. SOAK_NAME_SUFFIX=_x runs it beside the game or another
# simulator. Not part of `make test`.
soak: deps
	@scripts/soak

run: build
	@$(BUILD_DIR)/rimtor --headless

bench: build
	@for b in $(BUILD_DIR)/bench_*; do echo "== $$b"; $$b; done

# The analyzer's time and peak memory on a generated 60-minute log (about 1 GB of temporary disk).
bench-analyzer: deps
	@bench/bench_log_analyzer.py

# Game torque step to wheel command, both loop modes and torque sources, idle and beside busy
# processes; and the headless program's CPU share while driving. Both run the simulator and the
# real program.
bench-latency: build
	@bench/bench_latency.py --build $(BUILD_DIR)

bench-cpu: build
	@bench/bench_headless_cpu.py --build $(BUILD_DIR)

# The sources against .clang-format and src/ against .clang-tidy (scripts/lint); `make format`
# rewrites the sources in the style.
lint: configure
	@BUILD_DIR=$(BUILD_DIR) LINT_JOBS=$(JOBS) scripts/lint

format: deps
	@LINT_JOBS=$(JOBS) scripts/lint --fix

clean:
	@rm -rf $(BUILD_DIR) $(WIN_BUILD_DIR) $(ASAN_BUILD_DIR) $(TSAN_BUILD_DIR) $(FUZZ_BUILD_DIR)
