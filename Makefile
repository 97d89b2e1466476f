# Quick start: `make run` and `make test`.
.PHONY: all deps build build-asan build-fuzz test run fuzz clean lint

JOBS ?= $(shell nproc)
FUZZ_SECONDS ?= 60
# A shorter fuzzing round as part of every test run.
TEST_FUZZ_SECONDS ?= 20

all: build

deps:
	@sh tools/install-deps.sh

build: deps
	cmake --preset default
	cmake --build --preset default -j $(JOBS)

build-asan: deps
	cmake --preset asan
	cmake --build --preset asan -j $(JOBS)

build-fuzz: deps
	cmake --preset fuzz
	cmake --build --preset fuzz -j $(JOBS)

# Every test of the optimised build, then the core's tests again under
# AddressSanitizer, UndefinedBehaviorSanitizer and LeakSanitizer, then every
# fuzz target for TEST_FUZZ_SECONDS seconds.
test: build build-asan build-fuzz
	ctest --preset default -j $(JOBS)
	ctest --preset asan -j $(JOBS)
	sh fuzz/run.sh build/fuzz $(TEST_FUZZ_SECONDS)

# Every fuzz target for FUZZ_SECONDS seconds, one after the other.
fuzz: build-fuzz
	sh fuzz/run.sh build/fuzz $(FUZZ_SECONDS)

# The window on the bundled sample chart, in build/run; headless without a display.
run: build
	@sh tools/run.sh

clean:
	rm -rf build

# clang-tidy over the program's own sources (needs a configured default build).
lint: build
	git ls-files 'text/*.cpp' 'markup/*.cpp' 'platform/*.cpp' 'pack/*.cpp' 'window/*.cpp' 'cli/*.cpp' \
	    ':!text/EntityTable.cpp' | xargs clang-tidy -p build/default --quiet

# Windows: the core, pictorel-cli.exe and the unit tests cross-built with
# MinGW-w64 (static .exe files), the tests run under Wine.
.PHONY: deps-windows windows test-windows

deps-windows:
	@sh tools/deps-windows.sh

# The fuzz corpus replays are not built for Windows: their scratch folders use
# POSIX process calls.
WINDOWS_TARGETS = pictorel-cli test_text test_markup test_platform test_pack test_cli

windows: deps-windows
	cmake --preset windows
	cmake --build --preset windows -j $(JOBS) --target $(WINDOWS_TARGETS)
	sh tools/check-windows-dlls.sh build/windows
	sh tools/package-windows.sh build/windows

# Every unit test .exe under Wine, then the CLI's exports compared with the
# Linux build's (which `make build` makes).
test-windows: windows
	sh tools/test-windows.sh build/windows
