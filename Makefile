# Top-level entry points. `make test` and `make demo` work on a fresh machine.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)

.PHONY: all deps configure build test test-windows build-windows bridge windows demo run bench bench-analyzer bench-latency bench-cpu package clean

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

run: build
	@$(BUILD_DIR)/rimtor --headless

bench: build
	@for b in $(BUILD_DIR)/bench_*; do echo "== $$b"; $$b; done

# The analyzer's time and peak memory on a generated 60-minute log (about 1 GB of temporary disk).
bench-analyzer: deps
	@bench/bench_log_analyzer.py

# Game torque step to wheel command, both torque sources, idle and beside busy processes; and the
# headless program's CPU share while driving. Both run the simulator and the real program.
bench-latency: build
	@bench/bench_latency.py --build $(BUILD_DIR)

bench-cpu: build
	@bench/bench_headless_cpu.py --build $(BUILD_DIR)

clean:
	@rm -rf $(BUILD_DIR) $(WIN_BUILD_DIR)
