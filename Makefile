# The two commands a newcomer needs: `make run` and `make test`.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
# WERROR=ON (CI) or OFF sets TARVEX_WERROR for every build a target configures.
WERROR ?=

# `make install PREFIX=...` and `make package` (a Release build in build-release/
# of what the package holds: no tests, no benchmarks).
PREFIX ?= /usr/local
RELEASE_BUILD ?= build-release

.PHONY: all deps configure build run test bench fuzz-smoke analyze format check-format sanitize install package clean

all: build

deps:
	@scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS) $(if $(WERROR),-DTARVEX_WERROR=$(WERROR)) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

# Builds only the programs the demo runs: a newcomer sees the result in minutes.
run: configure
	@cmake --build $(BUILD) -j $(JOBS) --target tarvex-cli tarvex-sim
	@scripts/run-demo $(BUILD)

# Every test through CTest; the summary names each skipped test with its reason.
test: build
	@scripts/run-tests $(BUILD) $(JOBS)

install: build
	@cmake --install $(BUILD) --prefix $(PREFIX)

package:
	@$(MAKE) configure BUILD=$(RELEASE_BUILD) CMAKE_FLAGS="-DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr -DTARVEX_BUILD_TESTS=OFF -DTARVEX_BUILD_BENCH=OFF $(CMAKE_FLAGS)"
	@cmake --build $(RELEASE_BUILD) -j $(JOBS) --target package

bench: build
	@scripts/run-bench $(BUILD)

fuzz-smoke:
	@scripts/fuzz-smoke

# clang-tidy (.clang-tidy) on the engine, in build-analyze/.
analyze:
	@$(MAKE) configure BUILD=build-analyze CMAKE_FLAGS="-DTARVEX_ANALYZE=ON $(CMAKE_FLAGS)"
	@cmake --build build-analyze -j $(JOBS) --target tarvex_engine

sanitize:
	@$(MAKE) test BUILD=build-asan CMAKE_FLAGS="-DTARVEX_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug"

format:
	@git ls-files '*.cpp' '*.h' '*.c' | xargs clang-format -i

check-format:
	@scripts/check-format

clean:
	@rm -rf $(BUILD)
