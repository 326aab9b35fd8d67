# The two commands of the README. Both install what they need first.
#   make demo   build everything and run the main job on built-in defaults
#   make test   build with GCC and Clang (warnings are errors) and run every test

JOBS ?= $(shell nproc)
MODULE := build/release/quor tobrin.so

.PHONY: all deps build demo test test-gcc test-clang clean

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

test: deps test-gcc test-clang

test-gcc: deps
	cmake --preset debug >/dev/null
	cmake --build --preset debug -j $(JOBS)
	ctest --preset debug

test-clang: deps
	cmake --preset clang >/dev/null
	cmake --build --preset clang -j $(JOBS)
	ctest --preset clang

clean:
	rm -rf build out
