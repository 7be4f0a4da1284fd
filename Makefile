# make run    installs what is missing, builds, starts the program
# make test   installs what is missing, builds, runs every test suite
# make bench  builds and runs the benchmarks
# make fuzz   runs every fuzz target for FUZZ_SECONDS each (make fuzz FUZZ_SECONDS=600)

BUILD    := build
# clang with AddressSanitizer, UndefinedBehaviorSanitizer and the libFuzzer targets
SANITIZE := build-sanitize
JOBS     := $(shell nproc)
FUZZ_SECONDS ?= 60
# How long `make test` runs each fuzz target
FUZZ_SMOKE_SECONDS ?= 8
export GSETTINGS_BACKEND := memory

.PHONY: deps build build-sanitize run test test-host test-sanitize test-unit test-imports test-includes \
	test-windres test-e2e bench fuzz clean

deps:
	@tools/install-deps.sh

build: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo > $(BUILD).configure.log || (cat $(BUILD).configure.log; exit 1)
	@cmake --build $(BUILD) -j$(JOBS)

run: build
	@if [ -n "$$DISPLAY" ]; then $(BUILD)/quillmoor3d-poser; \
	else xvfb-run -a -s "-screen 0 1920x1200x24" $(BUILD)/quillmoor3d-poser; fi

test: build
	@$(MAKE) --no-print-directory test-windres test-includes test-imports test-unit test-host test-sanitize test-e2e

test-host:
	@cd $(BUILD) && ctest --output-on-failure -j$(JOBS)

# The front end comes from $(BUILD), so this build compiles the host alone.
build-sanitize: build
	@cmake -S . -B $(SANITIZE) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
		-DQUILLMOOR_SANITIZE=ON -DQUILLMOOR_FUZZ=ON -DQUILLMOOR_DIST_DIR=$(abspath $(BUILD))/dist \
		> $(SANITIZE).configure.log || (cat $(SANITIZE).configure.log; exit 1)
	@cmake --build $(SANITIZE) -j$(JOBS)

# The host tests under the sanitizers, then each fuzz target for a few seconds.
# The tests that run the process out of descriptors run apart, without the
# reports of UBSan's vptr check, which cannot work there (tests/host/vptr-unchecked.supp).
OUT_OF_DESCRIPTORS := *OutOfDescriptors*
test-sanitize: build-sanitize
	@ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
		$(SANITIZE)/host_tests --gtest_brief=1 --gtest_filter='-$(OUT_OF_DESCRIPTORS)'
	@ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:suppressions=$(abspath tests/host/vptr-unchecked.supp) \
		$(SANITIZE)/host_tests --gtest_brief=1 --gtest_filter='$(OUT_OF_DESCRIPTORS)'
	@tools/run-fuzzers.sh $(SANITIZE) $(FUZZ_SMOKE_SECONDS)

fuzz: build-sanitize
	@tools/run-fuzzers.sh $(SANITIZE) $(FUZZ_SECONDS)

# Import rules of the page: no circles, each folder imports only those below it;
# no module that nothing imports and no export that nothing imports (knip.json).
test-imports:
	@npx depcruise --config .dependency-cruiser.cjs frontend
	@npx knip --no-progress

# Include rules of the host: no circles, each folder includes only those below it,
# and only the shell includes the platform's headers.
test-includes:
	@python3 tools/check-includes.py

test-unit:
	@npx tsc --noEmit -p tsconfig.json
	@npx vitest run

test-windres:
	@x86_64-w64-mingw32-windres --preprocessor=cpp --preprocessor-arg=-xc --preprocessor-arg=-DRC_INVOKED -I config/windows config/windows/quillmoor3d-poser.rc -O coff -o $(BUILD)/quillmoor3d-poser.res
	@echo "Windows resources compile"

test-e2e:
	@xvfb-run -a -s "-screen 0 1920x1200x24" npx vitest run --config vitest.e2e.config.ts

bench: build
	@tools/run-benchmarks.sh

clean:
	rm -rf $(BUILD) $(BUILD).configure.log $(SANITIZE) $(SANITIZE).configure.log
