# The two commands a newcomer needs: `make run` and `make test`.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: all deps configure build run test bench fuzz-smoke format check-format sanitize clean

all: build

deps:
	@scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

# Builds only the programs the demo runs: a newcomer sees the result in minutes.
run: configure
	@cmake --build $(BUILD) -j $(JOBS) --target tarvex-cli tarvex-sim
	@scripts/run-demo $(BUILD)

# Every test through CTest; the summary names each skipped test with its reason.
test: build
	@scripts/run-tests $(BUILD) $(JOBS)

bench: build
	@scripts/run-bench $(BUILD)

fuzz-smoke:
	@scripts/fuzz-smoke

sanitize:
	@$(MAKE) test BUILD=build-asan CMAKE_FLAGS="-DTARVEX_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug"

format:
	@git ls-files '*.cpp' '*.h' '*.c' | xargs clang-format -i

check-format:
	@scripts/check-format

clean:
	@rm -rf $(BUILD)
