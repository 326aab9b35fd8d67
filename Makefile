# The two commands of the README. Both install what they need first.
#   make demo   build everything and run the main job on built-in defaults
#   make test   build with GCC (debug and the optimised release build that
#               make demo ships) and Clang, warnings are errors, and run
#               every test, the fuzzers' corpora included, then the cross
#               builds (make test-platforms)
# For continuous integration (.ci/run), besides make test:
#   make test-asan   the whole suite under AddressSanitizer + UndefinedBehaviorSanitizer
#   make test-tsan   the concurrency tests under ThreadSanitizer
#   make fuzz-run    each fuzzer for a bounded time (FUZZ_SECONDS in all)
# The cross builds, each where its compiler and emulator are present:
#   make test-arm64      ARM64 Linux, tests under qemu-user
#   make test-windows    the 64- and 32-bit Windows DLLs, tests under Wine
#   make test-platforms  all three
# After a deliberate change of the sound:
#   make golden      rewrite tests/golden/golden_set.txt from the literal model

JOBS ?= $(shell nproc)

.PHONY: all deps build demo test test-gcc test-release test-clang test-platforms test-arm64 test-windows test-asan test-tsan fuzz-replay fuzz-run golden clean

all: build

deps:
	@scripts/install-deps

build: deps
	@cmake --preset release >/dev/null
	@cmake --build --preset release -j $(JOBS)

demo: build
	@mkdir -p out
	@build/release/cli/tobrin play examples/metal-groove.pattern -o out/demo.wav --plot out/demo.png
	@echo "demo: the beat is $(CURDIR)/out/demo.wav, its picture $(CURDIR)/out/demo.png"

test: deps test-gcc test-release test-clang test-platforms

test-gcc: deps
	cmake --preset debug >/dev/null
	cmake --build --preset debug -j $(JOBS)
	ctest --preset debug

# The optimised GCC build is the one users get: its sound must be bit-exact too.
test-release: build
	ctest --preset release

test-clang: deps
	cmake --preset clang >/dev/null
	cmake --build --preset clang -j $(JOBS)
	ctest --preset clang

test-platforms: deps
	scripts/test-platforms $(JOBS) arm64 windows-x64 windows-x86

test-arm64: deps
	scripts/test-platforms $(JOBS) arm64

test-windows: deps
	scripts/test-platforms $(JOBS) windows-x64 windows-x86

test-asan: deps
	cmake --preset asan >/dev/null
	cmake --build --preset asan -j $(JOBS)
	ctest --preset asan

test-tsan: deps
	cmake --preset tsan >/dev/null
	cmake --build --preset tsan -j $(JOBS)
	ctest --preset tsan

# The fuzzers' corpora alone, under libFuzzer with the sanitizers.
fuzz-replay: deps
	cmake --preset asan >/dev/null
	cmake --build --preset asan -j $(JOBS) --target tobrin_fuzzers
	ctest --preset asan -R '^fuzz_replay_'

# Fuzzes from the committed corpora; what is found goes to build/fuzz/work
# (new inputs) and build/fuzz/artifacts (failing inputs). Half the time goes
# to the module, a quarter to the engine against its reference model, a
# quarter to the file parsers.
FUZZ_SECONDS ?= 60
FUZZ_DIR := build/fuzz
fuzz-run: deps
	cmake --preset fuzz >/dev/null
	cmake --build --preset fuzz -j $(JOBS)
	@mkdir -p $(FUZZ_DIR)/artifacts
	@fuzz/run-fuzzer $(FUZZ_DIR) module_fuzzer module_fuzzer $$(( $(FUZZ_SECONDS) / 2 )) -max_len=8192
	@fuzz/run-fuzzer $(FUZZ_DIR) differential_fuzzer module_fuzzer $$(( $(FUZZ_SECONDS) / 4 )) -max_len=8192
	@fuzz/run-fuzzer $(FUZZ_DIR) files_fuzzer files_fuzzer $$(( $(FUZZ_SECONDS) / 4 )) -malloc_limit_mb=64

golden: build
	cmake --build --preset release -j $(JOBS) --target tobrin_golden_generate
	build/release/tests/golden/tobrin_golden_generate presets tests/golden/golden_set.txt

clean:
	rm -rf build out
