# Drives the CMake build; the build itself is described in CMakeLists.txt.
MAKEFLAGS += --no-print-directory
BUILD ?= build
FILE ?= sample/sample.ogg
JOBS ?= $(shell nproc)

.PHONY: build test test-openal11 test-debian13 test-by-hand play bench bench-debian13 sample fuzz memcheck \
	deb test-deb windows test-windows test-windows-sources test-arch clean

# What each target installs, as sets of scripts/setup.sh: `make dry-run-TARGET` shows
# what that would be on this machine, and changes nothing.
SETS_build = player
SETS_play = player
SETS_test = player tests
SETS_memcheck = player tests memcheck
SETS_bench = player bench
SETS_sample = player
SETS_fuzz = player fuzz
SETS_deb = player deb
SETS_test-deb = player deb
SETS_test-openal11 = player
SETS_test-debian13 = debian13
SETS_test-by-hand = debian13
SETS_bench-debian13 = debian13 gnuplot-nox
SETS_windows = windows
SETS_test-windows = player tests windows wine
SETS_test-windows-sources = windows wine
SETS_test-arch = player arch
setup = @sh scripts/setup.sh --build $(BUILD) $(SETS_$(1))
dry-run-%:
	@sh scripts/setup.sh --dry-run --build $(BUILD) $(SETS_$*)

# Configures BUILD with the flags given, keeping what an earlier configure set, and builds.
configure = cmake -S . -B $(1) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(2) && cmake --build $(1) -j $(JOBS)

# Empties the build tree $(1) when the library prefixes $(2) that it was made for are not
# these: CMake keeps the paths that it has found, so new prefixes (new versions) start the
# build tree anew.
fresh_for_prefixes = if [ "$$(cat $(1)/prefixes 2>/dev/null)" != "$(2)" ]; then \
	rm -rf $(1) && mkdir -p $(1) && echo "$(2)" >$(1)/prefixes; fi

build:
	$(call setup,build)
	$(call configure,$(BUILD))

# Every test twice: as built, and under AddressSanitizer (with LeakSanitizer) and
# UndefinedBehaviorSanitizer, where any report fails the test that caused it.
SANITIZED ?= $(BUILD)-sanitize
ASAN_FLAGS = detect_leaks=1:abort_on_error=1:verify_asan_link_order=0
SANITIZER_OPTIONS = ASAN_OPTIONS=$(ASAN_FLAGS) \
	LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp:print_suppressions=0 \
	UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
# PipeWire's libjack loads the modules of its client configuration and unloads them as
# the client closes: a leak of theirs is traced in full, past the unloaded module where
# the fast unwinder stops, so that tests/lsan.supp can name the library it comes from.
SOUND_SANITIZER_OPTIONS = $(SANITIZER_OPTIONS) ASAN_OPTIONS=$(ASAN_FLAGS):fast_unwind_on_malloc=0

# The tests on sound servers play in real time, each with oggplay's wait keeping a core
# busy beside its server and recorder: they run once the others are done, one for every
# two cores and four at the most, since a dozen at once beside the rest of the suite
# starved their mixing threads, and so did two at once on 2 cores (pipewire-pulse lost a
# block of a 2 s sound): each needs a core for its wait and room for its servers.
SOUND_TESTS = SoundServers
SOUND_JOBS = $(shell jobs=$$(($(JOBS) / 2)); [ $$jobs -lt 1 ] && jobs=1; [ $$jobs -gt 4 ] && jobs=4; echo $$jobs)

# The four runs are made whatever the others found (scripts/test-runs.sh), each with its
# logs in TEST_LOGS; the screen shows the failing tests with their output, then one line
# for each failed or skipped test, and last the count across the runs, which fails the
# target if any test failed.
TEST_LOGS = $(BUILD)/test-logs
test_run = sh scripts/test-runs.sh run $(TEST_LOGS)
test:
	$(call setup,test)
	$(call configure,$(BUILD),-DBUILD_TESTING=ON)
	$(call configure,$(SANITIZED),-DBUILD_TESTING=ON -DOGGPLAY_SANITIZE=ON)
	@rm -rf $(TEST_LOGS)
	@$(test_run) "as built" $(BUILD) -j $(JOBS) -E $(SOUND_TESTS)
	@$(test_run) "as built on sound servers" $(BUILD) -j $(SOUND_JOBS) -R $(SOUND_TESTS)
	@$(SANITIZER_OPTIONS) $(test_run) "sanitized" $(SANITIZED) -j $(JOBS) -E $(SOUND_TESTS)
	@$(SOUND_SANITIZER_OPTIONS) $(test_run) "sanitized on sound servers" $(SANITIZED) \
	    -j $(SOUND_JOBS) -R $(SOUND_TESTS)
	@sh scripts/test-runs.sh verdict $(TEST_LOGS)

