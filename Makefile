# Thin wrapper around the CMake presets; `make run` and `make test` set up a fresh machine.
PRESET ?= default
BUILD  := $(if $(filter default,$(PRESET)),build,build-$(PRESET))

.PHONY: deps configure build run test bench screenshot install package clean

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

# cmake --install to the configured prefix (/usr/local unless set); PREFIX=... for another,
# DESTDIR=... to stage.
install: build
	cmake --install $(BUILD) $(if $(PREFIX),--prefix $(PREFIX))

# The Debian package, in $(BUILD)/package/.
package: build
	cmake --build --preset $(PRESET) --target package

screenshot: build
	scripts/screenshot.sh $(BUILD) docs/screenshot.png

clean:
	rm -rf build build-asan build-fuzz
