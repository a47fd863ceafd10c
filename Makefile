# Drives the CMake build; the build itself is described in CMakeLists.txt.
MAKEFLAGS += --no-print-directory
BUILD ?= build
FILE ?= sample/sample.ogg
JOBS ?= $(shell nproc)

.PHONY: setup build test test-debian13 play bench bench-debian13 sample fuzz memcheck deb test-deb clean

setup:
	sh scripts/setup.sh

build: setup
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS)

# Every test twice: as built, and under AddressSanitizer (with LeakSanitizer) and
# UndefinedBehaviorSanitizer, where any report fails the test that caused it.
SANITIZED ?= $(BUILD)-sanitize
SANITIZER_OPTIONS = ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:verify_asan_link_order=0 \
	LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp:print_suppressions=0 \
	UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1

# The tests on sound servers play in real time, each with oggplay's wait keeping a core
# busy beside its server and recorder: they run once the others are done, a few at a
# time, since a dozen at once beside the rest of the suite starved their mixing threads
# and a 2 s sound lost a block now and then.
SOUND_TESTS = SoundServers
SOUND_JOBS = $(shell [ $(JOBS) -lt 4 ] && echo $(JOBS) || echo 4)

test: build
	cmake -S . -B $(SANITIZED) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOGGPLAY_SANITIZE=ON
	cmake --build $(SANITIZED) -j $(JOBS)
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) -E $(SOUND_TESTS)
	ctest --test-dir $(BUILD) --output-on-failure -j $(SOUND_JOBS) -R $(SOUND_TESTS)
	$(SANITIZER_OPTIONS) ctest --test-dir $(SANITIZED) --output-on-failure -j $(JOBS) -E $(SOUND_TESTS)
	$(SANITIZER_OPTIONS) ctest --test-dir $(SANITIZED) --output-on-failure -j $(SOUND_JOBS) \
	    -R $(SOUND_TESTS)

# `make test` once more in a Debian 13 root that debootstrap makes on the first run and
# keeps in ~/.cache/oggplay/debian13 (or $OGGPLAY_DEBIAN13_ROOT), on the current commit.
test-debian13:
	sh scripts/setup.sh debootstrap
	sh scripts/test-debian13.sh test JOBS=$(JOBS)

play: build
	sh scripts/play.sh $(BUILD)/oggplay "$(FILE)" $(BUILD)

# The load against the floor of its design: in one process with Google Benchmark, and
# as whole processes, with this release's figures in bench/results-debianN.tsv and a
# plot in bench/results.png. Not part of `make test`.
bench: build
	sh scripts/setup.sh gnuplot-nox
	sh bench/run.sh $(BUILD)

# `make bench` once more in the Debian 13 root of test-debian13, on the current commit;
# its figures join this release's in bench/results.png.
bench-debian13:
	sh scripts/setup.sh debootstrap gnuplot-nox
	sh scripts/test-debian13.sh bench JOBS=$(JOBS)
	sh bench/plot.sh

# Makes the sample that `make play` plays anew.
sample: build
	$(BUILD)/tests/make_sample sample/sample.ogg

# Fuzzes the loader with AFL++ for FUZZ_SECONDS on FUZZ_CORES cores; what it finds is
# kept in tests/fuzz_corpus, which `make test` replays.
FUZZ_SECONDS ?= 600
FUZZ_CORES ?= 4
fuzz:
	sh scripts/setup.sh afl++
	sh scripts/fuzz.sh $(FUZZ_SECONDS) $(FUZZ_CORES)

# The tests under valgrind's memcheck, which must find no invalid access and no use of
# an uninitialised value: the loader's own tests in their process, and oggplay and the
# loader in every end-to-end test on the wave writer. Leaks are LeakSanitizer's, in
# `make test`. The tests on sound servers stay out: under valgrind, even --tool=none,
# OpenAL Soft 1.19's pulse backend hands the server nothing but silence.
VALGRIND = valgrind -q --error-exitcode=99 --leak-check=no --track-origins=yes --fair-sched=yes
memcheck: build
	sh scripts/setup.sh valgrind
	for test in loader_test conversion_test channel_layout_test; do \
	    $(VALGRIND) $(BUILD)/tests/$$test --gtest_filter=-*CannotGrow* >/dev/null || exit 1; \
	done
	TEST_WRAPPER="$(VALGRIND)" ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) \
	    -R 'Player|Surround|MonoAndStereo|Resampling|Damage|Corpus|ReadFromAPipe'

# The Debian package, built from a copy of the tree in $(BUILD)/deb and left in $(BUILD),
# then checked with lintian.
deb:
	sh scripts/setup.sh build-essential debhelper devscripts lintian
	sh scripts/build-deb.sh $(BUILD) $(JOBS)

# What the package holds and depends on, then the program it installs, played, and the
# package purged again.
test-deb: deb
	sh scripts/test-deb.sh $(BUILD)

clean:
	rm -rf $(BUILD) $(SANITIZED) build-fuzz
