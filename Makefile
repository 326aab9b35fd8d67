# The commands of the README. They install what they need first
# (scripts/install-deps with the target's profile).
#   make demo   build the tool, the module and the LV2 bundle and run the
#               main job on built-in defaults
#   make test   build with GCC (debug and the optimised release build that
#               make demo ships) and Clang, warnings are errors, and run
#               every test, the fuzzers' corpora included, and the studio
#               page's browser tests where node and chromium are present,
#               then the cross builds (make test-platforms)
#   make studio build Tobrin Studio into build/studio and serve it on
#               http://127.0.0.1:8642/
#   make package  the Debian package and the Windows zip in build/packages
# For continuous integration (.ci/run), besides make test:
#   make test-asan   the whole suite under AddressSanitizer + UndefinedBehaviorSanitizer
#   make test-tsan   the concurrency tests under ThreadSanitizer
#   make fuzz-run    each fuzzer for a bounded time (FUZZ_SECONDS in all)
#   make test-package  the package installed into a fresh Debian root, and
#                    the Windows zip's DLLs under Wine
#   make test-portable  the engine tests on the portable render path alone,
#                    as WebAssembly and Arm builds run it
#   make test-wasm   the WebAssembly build (Emscripten) and its tests under Node
#   make bench-wasm  the render benchmark as WebAssembly under Node, the
#                    engine against the literal model (not part of make test)
# The cross builds, each where its compiler and emulator are present:
#   make test-arm64      ARM64 Linux, tests under qemu-user
#   make test-windows    the 64- and 32-bit Windows DLLs, tests under Wine
#   make test-platforms  all three
# After a deliberate change of the sound:
#   make golden      rewrite tests/golden/golden_set.txt from the literal model


JOBS ?= $(shell nproc)

PACKAGES_DIR := build/packages

.PHONY: all deps deps-test deps-studio deps-platforms deps-package build build-tests demo package test-package test test-gcc test-release test-clang test-portable test-asan test-tsan test-wasm bench-wasm studio studio-page test-studio test-platforms test-arm64 test-windows fuzz-replay fuzz-run golden clean

all: build

deps:
	@scripts/install-deps demo
deps-test:
	@scripts/install-deps test
deps-studio:
	@scripts/install-deps studio
deps-platforms:
	@scripts/install-deps platforms
deps-package:
	@scripts/install-deps package

# The optimised GCC build (release preset, build/release). A first `make
# build` configures it without the tests and benchmarks, so that it needs the
# demo profile's packages only; `make build-tests` (and make test) adds them,
# and the build tree keeps them from then on.
RELEASE_FIRST_CONFIGURE := $(if $(wildcard build/release/CMakeCache.txt),,-DTOBRIN_BUILD_TESTS=OFF -DTOBRIN_BUILD_BENCH=OFF)
build: deps
	@cmake --preset release $(RELEASE_FIRST_CONFIGURE) >/dev/null
	@cmake --build --preset release -j $(JOBS)

build-tests: deps-test
	@cmake --preset release -DTOBRIN_BUILD_TESTS=ON -DTOBRIN_BUILD_BENCH=ON >/dev/null
	@cmake --build --preset release -j $(JOBS)

demo: build
	@mkdir -p out
	@build/release/cli/tobrin render examples/metal-groove.pattern -o out/demo.wav --plot out/demo.png
	@echo "demo: the beat is $(CURDIR)/out/demo.wav, its picture $(CURDIR)/out/demo.png"
	@echo "demo: listen with 'aplay out/demo.wav' (alsa-utils), or play it live with 'build/release/cli/tobrin play examples/metal-groove.pattern'"

# The Debian package tobrin_VERSION_ARCH.deb (cpack on the release build) and
# tobrin-VERSION-windows.zip (the Windows DLLs, checked under Wine).
package: build deps-package
	cpack --config build/release/CPackConfig.cmake -B $(PACKAGES_DIR)
	packaging/windows-zip $(JOBS) $(PACKAGES_DIR)

test-package: package
	tests/package/test-package $(JOBS) $(PACKAGES_DIR)

test: deps-test test-gcc test-release test-clang
	@if command -v node >/dev/null && [ -x /usr/bin/chromium ]; then $(MAKE) --no-print-directory test-studio; \
	else echo "make test: node or /usr/bin/chromium missing, the studio's browser tests are skipped"; fi
	@$(MAKE) --no-print-directory test-platforms

test-gcc: deps-test
	cmake --preset debug >/dev/null
	cmake --build --preset debug -j $(JOBS)
	ctest --preset debug

