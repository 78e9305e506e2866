# One-line entry points: `make run` builds Pelmaint and starts it, `make build`
# builds the programs, `make test` builds everything (the tests and the
# benchmarks too) and runs every test but the one that builds the whole tree
# again for each of these entry points (`make test-targets` runs that one),
# `make demo` makes a sample database in build/demo and exports it with
# PELMOTXT and pelmo.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
PREFIX ?= /usr/local

.PHONY: all configure build run test test-targets demo sanitize-configure sanitize fuzz fuzz-smoke install install-files uninstall clean

all: build

# Extra arguments for CMake's configure step, e.g.
# CMAKE_ARGS=-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON to build as without GoogleTest.
CMAKE_ARGS ?=

# Stop with the one line CMake left when it found no GoogleTest in build dir
# $(1).  Why make's error function: it ends make with that line alone.
tests_available = $(if $(wildcard $(1)/tests-not-built.txt),$(error $(shell cat $(1)/tests-not-built.txt)))

# Show on standard error the one line CMake left in build dir $(1) when it
# found no SQLite library, so pelmo is not built.
pelmo_note = @if [ -f $(1)/pelmo-not-built.txt ]; then cat $(1)/pelmo-not-built.txt >&2; fi

# CMake's progress lines are left out; its warnings and errors show.
configure:
	@cmake -S . -B $(BUILD) -DCMAKE_INSTALL_PREFIX=$(PREFIX) $(CMAKE_ARGS) >/dev/null

build: configure
	cmake --build $(BUILD) -j $(JOBS) --target programs
	$(call pelmo_note,$(BUILD))

run: configure
	cmake --build $(BUILD) -j $(JOBS) --target Pelmaint
	$(call pelmo_note,$(BUILD))
	$(BUILD)/bin/Pelmaint

# The tests labelled whole_tree build the tree again in folders of their own,
# which takes longer than all the others together: `make test` leaves them
# out, `make test-targets` runs them (.ci/run does both).
test: configure
	$(call tests_available,$(BUILD))
	cmake --build $(BUILD) -j $(JOBS)
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) -LE whole_tree

test-targets: configure
	$(call tests_available,$(BUILD))
	ctest --test-dir $(BUILD) --output-on-failure -L whole_tree

demo: build
	bash tools/demo.sh $(BUILD)/bin $(BUILD)/demo

sanitize-configure:
	@cmake -S . -B $(BUILD)-asan -DPELMO_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug $(CMAKE_ARGS) >/dev/null

sanitize: sanitize-configure
	$(call tests_available,$(BUILD)-asan)
	cmake --build $(BUILD)-asan -j $(JOBS)
	ctest --test-dir $(BUILD)-asan --output-on-failure -j $(JOBS) -LE whole_tree

# libFuzzer targets, built with clang into build-fuzz/bin.
FUZZ_SECONDS ?= 20
fuzz:
	CXX=clang++ cmake -S . -B $(BUILD)-fuzz -DPELMO_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	cmake --build $(BUILD)-fuzz -j $(JOBS) --target fuzz_all

# A bounded run of every fuzz target over a copy of its seed corpus.
fuzz-smoke: fuzz
	bash tests/fuzz/smoke.sh $(BUILD)-fuzz/bin $(FUZZ_SECONDS)

# Each install records the files it wrote under the DESTDIR and PREFIX it was
# given (one record per pair, in $(BUILD)/installed/), so that an uninstall
# with the same DESTDIR and PREFIX removes exactly those files and nothing of
# another install.
INSTALL_ROOT = $(if $(DESTDIR),$(abspath $(DESTDIR)))
INSTALL_KEY = $(shell printf '%s\n%s' '$(subst ','\'',$(INSTALL_ROOT))' '$(subst ','\'',$(abspath $(PREFIX)))' | sha256sum | cut -c1-16)
INSTALL_RECORD = $(BUILD)/installed/$(INSTALL_KEY).txt

install: build
	@$(MAKE) --no-print-directory install-files

# Install what is built, without building first.
install-files:
	DESTDIR='$(INSTALL_ROOT)' cmake --install $(BUILD) --prefix '$(PREFIX)'
	@mkdir -p $(BUILD)/installed
	@while IFS= read -r f || [ -n "$$f" ]; do printf '%s%s\n' '$(INSTALL_ROOT)' "$$f"; done \
	  < $(BUILD)/install_manifest.txt > $(INSTALL_RECORD).new
	@if [ -f $(INSTALL_RECORD) ]; then sort -u $(INSTALL_RECORD) $(INSTALL_RECORD).new > $(INSTALL_RECORD).all; \
	  mv $(INSTALL_RECORD).all $(INSTALL_RECORD); rm -f $(INSTALL_RECORD).new; \
	else mv $(INSTALL_RECORD).new $(INSTALL_RECORD); fi

# Removes exactly the files that `make install` wrote with the same DESTDIR
# and PREFIX.
uninstall:
	@if [ -f $(INSTALL_RECORD) ]; then \
	  while IFS= read -r f; do rm -fv -- "$$f"; done < $(INSTALL_RECORD); rm -f $(INSTALL_RECORD); \
	else echo "nothing to uninstall: no install with DESTDIR='$(DESTDIR)' PREFIX='$(PREFIX)' recorded in $(BUILD)/installed"; fi

clean:
	rm -rf $(BUILD) $(BUILD)-asan $(BUILD)-fuzz
