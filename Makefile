# Thin entry points; the work is in scripts/ and CMake.
SETTINGS ?= local
export KELVORA_SETTINGS := $(CURDIR)/settings/$(SETTINGS).json
BUILD_DIR := build

.PHONY: all deps ui build run check test chaos bench package fuzz windows windows-smoke clean
all: build

deps:
	scripts/install-deps

ui: deps
	cd ui && npm run build

build: ui
	cmake -S . -B $(BUILD_DIR) -G Ninja -DKELVORA_SETTINGS=$(KELVORA_SETTINGS)
	cmake --build $(BUILD_DIR)

# The fast loop: the C++ suites labelled unit (no display, wine, PostgreSQL server or packages),
# Vitest and ESLint; builds only what those suites run.
check: deps
	cmake -S . -B $(BUILD_DIR) -G Ninja -DKELVORA_SETTINGS=$(KELVORA_SETTINGS)
	cmake --build $(BUILD_DIR) --target unit_tests
	scripts/test-all --unit

# The service's tests run a second time against the Windows executable under wine: build it first.
test: build windows
	scripts/test-all

# The offline desk under a seeded storm of 1,000 actions, CHAOS_RUNS=<n> fresh seeds in a row
# (one unless told); SEED=<n> reproduces a run.
chaos: build
	scripts/chaos

run: build
	scripts/run

bench: build
	scripts/bench

# The Debian packages kelvora and kelvora-service (CPack), left in build/.
package: build
	cmake --build $(BUILD_DIR) --target package

fuzz: deps
	scripts/fuzz

# The service and the desktop program for Windows and their package (build-windows/); the cross-built libraries
# in build-windows/deps and the wine prefix of windows-smoke survive `make clean`.
windows: ui
	scripts/build-windows

windows-smoke: windows
	scripts/windows-smoke

clean:
	rm -rf $(BUILD_DIR) build-fuzz ui/dist
	cd build-windows 2>/dev/null && rm -rf cmake ui package Kelvora.exe kelvora-service.exe Kelvora.cmd README.txt kelvora-windows.zip || true
