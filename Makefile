# Quick start: `make run` and `make test`.
.PHONY: all deps build build-asan test test-asan run bench fuzz format clean

JOBS ?= $(shell nproc)
FUZZ_SECONDS ?= 60

all: build

deps:
	@sh tools/install-deps.sh

build: deps
	cmake --preset default
	cmake --build --preset default -j $(JOBS)

build-asan: deps
	cmake --preset asan
	cmake --build --preset asan -j $(JOBS)

# Every test of the optimised build, then the core's tests again under
# AddressSanitizer, UndefinedBehaviorSanitizer and LeakSanitizer.
test: build build-asan
	ctest --preset default -j $(JOBS)
	ctest --preset asan -j $(JOBS)

clean:
	rm -rf build
