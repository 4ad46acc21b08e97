# A thin layer over the CMake presets (CMakePresets.json): the ci-* presets,
# which treat warnings as errors, in build/<tree>.
#
# make        build every deliverable and tool under build/ (i386, x86_64)
# make run    set up, build, list the items of the simulated board
# make test   set up, build, run every suite (sanitizer trees included)
# make bench  build and run the benchmarks

TREES      := i386 x86_64
SAN_TREES  := i386-asan x86_64-asan
JOBS       ?= $(shell nproc)

.PHONY: all build setup run test bench clean $(addprefix build-,$(TREES) $(SAN_TREES)) \
	$(addprefix test-,$(TREES) $(SAN_TREES))

all: build

build: $(addprefix build-,$(TREES))

$(addprefix build-,$(TREES) $(SAN_TREES)): build-%:
	@grep -qs 'BOARD_WARNINGS_AS_ERRORS:BOOL=ON' build/$*/CMakeCache.txt && test -f build/$*/build.ninja \
	  || cmake --preset ci-$* >/dev/null
	@cmake --build --preset ci-$* -j $(JOBS)

$(addprefix test-,$(TREES) $(SAN_TREES)): test-%: build-%
	@echo "== tests: $*"
	@ctest --preset ci-$* -j $(JOBS)

setup:
	@scripts/setup.sh

run: setup build
	build/i386/bin/boardctl list

test: setup
	@$(MAKE) --no-print-directory $(addprefix test-,$(TREES) $(SAN_TREES))

bench: build
	@for b in build/i386/bin/bench_* build/x86_64/bin/bench_*; do \
	  [ -x "$$b" ] && { echo "== $$b"; "$$b"; } || true; \
	done

clean:
	rm -rf build