# oggplay built as usual and against nothing but copies of OpenAL 1.1's al.h and alc.h
# (and ALUT's alut.h), as on macOS: both must play four sounds into the same recording.
test-openal11:
	$(call setup,test-openal11)
	sh scripts/check-openal11-headers.sh $(BUILD)/openal11 $(JOBS)

# `make test` once more on the current commit in the desktop bed of Debian 13 roots that
# debootstrap makes on the first run and keeps in ~/.cache/oggplay/debian13-beds (or
# $OGGPLAY_DEBIAN13_BEDS), as on a desktop: as a user (scripts/as-user.sh), with
# PipeWire's desktop set installed and the user's own sound servers running beside the
# tests, which must leave both as they were (scripts/desktop-session.sh) and add no
# service (scripts/check-services.sh).
test-debian13:
	$(call setup,test-debian13)
	sh scripts/test-debian13.sh desktop sh scripts/as-user.sh sh scripts/desktop-session.sh pipewire \
	    sh scripts/check-services.sh make test JOBS=$(JOBS)

# In a fresh Debian 13 root, the set-up of `make build` and the build by hand of the
# README, with nothing but the player's dependencies; then the sample is played.
test-by-hand:
	$(call setup,test-by-hand)
	sh scripts/test-debian13.sh fresh sh scripts/by-hand.sh

# With the fixture makers, for the loader alone (tests/load_file), which gives the length
# that scripts/play.sh names before it plays.
play:
	$(call setup,play)
	$(call configure,$(BUILD),-DOGGPLAY_FIXTURES=ON)
	@sh scripts/play.sh $(BUILD)/oggplay "$(FILE)" $(BUILD) $(BUILD)/tests/load_file

# The load against the floor of its design: in one process with Google Benchmark, and
# as whole processes, with this release's figures in bench/results-debianN.tsv and a
# plot in bench/results.png. Not part of `make test`.
bench:
	$(call setup,bench)
	$(call configure,$(BUILD),-DOGGPLAY_BENCHMARKS=ON)
	sh bench/run.sh $(BUILD)

# `make bench` once more in the Debian 13 root of test-debian13, on the current commit;
# its figures join this release's in bench/results.png.
bench-debian13:
	$(call setup,bench-debian13)
	sh scripts/test-debian13.sh desktop make bench JOBS=$(JOBS)
	sh bench/plot.sh

# Makes the sample that `make play` plays anew.
sample:
	$(call setup,sample)
	$(call configure,$(BUILD),-DOGGPLAY_FIXTURES=ON)
	$(BUILD)/tests/make_sample sample/sample.ogg

# Fuzzes the loader with AFL++ for FUZZ_SECONDS on FUZZ_CORES cores; what it finds is
# kept in tests/fuzz_corpus, which `make test` replays.
FUZZ_SECONDS ?= 600
FUZZ_CORES ?= 4
fuzz:
	$(call setup,fuzz)
	sh scripts/fuzz.sh $(FUZZ_SECONDS) $(FUZZ_CORES)

# The tests under valgrind's memcheck, which must find no invalid access and no use of
# an uninitialised value: the loader's own tests in their process, and oggplay and the
# loader in every end-to-end test on the wave writer. Leaks are LeakSanitizer's, in
# `make test`. The tests on sound servers stay out: under valgrind, even --tool=none,
# OpenAL Soft 1.19's pulse backend hands the server nothing but silence.
VALGRIND = valgrind -q --error-exitcode=99 --leak-check=no --track-origins=yes --fair-sched=yes
memcheck:
	$(call setup,memcheck)
	$(call configure,$(BUILD),-DBUILD_TESTING=ON)
	for test in loader_test conversion_test channel_layout_test; do \
	    $(VALGRIND) $(BUILD)/tests/$$test --gtest_filter=-*CannotGrow* >/dev/null || exit 1; \
	done
	TEST_WRAPPER="$(VALGRIND)" ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) \
	    -R 'Player|Surround|MonoAndStereo|Resampling|Damage|Corpus|ReadFromAPipe'

# The Debian package, built from a copy of the tree in $(BUILD)/deb and left in $(BUILD),
# then checked with lintian.
deb:
	$(call setup,deb)
	sh scripts/build-deb.sh $(BUILD) $(JOBS)

# What the package holds and depends on, then the program it installs, played, and the
# package purged again.
test-deb: deb
	sh scripts/test-deb.sh $(BUILD)

