# Thin entry points; the work is in scripts/ and CMake.
SETTINGS ?= local
export KELVORA_SETTINGS := $(CURDIR)/settings/$(SETTINGS).json
BUILD_DIR := build

.PHONY: all deps ui build run test bench fuzz clean
all: build

deps:
	scripts/install-deps

ui: deps
	cd ui && npm run build

build: ui
	cmake -S . -B $(BUILD_DIR) -G Ninja -DKELVORA_SETTINGS=$(KELVORA_SETTINGS)
	cmake --build $(BUILD_DIR)

test: build
	scripts/test-all

run: build
	scripts/run

bench: build
	scripts/bench

fuzz: deps
	scripts/fuzz

clean:
	rm -rf $(BUILD_DIR) build-fuzz ui/dist
