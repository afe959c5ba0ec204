# The two commands of the README: `make demo` and `make check`.
SHELL := /bin/bash
JOBS ?= $(shell nproc)
RELEASE := build/release
ASAN := build/asan
# What the demo runs: the two programs (which bring the module and the 68k library) and the tool
# that makes the demo's files.
DEMO_TARGETS := stillview flipbook makedemo
SAN_ENV := ASAN_OPTIONS=detect_stack_use_after_return=0:detect_leaks=1:abort_on_error=0 \
           UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

.PHONY: setup setup-tests setup-format configure configure-demo build demo check check-release \
        check-asan check-fresh fuzz fuzz-cpu replay-corpus bench format format-check clean

# What building and running the programs needs; the tests' tools come with setup-tests.
setup:
	@scripts/setup
setup-tests:
	@scripts/setup --tests
setup-format:
	@scripts/setup --format

configure: setup-tests
	cmake -S . -B $(RELEASE) -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELLUM_WERROR=ON -DBUILD_TESTING=ON >/dev/null

# The demo needs neither GoogleTest nor Google Benchmark: a new build folder is made without the
# tests; one that has them keeps them.
configure-demo: setup
	cmake -S . -B $(RELEASE) -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELLUM_WERROR=ON \
	  $(if $(wildcard $(RELEASE)/CMakeCache.txt),,-DBUILD_TESTING=OFF) >/dev/null

build: configure
	cmake --build $(RELEASE) -j $(JOBS)

demo: configure-demo
	cmake --build $(RELEASE) -j $(JOBS) --target $(DEMO_TARGETS)
	scripts/show-demo $(RELEASE)

check: check-release check-asan

check-release: build
	ctest --test-dir $(RELEASE) --output-on-failure -j $(JOBS)

check-asan: setup-tests
	cmake -S . -B $(ASAN) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVELLUM_SANITIZE=ON -DVELLUM_WERROR=ON >/dev/null
	cmake --build $(ASAN) -j $(JOBS)
	$(SAN_ENV) ctest --test-dir $(ASAN) --output-on-failure -j $(JOBS)

fuzz: configure
	scripts/fuzz $(RELEASE) 600

fuzz-cpu: configure
	scripts/fuzz-cpu $(RELEASE) 600

replay-corpus: configure
	scripts/replay-corpus $(RELEASE)

bench: build
	scripts/bench $(RELEASE)

# The sources in the style of .clang-format: rewritten, or only checked.
format: setup-format
	scripts/format

format-check: setup-format
	scripts/format --check

# The README's two commands on a bare Debian 12 root made with debootstrap (as root; slow).
check-fresh:
	JOBS=$(JOBS) scripts/check-fresh

clean:
	rm -rf build

# 64-bit ARM: a cross build with Debian's aarch64 compiler and arm64 libraries, its tests run
# under qemu-aarch64 (scripts/setup aarch64 installs both).
AARCH64 := build/aarch64
.PHONY: setup-aarch64 build-aarch64 check-aarch64

setup-aarch64:
	@scripts/setup aarch64

build-aarch64: setup-aarch64
	cmake -S . -B $(AARCH64) -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELLUM_WERROR=ON \
	  -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake >/dev/null
	cmake --build $(AARCH64) -j $(JOBS)

# Every test, but the interpreter against Unicorn on random sequences: under qemu-aarch64, Unicorn
# ends 2 of its 3000 sequences otherwise than on x86-64 (the X flag, D0 after a SUBX), while the
# interpreter leaves the same as on x86-64; it runs in the native build.
AARCH64_EXCLUDE ?= ^Differential\.RandomSequencesAgreeOnBothBackends$$
check-aarch64: build-aarch64
	ctest --test-dir $(AARCH64) --output-on-failure -j $(JOBS) -E '$(AARCH64_EXCLUDE)' $(AARCH64_TESTS)

# An installed copy: the programs in $(PREFIX)/bin, the 68k library and its interface module in
# $(PREFIX)/lib/vellum. A Debian package of the same under /usr (build/deb/vellum_*.deb), and that
# package installed and run, then removed, where apt needs no download for it (scripts/check-deb).
PREFIX ?= /usr/local
DEB := build/deb
.PHONY: install deb check-deb

# Installing needs what the demo needs, no test tools; the package needs dpkg-shlibdeps, which
# comes with them.
install: configure-demo
	cmake --build $(RELEASE) -j $(JOBS) --target stillview flipbook
	cmake --install $(RELEASE) --prefix $(PREFIX)

deb: configure
	cmake --build $(RELEASE) -j $(JOBS) --target stillview flipbook
	cpack --config $(RELEASE)/CPackConfig.cmake -G DEB -B $(abspath $(DEB))

check-deb: deb
	cmake --build $(RELEASE) -j $(JOBS) --target makedemo
	scripts/check-deb $(DEB) $(RELEASE)
