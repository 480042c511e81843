# make run   installs what is missing, builds and starts Tallix
# make test  installs what is missing, builds with sanitizers and runs every test
# make package  builds a release and packs it as build/package/Tallix-<version>-linux-<arch>.tar.gz
#               (TALLIX_BUILD_NUMBER=n and TALLIX_UPDATE_SIGNING_KEY=<base64> set the build's number and key)
.PHONY: run test build-run build-test setup bench package clean format format-check

JOBS ?= $(shell nproc)
CMAKE_COMMON = -G Ninja -DCMAKE_CXX_COMPILER=clang++-19 -DCMAKE_C_COMPILER=clang-19 -DCMAKE_EXPORT_COMPILE_COMMANDS=ON

setup:
	@./scripts/setup.sh

build-run: setup
	@cmake -S . -B build/run $(CMAKE_COMMON) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTALLIX_SANITIZE=OFF >/dev/null
	@cmake --build build/run --target tallix -j $(JOBS)

run: build-run
	@./scripts/run-app.sh build/run/src/app/tallix $(ARGS)

build-test: setup
	@cmake -S . -B build/test $(CMAKE_COMMON) -DCMAKE_BUILD_TYPE=Debug "-DCMAKE_CXX_FLAGS_DEBUG=-gline-tables-only" "-DCMAKE_C_FLAGS_DEBUG=-gline-tables-only" -DTALLIX_SANITIZE=ON -DTALLIX_WERROR=ON >/dev/null
	@cmake --build build/test -j $(JOBS)

test: build-test
	@./scripts/run-tests.sh build/test

bench: setup
	@cmake -S . -B build/bench $(CMAKE_COMMON) -DCMAKE_BUILD_TYPE=Release -DTALLIX_SANITIZE=OFF >/dev/null
	@cmake --build build/bench -j $(JOBS)

package: setup
	@cmake -S . -B build/package $(CMAKE_COMMON) -DCMAKE_BUILD_TYPE=Release -DTALLIX_SANITIZE=OFF \
	  $(if $(TALLIX_BUILD_NUMBER),-DTALLIX_BUILD_NUMBER=$(TALLIX_BUILD_NUMBER)) \
	  $(if $(TALLIX_UPDATE_SIGNING_KEY),-DTALLIX_UPDATE_SIGNING_KEY=$(TALLIX_UPDATE_SIGNING_KEY)) >/dev/null
	@cmake --build build/package --target tallix tallix-swap -j $(JOBS)
	@./scripts/package.sh build/package

# format-check fails when a tracked C++ file differs from the committed .clang-format.
format-check: setup
	@git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format-19 --dry-run --Werror

format: setup
	@git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format-19 -i

clean:
	rm -rf build
