# make run    installs what is missing, builds, starts the program
# make test   installs what is missing, builds, runs every test suite
# make bench  builds and runs the benchmarks

BUILD := build
JOBS  := $(shell nproc)
export GSETTINGS_BACKEND := memory

.PHONY: deps build run test test-host test-unit test-imports test-windres test-e2e bench clean

deps:
	@tools/install-deps.sh

build: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo > $(BUILD).configure.log || (cat $(BUILD).configure.log; exit 1)
	@cmake --build $(BUILD) -j$(JOBS)

run: build
	@if [ -n "$$DISPLAY" ]; then $(BUILD)/quillmoor3d-poser; \
	else xvfb-run -a -s "-screen 0 1920x1200x24" $(BUILD)/quillmoor3d-poser; fi

test: build
	@$(MAKE) --no-print-directory test-windres test-imports test-unit test-host test-e2e

test-host:
	@cd $(BUILD) && ctest --output-on-failure -j$(JOBS)

# Import rules of the page: no circles, each folder imports only those below it.
test-imports:
	@npx depcruise --config .dependency-cruiser.cjs frontend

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
	rm -rf $(BUILD) $(BUILD).configure.log
