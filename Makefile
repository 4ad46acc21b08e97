# A thin layer over the CMake presets (CMakePresets.json): the ci-* presets,
# which treat warnings as errors, in build/<tree>.
#
# make          build every deliverable and tool under build/ (Linux i386 and
#               x86_64; the Windows trees too when mingw-w64 is installed)
# make windows  build the Windows trees (build/windows-i386, build/windows-x86_64)
# make run      set up, build, list the items of the simulated board
# make test     set up, build, run every suite (sanitizer trees and the Wine
#               suites of the Windows trees included)
# make bench    build and run the benchmarks
# make fuzz     build the fuzz tree and run every fuzz target for FUZZ_SECONDS
#               each (default 600; make test runs each for 30)

TREES      := i386 x86_64
SAN_TREES  := i386-asan x86_64-asan
FUZZ_TREES := fuzz-i386
WIN_TREES  := windows-i386 windows-x86_64
JOBS       ?= $(shell nproc)
# Seconds each fuzz target runs: 30 in make test, FUZZ_SECONDS in make fuzz.
FUZZ_TEST_SECONDS := 30
FUZZ_SECONDS      ?= 600
MINGW      := $(shell command -v i686-w64-mingw32-g++-posix 2>/dev/null)

.PHONY: all build windows setup run test test-windows bench fuzz clean \
	$(addprefix build-,$(TREES) $(SAN_TREES) $(FUZZ_TREES) $(WIN_TREES)) \
	$(addprefix test-,$(TREES) $(SAN_TREES) $(FUZZ_TREES) $(WIN_TREES))

all: build

build: $(addprefix build-,$(TREES)) $(if $(MINGW),windows)

windows: $(addprefix build-,$(WIN_TREES))

$(addprefix build-,$(TREES) $(SAN_TREES) $(FUZZ_TREES) $(WIN_TREES)): build-%:
	@grep -qs 'BOARD_WARNINGS_AS_ERRORS:BOOL=ON' build/$*/CMakeCache.txt && test -f build/$*/build.ninja \
	  || cmake --preset ci-$* >/dev/null
	@cmake --build --preset ci-$* -j $(JOBS)

$(addprefix test-,$(TREES) $(SAN_TREES)): test-%: build-%
	@echo "== tests: $*"
	@ctest --preset ci-$* -j $(JOBS)

# Every fuzz target at once (ctest -j), each for the seconds given.
$(addprefix test-,$(FUZZ_TREES)): test-%: build-%
	@echo "== fuzz: $* ($(FUZZ_TEST_SECONDS) s per target)"
	@FUZZ_SECONDS=$(FUZZ_TEST_SECONDS) ctest --preset ci-$* -j $(JOBS) --timeout $$(($(FUZZ_TEST_SECONDS) + 600))

fuzz: $(addprefix build-,$(FUZZ_TREES))
	@for t in $(FUZZ_TREES); do \
	  echo "== fuzz: $$t ($(FUZZ_SECONDS) s per target)"; \
	  FUZZ_SECONDS=$(FUZZ_SECONDS) ctest --preset ci-$$t -j $(JOBS) --timeout $$(($(FUZZ_SECONDS) + 600)) || exit 1; \
	done

setup:
	@scripts/setup.sh

run: setup build
	build/i386/bin/boardctl list

# The Windows suites compare with the Linux trees' runs, so they come last,
# inside one Wine session.
$(addprefix test-,$(WIN_TREES)): test-%: build-%
	@echo "== tests: $* (under Wine)"
	@ctest --preset ci-$* -j $(JOBS)

test-windows: $(addprefix build-,$(TREES) $(WIN_TREES))
	@tests/windows/wine_session.sh $(MAKE) --no-print-directory $(addprefix test-,$(WIN_TREES))

test: setup
	@$(MAKE) --no-print-directory $(addprefix test-,$(TREES) $(SAN_TREES) $(FUZZ_TREES)) test-windows

bench: build
	@for b in build/i386/bin/bench_* build/x86_64/bin/bench_*; do \
	  [ -x "$$b" ] && { echo "== $$b"; "$$b"; } || true; \
	done

clean:
	rm -rf build