# The optimised GCC build is the one users get: its sound must be bit-exact too.
test-release: build-tests
	ctest --preset release

test-clang: deps-test
	cmake --preset clang >/dev/null
	cmake --build --preset clang -j $(JOBS)
	ctest --preset clang

# The SSE2/AVX2 render paths switched off: the path other processors take
# must give the same sound on its own.
test-portable: deps-test
	cmake --preset portable >/dev/null
	cmake --build --preset portable -j $(JOBS)
	build/portable/tests/engine/engine_tests --gtest_brief=1
	build/portable/tests/portable/portable_tests --gtest_brief=1

test-platforms: deps-platforms
	scripts/test-platforms $(JOBS) arm64 windows-x64 windows-x86

test-arm64: deps-platforms
	scripts/test-platforms $(JOBS) arm64

test-windows: deps-platforms
	scripts/test-platforms $(JOBS) windows-x64 windows-x86

test-asan: deps-test
	cmake --preset asan >/dev/null
	cmake --build --preset asan -j $(JOBS)
	ctest --preset asan

test-tsan: deps-test
	cmake --preset tsan >/dev/null
	cmake --build --preset tsan -j $(JOBS)
	ctest --preset tsan

# The engine and the document library in WebAssembly, their tests under
# Node: the shipped sounds must come out bit for bit as in native builds.
test-wasm: deps-studio
	cmake --preset wasm >/dev/null
	cmake --build --preset wasm -j $(JOBS)
	ctest --preset wasm

bench-wasm: deps-studio
	cmake --preset wasm >/dev/null
	cmake --build --preset wasm -j $(JOBS) --target tobrin_render_bench_node
	taskset -c 2-14 node --no-experimental-fetch build/wasm/bench/wasm/tobrin_render_bench_node.js $(BENCH_ARGS)

# Tobrin Studio: the page and its WebAssembly module in build/studio.
STUDIO_PORT ?= 8642
studio-page: deps-studio
	cmake --preset wasm >/dev/null
	cmake --build --preset wasm -j $(JOBS) --target studio

studio: studio-page
	@scripts/serve-studio build/studio $(STUDIO_PORT)

# The browser tests: playwright-core (pinned by tests/studio/package-lock.json)
# drives Debian's chromium; the page's samples are compared with the
# optimised build's tobrin render.
tests/studio/node_modules/.package-lock.json: tests/studio/package.json tests/studio/package-lock.json
	cd tests/studio && npm ci --no-audit --no-fund --ignore-scripts

test-studio: build studio-page tests/studio/node_modules/.package-lock.json
	node --test --test-concurrency=1 tests/studio/*.test.mjs

# The fuzzers' corpora alone, under libFuzzer with the sanitizers.
fuzz-replay: deps-test
	cmake --preset asan >/dev/null
	cmake --build --preset asan -j $(JOBS) --target tobrin_fuzzers
	ctest --preset asan -R '^fuzz_replay_'

# Fuzzes from the committed corpora; what is found goes to build/fuzz/work
# (new inputs) and build/fuzz/artifacts (failing inputs). Half the time goes
# to the module, a quarter to the engine against its reference model, an
# eighth each to the voices rendered together against one by one and to the
# file parsers.
FUZZ_SECONDS ?= 60
FUZZ_DIR := build/fuzz
fuzz-run: deps-test
	cmake --preset fuzz >/dev/null
	cmake --build --preset fuzz -j $(JOBS)
	@mkdir -p $(FUZZ_DIR)/artifacts
	@fuzz/run-fuzzer $(FUZZ_DIR) module_fuzzer module_fuzzer $$(( $(FUZZ_SECONDS) / 2 )) -max_len=8192
	@fuzz/run-fuzzer $(FUZZ_DIR) differential_fuzzer module_fuzzer $$(( $(FUZZ_SECONDS) / 4 )) -max_len=8192
	@fuzz/run-fuzzer $(FUZZ_DIR) voice_lanes_fuzzer voice_lanes_fuzzer $$(( $(FUZZ_SECONDS) / 8 )) -max_len=4096
	@fuzz/run-fuzzer $(FUZZ_DIR) files_fuzzer files_fuzzer $$(( $(FUZZ_SECONDS) / 8 )) -malloc_limit_mb=64

golden: build-tests
	cmake --build --preset release -j $(JOBS) --target tobrin_golden_generate
	build/release/tests/golden/tobrin_golden_generate presets tests/golden/golden_set.txt

clean:
	rm -rf build out
