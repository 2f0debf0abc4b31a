# `make run`: build and start Corvanta against the stand-in service (`make run SIGNED_IN=1`: already
# signed in to the stand-in's demo account, for development).
# `make test`: build and pass every test under a private display and session bus.
# `make install`: build and install under PREFIX (default /usr/local; DESTDIR honoured);
# `make uninstall` removes what the last `make install` from this build folder wrote.
# `make check-asan`: both test programs under AddressSanitizer, UndefinedBehaviorSanitizer and LeakSanitizer.
# `make fuzz`: builds the libFuzzer targets with clang and runs each for FUZZ_SECONDS.
# `make gallery`: pictures of every screen the gallery draws, in English and Persian, light and dark,
# saved to GALLERY_DIR.
# Neither runs in CI.

BUILD ?= build
JOBS ?= $(shell nproc)
DEV_PORT ?= 8765
CMAKE_FLAGS ?=
PREFIX ?= /usr/local
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 600
FUZZ_JOBS ?= 3
GALLERY_DIR ?= $(BUILD)/gallery

.PHONY: all deps configure build run test bench install uninstall clean check-asan fuzz gallery

all: build

deps:
	@bash scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

run: deps
	@cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS) \
	  -DCORVANTA_SERVICE_BASE_URL=http://127.0.0.1:$(DEV_PORT)/api/v1 >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)
	@bash scripts/run-dev $(BUILD) $(DEV_PORT) $(if $(SIGNED_IN),--signed-in)

test: build
	@cd $(BUILD) && NO_AT_BRIDGE=1 xvfb-run -a -s "-screen 0 1280x800x24" \
	  dbus-run-session -- ctest --output-on-failure -j $(JOBS)

# Both test programs under AddressSanitizer, UndefinedBehaviorSanitizer and LeakSanitizer: the unit
# tests on a private session bus, the widget tests under Xvfb as `make test` runs them. Any sanitizer
# report fails its test. The toolkit's own one-time allocations are suppressed by name
# (tests/sanitizers/lsan.supp); what a widget or screen leaks still shows. GLib's slice allocator
# would hold every object it ever gave out in its own slabs, hiding a lost one, so it is told to use
# malloc, and freed memory is cleared so that stale pointers in it keep nothing alive. The system's
# libraries keep no frame pointers, so allocations are traced the slow way, which names a leak's
# callers for the suppressions; Mesa draws without its compiler then, whose many allocations would
# each be traced. The suppressions match frames by name, so the symbolizer of the compiler (installed
# with --sanitizers) is named, whatever PATH holds when a test process exits.
SANITIZER_ENV = G_SLICE=always-malloc G_DEBUG=gc-friendly GALLIUM_DRIVER=softpipe \
  ASAN_SYMBOLIZER_PATH=/usr/lib/llvm-19/bin/llvm-symbolizer \
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:fast_unwind_on_malloc=0 \
  LSAN_OPTIONS=suppressions=$(CURDIR)/tests/sanitizers/lsan.supp:print_suppressions=0 \
  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
check-asan:
	@bash scripts/install-deps --sanitizers
	@cmake -S . -B $(ASAN_BUILD) -G Ninja -DCORVANTA_ASAN=ON -DCORVANTA_BUILD_BENCH=OFF $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(ASAN_BUILD) -j $(JOBS) --target corvanta_tests corvanta_widget_tests
	@cd $(ASAN_BUILD) && $(SANITIZER_ENV) dbus-run-session -- \
	  ctest --output-on-failure -j $(JOBS) -R '^corvanta_tests_[0-9]+$$'
	@cd $(ASAN_BUILD) && $(SANITIZER_ENV) NO_AT_BRIDGE=1 xvfb-run -a -s "-screen 0 1280x800x24" dbus-run-session -- \
	  ctest --output-on-failure -j $(JOBS) -R '^corvanta_widget_tests_[0-9]+$$'

fuzz:
	@bash scripts/install-deps --sanitizers
	@CC=clang-19 CXX=clang++-19 cmake -S fuzz -B $(FUZZ_BUILD) -G Ninja >/dev/null
	@cmake --build $(FUZZ_BUILD) -j $(JOBS)
	@bash scripts/run-fuzz $(FUZZ_BUILD) $(FUZZ_SECONDS) $(FUZZ_JOBS)

gallery: configure
	@cmake --build $(BUILD) -j $(JOBS) --target corvanta_gallery
	@mkdir -p "$(GALLERY_DIR)"
	@NO_AT_BRIDGE=1 CORVANTA_GALLERY_DIR="$(abspath $(GALLERY_DIR))" xvfb-run -a -s "-screen 0 1600x1000x24" \
	  dbus-run-session -- $(BUILD)/bin/corvanta_gallery --gtest_brief=1
	@echo "$$(ls "$(GALLERY_DIR)"/*.png | wc -l) pictures in $(GALLERY_DIR)"

bench: build
	@$(BUILD)/bin/corvanta_bench

install: build
	@DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

uninstall:
	@DESTDIR="$(DESTDIR)" cmake -DMANIFEST=$(BUILD)/install_manifest.txt -P cmake/uninstall.cmake

clean:
	@rm -rf $(BUILD)
