# make        build every deliverable and tool under build/
# make run    set up, build, list the items of the simulated board
# make test   set up, build, run every suite (sanitizer trees included)
# make bench  build and run the benchmarks

PRESETS      := i386 x86_64
SAN_PRESETS  := i386-asan x86_64-asan
JOBS         ?= $(shell nproc)

.PHONY: all build setup run test bench clean $(addprefix build-,$(PRESETS) $(SAN_PRESETS))

all: build

build: $(addprefix build-,$(PRESETS))

$(addprefix build-,$(PRESETS) $(SAN_PRESETS)): build-%:
	@test -f build/$*/build.ninja || cmake --preset $* >/dev/null
	@cmake --build build/$* -j $(JOBS)

setup:
	@scripts/setup.sh

run: setup build
	build/i386/bin/boardctl list

test: setup build $(addprefix build-,$(SAN_PRESETS))
	@for p in $(PRESETS) $(SAN_PRESETS); do \
	  echo "== tests: $$p"; \
	  ctest --test-dir build/$$p --output-on-failure -j $(JOBS) || exit 1; \
	done

bench: build
	@for b in build/i386/bin/bench_* build/x86_64/bin/bench_*; do \
	  [ -x "$$b" ] && { echo "== $$b"; "$$b"; } || true; \
	done

clean:
	rm -rf build
