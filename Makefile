# One-line entry points: `make run` starts Pelmaint, `make test` builds and
# runs every test, `make demo` exports a sample database in the three layouts.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
PREFIX ?= /usr/local

.PHONY: all build run test demo sanitize fuzz fuzz-smoke install uninstall clean

all: build

build:
	cmake -S . -B $(BUILD) -DCMAKE_INSTALL_PREFIX=$(PREFIX) >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

run: build
	$(BUILD)/bin/Pelmaint

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

demo: build
	bash tools/demo.sh $(BUILD)/bin

sanitize:
	cmake -S . -B $(BUILD)-asan -DPELMO_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug >/dev/null
	cmake --build $(BUILD)-asan -j $(JOBS)
	ctest --test-dir $(BUILD)-asan --output-on-failure -j $(JOBS)

# libFuzzer targets, built with clang into build-fuzz/bin.
FUZZ_SECONDS ?= 20
fuzz:
	CXX=clang++ cmake -S . -B $(BUILD)-fuzz -DPELMO_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	cmake --build $(BUILD)-fuzz -j $(JOBS) --target fuzz_table fuzz_memo fuzz_convert fuzz_console

# A bounded run of every fuzz target over a copy of its seed corpus.
fuzz-smoke: fuzz
	bash tests/fuzz/smoke.sh $(BUILD)-fuzz/bin $(FUZZ_SECONDS)

install: build
	DESTDIR=$(DESTDIR) cmake --install $(BUILD) --prefix $(PREFIX)

# Removes exactly the files the last `make install` wrote.
uninstall:
	@if [ -f $(BUILD)/install_manifest.txt ]; then xargs rm -fv < $(BUILD)/install_manifest.txt; \
	else echo "nothing to uninstall: $(BUILD)/install_manifest.txt not found"; fi

clean:
	rm -rf $(BUILD) $(BUILD)-asan $(BUILD)-fuzz
