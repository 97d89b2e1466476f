# Quick start: `make run` and `make test`.
.PHONY: all deps deps-run build test tsan run fuzz package clean lint deps-windows windows test-windows

JOBS ?= $(shell nproc)
FUZZ_SECONDS ?= 60
CONFIGURE = cmake --log-level=WARNING --preset

all: build

# The Debian packages of tools/deps/: `make run` needs the run list only,
# everything else the test list too. As root they are installed; anyone else
# is told the one command that installs them (sudo tools/install-deps.sh
# run|test|windows) and builds as a normal user afterwards.
deps-run:
	@sh tools/install-deps.sh run

deps:
	@sh tools/install-deps.sh test

# Everything of the optimised build: programs, tests, benchmarks.
build: deps
	$(CONFIGURE) default >/dev/null
	cmake --build --preset default -j $(JOBS)

# The optimised build's tests (unit, end-to-end, window, corpus replays), then
# the core's tests under AddressSanitizer and UndefinedBehaviorSanitizer. The
# last line sums up both: "N passed, N failed, N skipped".
test: deps
	@sh tools/test.sh $(JOBS) default asan

# The work queue, conversion and export tests under ThreadSanitizer.
tsan: deps
	@sh tools/test.sh $(JOBS) tsan

# Every fuzz target for FUZZ_SECONDS seconds, one after the other (clang).
fuzz: deps
	$(CONFIGURE) fuzz >/dev/null
	cmake --build --preset fuzz -j $(JOBS)
	sh fuzz/run.sh build/fuzz $(FUZZ_SECONDS)

# The window on the bundled sample chart, in build/run; headless without a
# display. The same build folder as the tests', configured without them and
# the benchmarks, so that their packages need not be there (the preset turns
# them on again for every other target).
run: deps-run
	$(CONFIGURE) default -DPICTOREL_BUILD_TESTS=OFF -DPICTOREL_BUILD_BENCH=OFF >/dev/null
	cmake --build --preset run -j $(JOBS)
	@sh tools/run.sh

# A Debian package of the programs, man pages, completion, desktop entry and
# metainfo in build/package, built apart in build/package-tree with the
# hardening flags Debian asks for (_FORTIFY_SOURCE, relro and bind-now).
package: deps
	$(CONFIGURE) package >/dev/null
	cmake --build --preset package -j $(JOBS)
	cpack --config build/package-tree/CPackConfig.cmake -B build/package

clean:
	rm -rf build

# clang-tidy over the program's own sources; needs only the compile commands,
# file by file (build/lint, configured, never built).
# Any finding fails, and so does anything else clang-tidy says on stderr (a
# configuration it cannot read) apart from its counts of suppressed
# system-header warnings. Left out: the generated table, the Windows side (no
# MinGW compile commands here) and StbImage.cpp, which compiles stb_image's
# own implementation.
lint: deps
	$(CONFIGURE) lint >/dev/null
	@git ls-files 'text/*.cpp' 'markup/*.cpp' 'platform/*.cpp' 'picture/*.cpp' 'font/*.cpp' 'pack/*.cpp' 'front/*.cpp' 'window/*.cpp' 'cli/*.cpp' \
	    ':!text/EntityTable.cpp' ':!platform/*Windows.cpp' ':!picture/StbImage.cpp' | \
	    xargs -P $(JOBS) -n 4 clang-tidy -p build/lint --quiet --warnings-as-errors='*' 2>build/lint.err; \
	status=$$?; \
	if grep -v -E '^[0-9]+ warnings? generated\.$$' build/lint.err >&2; then status=1; fi; \
	exit $$status

# Windows: the window Pictorel.exe, pictorel-cli.exe and the unit tests
# cross-built with MinGW-w64 as static .exe files, the release archive
# build/pictorel-windows-x64.zip; the tests run under Wine. The libraries come from `make deps-windows`, built
# once from Debian's sources.
deps-windows:
	@sh tools/deps-windows.sh

windows: deps-windows
	@$(CONFIGURE) windows >/dev/null
	cmake --build --preset windows -j $(JOBS)
	@sh tools/check-windows-dlls.sh build/windows
	@sh tools/package-windows.sh build/windows

# Every unit test .exe under Wine, then pictorel-cli.exe's packs compared
# with the Linux build's, then the window driven on a private X server. The
# Linux pictorel-cli they are compared with is built first.
test-windows: deps windows
	@$(CONFIGURE) default >/dev/null
	cmake --build --preset default -j $(JOBS) --target pictorel-cli
	@sh tools/test-windows.sh build/windows
