# `make run`: build and start Corvanta against the stand-in service (`make run SIGNED_IN=1`: already
# signed in to the stand-in's demo account, for development).
# `make test`: build and pass every test under a private display and session bus.
# `make install`: build and install under PREFIX (default /usr/local; DESTDIR honoured);
# `make uninstall` removes what the last `make install` from this build folder wrote.

BUILD ?= build
JOBS ?= $(shell nproc)
DEV_PORT ?= 8765
CMAKE_FLAGS ?=
PREFIX ?= /usr/local

.PHONY: all deps configure build run test bench install uninstall clean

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

bench: build
	@$(BUILD)/bin/corvanta_bench

install: build
	@DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

uninstall:
	@DESTDIR="$(DESTDIR)" cmake -DMANIFEST=$(BUILD)/install_manifest.txt -P cmake/uninstall.cmake

clean:
	@rm -rf $(BUILD)
