# Drives the CMake build; the build itself is described in CMakeLists.txt.
MAKEFLAGS += --no-print-directory
BUILD ?= build
FILE ?= sample/sample.ogg
JOBS ?= $(shell nproc)

.PHONY: setup build test play sample clean

setup:
	sh scripts/setup.sh

build: setup
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS)

# Every test twice: as built, and under AddressSanitizer (with LeakSanitizer) and
# UndefinedBehaviorSanitizer, where any report fails the test that caused it.
SANITIZED ?= $(BUILD)-sanitize
SANITIZER_OPTIONS = ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:verify_asan_link_order=0 \
	LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp \
	UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1

test: build
	cmake -S . -B $(SANITIZED) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOGGPLAY_SANITIZE=ON
	cmake --build $(SANITIZED) -j $(JOBS)
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)
	$(SANITIZER_OPTIONS) ctest --test-dir $(SANITIZED) --output-on-failure -j $(JOBS)

play: build
	sh scripts/play.sh $(BUILD)/oggplay "$(FILE)" $(BUILD)

# Makes the sample that `make play` plays anew.
sample: build
	$(BUILD)/tests/make_sample sample/sample.ogg

clean:
	rm -rf $(BUILD)