# oggplay for 64-bit Windows, cross-built with mingw-w64 against DLLs of its libraries
# that build-windows-deps.sh builds from Debian 13's sources once and keeps in
# ~/.cache/oggplay/windows, and packed with those DLLs into
# $(BUILD)/oggplay-VERSION-win64.zip, with what rebuilds it beside it in
# $(BUILD)/oggplay-VERSION-win64-sources.zip.
WINDOWS_BUILD ?= $(BUILD)-windows
windows:
	$(call setup,windows)
	prefix=$$(sh scripts/build-windows-deps.sh $(JOBS)) && \
	$(call fresh_for_prefixes,$(WINDOWS_BUILD),$$prefix) && \
	cmake -S . -B $(WINDOWS_BUILD) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
	    -DCMAKE_PREFIX_PATH="$$prefix" -DCMAKE_BUILD_TYPE=Release && \
	cmake --build $(WINDOWS_BUILD) -j $(JOBS) && \
	sh scripts/package-windows.sh $(WINDOWS_BUILD) "$$prefix" $(BUILD)

# Under Wine: the zip's oggplay.exe on a table of cases (names from several scripts,
# the usage, file and device failures), and its README and licences against the zip and
# its sources archive (scripts/check-windows-notices.sh); the zip's
# manifest and version as Windows reads them; the tests built for 64-bit Windows, on the
# libraries of `make windows` and a GoogleTest that scripts/build-windows-gtest.sh
# cross-builds once from libgtest-dev's sources into ~/.cache/oggplay; and the zip's
# oggplay.exe on a PulseAudio of the tests' own, through Wine's own audio, beside the
# tests' own WASAPI player as the control.
WINDOWS_TESTS ?= $(BUILD)-windows-tests
VERSION := $(shell grep -o 'oggplay VERSION [0-9.]*' CMakeLists.txt | cut -d ' ' -f 3)
WINDOWS_PLAYER = $(CURDIR)/$(WINDOWS_BUILD)/zip/oggplay-$(VERSION)-win64/oggplay.exe
test-windows: windows
	$(call setup,test-windows)
	sh scripts/test-windows.sh $(BUILD)/oggplay-$(VERSION)-win64.zip
	deps=$$(sh scripts/build-windows-deps.sh $(JOBS)) && \
	    gtest=$$(sh scripts/build-windows-gtest.sh $(JOBS)) && \
	    $(call fresh_for_prefixes,$(WINDOWS_TESTS),$$deps;$$gtest) && \
	    $(call configure,$(WINDOWS_TESTS),-DBUILD_TESTING=ON \
	        -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/mingw-w64-x86_64.cmake \
	        "-DCMAKE_PREFIX_PATH=$$deps;$$gtest" -DOGGPLAY_WINDOWS_PLAYER=$(WINDOWS_PLAYER))
	ctest --test-dir $(WINDOWS_TESTS) --output-on-failure -j $(JOBS)
	$(call configure,$(BUILD),-DBUILD_TESTING=ON -DOGGPLAY_WINDOWS_PLAYER=$(WINDOWS_PLAYER) \
	    -DOGGPLAY_WINDOWS_PEER=$(CURDIR)/$(WINDOWS_TESTS)/tests/wasapi_player.exe)
	ctest --test-dir $(BUILD) --output-on-failure -R UnderWine

# The zip rebuilt from its sources archive alone, with no network and a cache of its
# own: the same files, and the same sound of the sample under Wine. It builds the
# libraries anew (about 2 min 20 s on 2 cores), so it is a target of its own.
test-windows-sources: windows
	$(call setup,test-windows-sources)
	sh scripts/test-windows-sources.sh $(BUILD)/oggplay-$(VERSION)-win64.zip \
	    $(BUILD)/oggplay-$(VERSION)-win64-sources.zip $(JOBS)

# oggplay and its tests for other CPUs: arm64, armhf (Raspberry Pi OS's 32 bits) and
# big-endian s390x, cross-built with Debian's cross compilers against the target's own
# packages, which scripts/arch-sysroot.sh downloads and unpacks into
# $(BUILD)/arch/ARCH/sysroot with an apt state of its own, and run under qemu-user: the
# tests that need no sound server (on arm64 and armhf those of the device's samples also
# on Debian 13's libraries), and oggplay on the wave writer for five files against this
# machine's build (scripts/test-arch.sh).
ARCHES ?= arm64 armhf s390x
test-arch:
	$(call setup,test-arch)
	$(call configure,$(BUILD),-DOGGPLAY_FIXTURES=ON)
	sh scripts/test-arch.sh $(BUILD) $(JOBS) $(ARCHES)

clean:
	rm -rf $(BUILD) $(SANITIZED) $(WINDOWS_BUILD) $(WINDOWS_TESTS) build-fuzz
