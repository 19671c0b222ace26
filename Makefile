# Thin wrapper around the CMake presets; `make run` and `make test` set up a fresh machine.
PRESET ?= default
BUILD  := $(if $(filter default,$(PRESET)),build,build-$(PRESET))

.PHONY: deps configure build run test bench screenshot clean

deps:
	@scripts/install-deps.sh

configure: deps
	@[ -f $(BUILD)/build.ninja ] || cmake --preset $(PRESET)

build: configure
	cmake --build --preset $(PRESET)

run: build
	@scripts/run.sh $(BUILD)

test: build
	ctest --preset $(PRESET)

bench: build
	bench/run.sh $(BUILD)

screenshot: build
	scripts/screenshot.sh $(BUILD) docs/screenshot.png

clean:
	rm -rf build build-asan build-fuzz
