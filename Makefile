# Thin wrapper over CMake: `make run` starts the editor, `make test` runs every test.
# Both install what the machine is missing first (scripts/setup.sh).

BUILD      ?= build
ASAN_BUILD ?= build-asan
TSAN_BUILD ?= build-tsan
FUZZ_BUILD ?= build-fuzz
EDITOR_ASAN_BUILD ?= build-editor-asan
# Seconds per fuzz target: `make fuzz` runs each this long, `make test` only a short smoke.
FUZZ_SECONDS ?= 600
FUZZ_SMOKE_SECONDS ?= 12
export FUZZ_TARGETS
PACKAGE_BUILD ?= build-package
JOBS       ?= 2
CMAKE_FLAGS = -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo

# Let ccache share results between checkouts in different folders (CI builds a fresh clone).
export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_NOHASHDIR := 1

.PHONY: setup build run test test-main test-asan test-tsan test-editor-asan test-fuzz-smoke fuzz fuzz-build package clean

setup:
	bash scripts/setup.sh

build: setup
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)

run: build
	./$(BUILD)/app/vok-editor $(FILE)

test: test-main test-asan test-tsan test-fuzz-smoke

test-main: build
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

# The core and the console host again, with AddressSanitizer and UndefinedBehaviorSanitizer.
test-asan: setup
	cmake -S . -B $(ASAN_BUILD) $(CMAKE_FLAGS) -DVOK_BUILD_EDITOR=OFF -DVOK_SANITIZE=ON
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp \
	    UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j $(JOBS)

# The editor's QtTest suites with AddressSanitizer and UndefinedBehaviorSanitizer, in a build
# of their own (the core's sanitizer build above leaves the editor out).
test-editor-asan: setup
	cmake -S . -B $(EDITOR_ASAN_BUILD) $(CMAKE_FLAGS) -DVOK_SANITIZE=ON
	cmake --build $(EDITOR_ASAN_BUILD) -j $(JOBS) --target vok_editor_tests
	cd $(EDITOR_ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp \
	    UBSAN_OPTIONS=print_stacktrace=1 QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS) -R '^editor_'

# The tests that use the core from two threads at once (the stage's body threads among
# them), with ThreadSanitizer.
test-tsan: setup
	cmake -S . -B $(TSAN_BUILD) $(CMAKE_FLAGS) -DVOK_BUILD_EDITOR=OFF -DVOK_TSAN=ON
	cmake --build $(TSAN_BUILD) -j $(JOBS) --target vok_thread_tests vok_stage_thread_tests
	TSAN_OPTIONS=halt_on_error=1 ./$(TSAN_BUILD)/tests/vok_thread_tests --gtest_filter='*Thread*'
	TSAN_OPTIONS=halt_on_error=1 ./$(TSAN_BUILD)/tests/vok_stage_thread_tests

# The libFuzzer targets of fuzz/ (clang, AddressSanitizer, UndefinedBehaviorSanitizer), and
# nothing else of the project.
fuzz-build: setup
	cmake -S . -B $(FUZZ_BUILD) $(CMAKE_FLAGS) -DCMAKE_CXX_COMPILER=clang++ -DVOK_FUZZ=ON \
	    -DVOK_BUILD_EDITOR=OFF -DVOK_BUILD_TESTS=OFF
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_parse fuzz_run fuzz_popup fuzz_interpolate

# Each target in turn for FUZZ_SECONDS, growing the corpora in $(FUZZ_BUILD)/corpus.
fuzz: fuzz-build
	bash fuzz/run.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)

# Each target briefly from its seeds, to catch a crash that a change brings in.
test-fuzz-smoke: fuzz-build
	bash fuzz/run.sh $(FUZZ_BUILD) $(FUZZ_SMOKE_SECONDS) smoke

# The Debian package, from a build of its own without tests and without the test-only
# override of the update address: $(PACKAGE_BUILD)/vok_<version>_<arch>.deb.
package: setup
	cmake -S . -B $(PACKAGE_BUILD) $(CMAKE_FLAGS) -DVOK_BUILD_TESTS=OFF -DVOK_UPDATE_URL_FROM_ENV=OFF
	cmake --build $(PACKAGE_BUILD) -j $(JOBS)
	cd $(PACKAGE_BUILD) && cpack -G DEB

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(TSAN_BUILD) $(FUZZ_BUILD) $(PACKAGE_BUILD)
