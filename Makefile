# Ostrane: `make run` builds and starts the program, `make test` builds and
# runs every test (plain, then under ASan+UBSan, then under TSan), then builds
# the fuzz targets with clang and runs each for a few seconds.
# Both install what is missing with apt first (Debian 12, as root).

SHELL := /bin/bash
JOBS ?= $(shell nproc)
BUILD ?= build
PACKAGES := g++ make cmake ninja-build pkg-config qt6-base-dev libgl-dev \
            libpng-dev libjpeg-dev zlib1g-dev libgtest-dev libgmock-dev \
            libbenchmark-dev libpugixml-dev locales xvfb xauth libxcb1-dev \
            openbox xdotool xclip
# Only the fuzz targets need these (`make fuzz`, the last step of `make test`).
FUZZ_PACKAGES := clang libclang-rt-14-dev
# Seconds each fuzz target runs: `make fuzz` searches, `make test` only checks.
FUZZ_SECONDS ?= 60
TEST_FUZZ_SECONDS := 5
MODEL_TESTS := foundation_tests data_tests driver_tests instrument_tests document_tests
MODEL_REGEX := ^(foundation|data|driver|instrument|document)\.

.PHONY: all deps deps-fuzz build run test test-plain test-asan test-tsan test-fuzz bench fuzz clean

all: build

# install-missing PACKAGES: apt-get install those that are not installed.
define install-missing
	@missing=""; for p in $(1); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q 'install ok installed' || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  echo "Installing:$$missing"; \
	  export DEBIAN_FRONTEND=noninteractive; \
	  apt-get update -qq && apt-get install -y -qq --no-install-recommends $$missing; \
	fi
endef

deps:
	$(call install-missing,$(PACKAGES))
	@if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$$'; then \
	  sed -i 's/^# *\(de_DE.UTF-8 UTF-8\)/\1/' /etc/locale.gen; \
	  grep -q '^de_DE.UTF-8 UTF-8' /etc/locale.gen || echo 'de_DE.UTF-8 UTF-8' >> /etc/locale.gen; \
	  locale-gen >/dev/null; \
	fi

# configure DIR [extra cmake args]
define configure
	cmake -S . -B $(1) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(2) >/dev/null
endef

deps-fuzz: deps
	$(call install-missing,$(FUZZ_PACKAGES))

build: deps
	$(call configure,$(BUILD))
	cmake --build $(BUILD) -j $(JOBS)

# The display is checked before anything is installed or built, and only the
# program and the driver library it loads from beside it are built (the test
# programs are left to `make test`).
run:
	@if [ -z "$$DISPLAY" ] && [ -z "$$WAYLAND_DISPLAY" ] && [ -z "$$QT_QPA_PLATFORM" ]; then \
	  echo "Ostrane is a desktop program and there is no display here (DISPLAY is not set)."; \
	  echo "Start it under a virtual display instead:  xvfb-run -a make run"; \
	  exit 1; \
	fi
	@$(MAKE) --no-print-directory deps
	$(call configure,$(BUILD))
	cmake --build $(BUILD) -j $(JOBS) --target ostrane ostpvq2
	./$(BUILD)/bin/ostrane

test: deps-fuzz
	$(MAKE) --no-print-directory test-plain
	$(MAKE) --no-print-directory test-asan
	$(MAKE) --no-print-directory test-tsan
	$(MAKE) --no-print-directory test-fuzz FUZZ_SECONDS=$(TEST_FUZZ_SECONDS)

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

fuzz: deps-fuzz
	$(MAKE) --no-print-directory test-fuzz

# Builds every fuzz/<name>.cpp as fuzz_<name> (and only what they link) and
# runs each for FUZZ_SECONDS; a finding stops with its input saved in build-fuzz/.
# An input that runs longer than FUZZ_INPUT_SECONDS is a finding too, and a
# target still running long after its time is stopped and fails the run.
FUZZ_INPUT_SECONDS := 60
FUZZ_TARGETS = $(patsubst fuzz/%.cpp,fuzz_%,$(wildcard fuzz/*.cpp))
test-fuzz:
	CC=clang CXX=clang++ $(call configure,build-fuzz,-DOST_BUILD_FUZZ=ON -DOST_BUILD_TESTS=OFF)
	cmake --build build-fuzz -j $(JOBS) --target $(FUZZ_TARGETS)
	@for f in $(FUZZ_TARGETS); do \
	  echo "== $$f ($(FUZZ_SECONDS) s)"; \
	  LSAN_OPTIONS=print_suppressions=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  timeout -k 30 $$(( $(FUZZ_SECONDS) + 3 * $(FUZZ_INPUT_SECONDS) + 120 )) \
	  build-fuzz/bin/$$f -max_total_time=$(FUZZ_SECONDS) -timeout=$(FUZZ_INPUT_SECONDS) -rss_limit_mb=2048 \
	    -artifact_prefix=build-fuzz/$$f-; \
	  status=$$?; \
	  if [ $$status -eq 124 ] || [ $$status -eq 137 ]; then echo "$$f did not end in time"; fi; \
	  [ $$status -eq 0 ] || exit 1; \
	done

clean:
	rm -rf build build-asan build-tsan build-bench build-fuzz
