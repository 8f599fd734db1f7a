# Thin wrapper over the set-up script and CMake.
#   make run    set up, build and start the editor
#   make test   set up, build and run every test
#   make asan   the tests again, built with AddressSanitizer and UBSan
#   make fuzz   build the fuzz targets with clang and run each briefly
#   make bench  time lrcmerge on a large track, lrcmerge and lrcdump on a
#               million stamps (BENCH_BASELINE=DIR times another build's
#               programs in the same rounds, for comparison), and the editor
#               on long tables: Play, stamping, and the File commands
#               (under a private Xvfb)

JOBS      ?= $(shell nproc 2>/dev/null || echo 2)
BUILD     ?= build
ASAN      ?= build-asan
FUZZBUILD ?= build-fuzz
FUZZ_SECONDS ?= 30
BENCH_BASELINE ?=
FUZZ_TARGETS = fuzz_tag_read fuzz_sylt_decode fuzz_lrc_read fuzz_rewrite fuzz_cfglite

.PHONY: setup build run test asan fuzz bench clean

setup:
	./scripts/setup.sh

build: setup
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS)

run: build
	./$(BUILD)/bin/Versella

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

asan: setup
	cmake -S . -B $(ASAN) -DCMAKE_BUILD_TYPE=Debug -DVERSELLA_SANITIZE=ON
	cmake --build $(ASAN) -j $(JOBS)
	cd $(ASAN) && ctest --output-on-failure -j $(JOBS)

fuzz: setup
	CC=clang CXX=clang++ cmake -S . -B $(FUZZBUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	    -DVERSELLA_FUZZ=ON -DVERSELLA_EDITOR=OFF -DVERSELLA_TESTS=OFF
	cmake --build $(FUZZBUILD) -j $(JOBS) --target $(FUZZ_TARGETS)
	./scripts/run-fuzzers.sh $(FUZZBUILD) $(FUZZ_SECONDS) $(FUZZ_TARGETS)

bench: build
	./scripts/bench-lrcmerge.sh $(BUILD)
	./scripts/bench-lyrics.sh $(BUILD) $(BENCH_BASELINE)
	cd $(BUILD) && sh $(CURDIR)/tests/editor/xvfb-test.sh ./bin/editor_bench \
	    $(CURDIR)/tests/data/tone30s.mp3

clean:
	rm -rf $(BUILD) $(ASAN) $(FUZZBUILD)
