# Velmora desktop: one entry point for building, running and testing every program.
PRESET ?= debug
BUILD  := build/$(PRESET)
JOBS   ?= 2

.PHONY: all bootstrap web cpp build run test test-cpp test-web test-e2e test-desktop bench package fmt lint clean

all: build

bootstrap:
	@scripts/bootstrap

# The host embeds the web build, so the web UI is built first.
web: bootstrap
	cd web && npm run build

cpp: bootstrap
	cmake --preset $(PRESET) >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

build: web cpp

run: build
	scripts/run $(BUILD)

test: build
	@scripts/test-all $(BUILD)

test-cpp:
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

test-web:
	cd web && npx vitest run

test-e2e:
	cd web && npx playwright test

test-desktop:
	scripts/desktop-harness -- node --test --test-concurrency=1 tests/desktop/

bench: build
	scripts/bench $(BUILD)

# The .deb: a release build of the three programs in its own tree (no tests, no
# benchmarks), then CPack. See docs/install.md.
PACKAGE_BUILD := build/package
package: web
	cmake -S . -B $(PACKAGE_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMORA_TEST_BUILD=OFF \
	  -DVELMORA_BUILD_TESTS=OFF -DVELMORA_BUILD_BENCH=OFF -DCMAKE_INSTALL_PREFIX=/usr >/dev/null
	cmake --build $(PACKAGE_BUILD) -j $(JOBS)
	cd $(PACKAGE_BUILD) && cpack -G DEB

fmt:
	git ls-files '*.cpp' '*.hpp' '*.h' | xargs -r clang-format -i
	cd web && npx prettier --write .

lint:
	cd web && npx eslint . && npx prettier --check .

clean:
	rm -rf build out artifacts
