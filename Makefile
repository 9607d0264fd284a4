# Ostrane: `make run` builds and starts the program, `make test` builds and
# runs every test (plain, then under ASan+UBSan, then under TSan).
# Both install what is missing with apt first (Debian 12, as root).

SHELL := /bin/bash
JOBS ?= $(shell nproc)
BUILD ?= build
PACKAGES := g++ make cmake ninja-build pkg-config qt6-base-dev libgl-dev \
            libpng-dev libjpeg-dev zlib1g-dev libgtest-dev libgmock-dev \
            libbenchmark-dev libpugixml-dev locales xvfb xauth
MODEL_TESTS := foundation_tests data_tests driver_tests instrument_tests document_tests
MODEL_REGEX := ^(foundation|data|driver|instrument|document)\.

.PHONY: all deps build run test test-plain test-asan test-tsan bench fuzz clean

all: build

deps:
	@missing=""; for p in $(PACKAGES); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q 'install ok installed' || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  echo "Installing:$$missing"; \
	  export DEBIAN_FRONTEND=noninteractive; \
	  apt-get update -qq && apt-get install -y -qq --no-install-recommends $$missing; \
	fi
	@if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$$'; then \
	  sed -i 's/^# *\(de_DE.UTF-8 UTF-8\)/\1/' /etc/locale.gen; \
	  grep -q '^de_DE.UTF-8 UTF-8' /etc/locale.gen || echo 'de_DE.UTF-8 UTF-8' >> /etc/locale.gen; \
	  locale-gen >/dev/null; \
	fi

# configure DIR [extra cmake args]
define configure
	cmake -S . -B $(1) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(2) >/dev/null
endef

build: deps
	$(call configure,$(BUILD))
	cmake --build $(BUILD) -j $(JOBS)

run: build
	@if [ -z "$$DISPLAY" ] && [ -z "$$WAYLAND_DISPLAY" ] && [ -z "$$QT_QPA_PLATFORM" ]; then \
	  echo "Ostrane is a desktop program and there is no display here (DISPLAY is not set)."; \
	  echo "Start it under a virtual display instead:  xvfb-run -a make run"; \
	  exit 1; \
	fi
	./$(BUILD)/bin/ostrane

test: deps
	$(MAKE) --no-print-directory test-plain
	$(MAKE) --no-print-directory test-asan
	$(MAKE) --no-print-directory test-tsan

test-plain:
	$(call configure,build)
	cmake --build build -j $(JOBS)
	cd build && QT_QPA_PLATFORM=offscreen ctest -j $(JOBS) --output-on-failure

test-asan:
	$(call configure,build-asan,-DOST_SANITIZE=address)
	cmake --build build-asan -j $(JOBS)
	cd build-asan && QT_QPA_PLATFORM=offscreen \
	  ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 \
	  LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp:print_suppressions=0 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest -j $(JOBS) --output-on-failure

# Threads live in the model; the widget tests are left to the other runs.
test-tsan:
	$(call configure,build-tsan,-DOST_SANITIZE=thread)
	cmake --build build-tsan -j $(JOBS) --target $(MODEL_TESTS) ostpvq2
	cd build-tsan && TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
	  ctest -j $(JOBS) --output-on-failure -R '$(MODEL_REGEX)'

bench: deps
	$(call configure,build-bench,-DCMAKE_BUILD_TYPE=Release -DOST_BUILD_BENCH=ON -DOST_BUILD_TESTS=OFF)
	cmake --build build-bench -j $(JOBS)
	@for b in build-bench/bin/bench_*; do echo "== $$b"; $$b; done

fuzz: deps
	@command -v clang++ >/dev/null || (apt-get install -y -qq clang libclang-rt-14-dev)
	CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DOST_BUILD_FUZZ=ON -DOST_BUILD_TESTS=OFF >/dev/null
	cmake --build build-fuzz -j $(JOBS) --target $$(cd fuzz && ls *.cpp | sed 's/\.cpp$$//' | sed 's/^/fuzz_/')
	@for f in build-fuzz/bin/fuzz_*; do echo "== $$f"; $$f -max_total_time=$${FUZZ_SECONDS:-60} -rss_limit_mb=2048; done

clean:
	rm -rf build build-asan build-tsan build-bench build-fuzz
