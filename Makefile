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

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

play: build
	sh scripts/play.sh $(BUILD)/oggplay "$(FILE)" $(BUILD)

# Makes the sample that `make play` plays anew.
sample: build
	$(BUILD)/tests/make_sample sample/sample.ogg

clean:
	rm -rf $(BUILD)
