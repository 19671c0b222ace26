# Thin wrapper around the CMake presets; `make run` and `make test` set up a fresh machine.
PRESET ?= default
BUILD  := $(if $(filter default,$(PRESET)),build,build-$(PRESET))
# The Windows presets (windows, windows-x86) also need the cross compilers and wine.
DEPS   := $(if $(filter windows%,$(PRESET)),windows,)

.PHONY: deps configure build run test fuzz-smoke bench screenshot install package clean

deps:
	@scripts/install-deps.sh $(DEPS)

configure: deps
	@[ -f $(BUILD)/build.ninja ] || cmake --preset $(PRESET)

build: configure
	cmake --build --preset $(PRESET)

run: build
	@scripts/run.sh $(BUILD)

# The default test run also gives every fuzz target a few seconds (a clang build of the
# engine and the targets only, in build-fuzz/), so the fuzz build cannot rot unnoticed.
test: build
	ctest --preset $(PRESET)
	@[ "$(PRESET)" != default ] || $(MAKE) --no-print-directory fuzz-smoke

fuzz-smoke: deps
	@[ -f build-fuzz/build.ninja ] || cmake --preset fuzz
	cmake --build --preset fuzz-smoke
	ctest --preset fuzz-smoke

bench: build
	bench/run.sh $(BUILD)

# cmake --install to the configured prefix (/usr/local unless set); PREFIX=... for another,
# DESTDIR=... to stage.
install: build
	cmake --install $(BUILD) $(if $(PREFIX),--prefix $(PREFIX))

# The Debian package, in $(BUILD)/package/.
package: build
	cmake --build --preset $(PRESET) --target package

# The Linux window from the default build; the Windows one (under wine) from a windows preset.
screenshot: build
	$(if $(filter windows%,$(PRESET)),scripts/screenshot-windows.sh $(BUILD) docs/screenshot-$(PRESET).png,scripts/screenshot.sh $(BUILD) docs/screenshot.png)

clean:
	rm -rf build build-asan build-fuzz build-windows build-windows-x86
