# Developer entry points.
#   make install   install the package into the user library
#   make test      everything CI runs: native suite (gcc, clang and sanitized, all
#                  with -Werror; the threaded layer under ThreadSanitizer), R
#                  tests, a package linking to tolvar's C API, R CMD check
#                  --as-cran, a short smoke run of every fuzz target
#   make check     R CMD build and R CMD check --as-cran; fails on any warning or
#                  note other than the offline time check
#   make bench     read_csv against R's other readers (see bench/); also
#                  bench-parser, bench-vector, bench-numeric
#   make fuzz      fuzz targets for FUZZ_SECONDS each (see fuzz/)
#   make valgrind  the R tests under memcheck
#   make test-arm64    the native suites cross-compiled for 64-bit ARM, run
#                      under qemu (part of make test)
#   make test-arm64-r  the R tests in an emulated aarch64 Debian with its R

R       ?= R
RSCRIPT ?= Rscript
BUILD   ?= build
JOBS    ?= 2
RLIB    := $(abspath $(BUILD)/rlib)

SHELL := /bin/bash

.PHONY: fuzz-deps fuzz-build valgrind
.PHONY: all install deps r-deps test native-test native-test-sanitize native-test-tsan native-test-clang r-test bench bench-deps bench-read bench-options bench-gz bench-many fuzz fuzz-smoke clean
.PHONY: install-rlib test-linkingto check bench-dates bench-write
.PHONY: arm64-deps test-arm64 test-arm64-r

all: test

# Install what a fresh machine lacks. R, its headers and testthat come with it.
# The decompression libraries the package links, cli (progress bars), the
# tools the input tests make compressed files, archives and a loopback HTTP
# server with, checkbashisms (devscripts), which R CMD check runs on
# ./configure, and pandoc, without which R CMD check cannot check README.md
# and NEWS.md and says so in a note.
DEPS_PACKAGES := cmake libgtest-dev zlib1g-dev libbz2-dev liblzma-dev libzstd-dev r-cran-cli \
                 gzip bzip2 xz-utils zstd zip python3 devscripts pandoc
deps:
	@missing=$$(for p in $(DEPS_PACKAGES); do dpkg -s $$p >/dev/null 2>&1 || echo $$p; done); \
	  test -z "$$missing" || \
	  { apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $$missing; }

install:
	$(R) CMD INSTALL .

$(RLIB):
	mkdir -p $(RLIB)

# bit64, which the integer64 tests need (the package only suggests it).
r-deps:
	@$(RSCRIPT) -e 'q(status = !requireNamespace("bit64", quietly = TRUE))' || \
	  { apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq r-cran-bit64; }

# The native suite, warnings as errors: $(call native_suite,build dir,cmake options)
define native_suite
	cmake -S tests/native -B $(BUILD)/$(1) -DTOLVAR_WERROR=ON $(2) >/dev/null
	cmake --build $(BUILD)/$(1) -j $(JOBS)
	ctest --test-dir $(BUILD)/$(1) --output-on-failure -j $(JOBS) $(3)
endef

# Only src/r/ includes or calls R: the reader's core must be able to run
# on threads that never call R.
.PHONY: layering-test
layering-test:
	sh tests/layering/check_r_boundary.sh

native-test: deps
	$(call native_suite,native,-DCMAKE_BUILD_TYPE=RelWithDebInfo)

native-test-sanitize: deps
	$(call native_suite,native-san,-DCMAKE_BUILD_TYPE=Debug -DTOLVAR_SANITIZE=ON)

# The threaded layer's suite under ThreadSanitizer, the copy of kept numbers on
# several threads included.
native-test-tsan: deps
	$(call native_suite,native-tsan,-DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOLVAR_TSAN=ON,-R "ChunkPool|Threads|KeptNumbers|KeptText")

# The same suite built by clang, whose warnings differ from gcc's.
native-test-clang: deps fuzz-deps
	$(call native_suite,native-clang,-DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_C_COMPILER=$(CLANG_CC) -DCMAKE_CXX_COMPILER=$(FUZZ_CXX))

# --preclean: R's build does not track header dependencies, so objects left
# from an earlier build against changed headers would be linked as they are.
install-rlib: deps $(RLIB)
	$(R) CMD INSTALL --preclean --no-multiarch --library=$(RLIB) .

# TOLVAR_LARGE_TESTS: the tests that write and read a 1 GiB file run here,
# not under R CMD check.
r-test: r-deps install-rlib
	TOLVAR_LARGE_TESTS=true R_LIBS=$(RLIB) $(RSCRIPT) -e 'testthat::test_dir("tests/testthat", package = "tolvar", load_package = "installed", stop_on_failure = TRUE)'

# A package that uses the C API as other packages would (LinkingTo: tolvar,
# the registered callables), built from a copy so the tree stays clean.
LINKINGTO_DIR := $(BUILD)/linkingto
test-linkingto: install-rlib
	rm -rf $(LINKINGTO_DIR) && mkdir -p $(LINKINGTO_DIR)
	cp -R tests/linkingto/tolvarclient $(LINKINGTO_DIR)/
	R_LIBS=$(RLIB) $(R) CMD INSTALL --no-multiarch --library=$(RLIB) $(LINKINGTO_DIR)/tolvarclient
	R_LIBS=$(RLIB) $(RSCRIPT) -e 'testthat::test_dir("tests/linkingto/tolvarclient/tests/testthat", package = "tolvarclient", load_package = "installed", stop_on_failure = TRUE)'

# The package as CRAN would check it. Without a TeX installation the PDF
# manual cannot be built, so it is left out rather than reported as an error.
# The remote part of the CRAN incoming check compares the package with CRAN's
# archive, which only says that this is a new submission, and gives another
# answer offline than online; it is left out so that the check is the same on
# every machine. R CMD check fails only on errors: warnings and notes are
# failed here, all but the time check, which needs the network to ask for the
# current time.
CHECK_DIR    := $(BUILD)/check
CHECK_MANUAL := $(if $(shell command -v pdflatex),,--no-manual)
check: deps r-deps
	rm -rf $(CHECK_DIR) && mkdir -p $(CHECK_DIR)
	cd $(CHECK_DIR) && $(R) CMD build $(CURDIR)
	cd $(CHECK_DIR) && _R_CHECK_CRAN_INCOMING_REMOTE_=false \
	  $(R) CMD check --as-cran $(CHECK_MANUAL) tolvar_*.tar.gz
	@! grep -E '^\* .*(NOTE|WARNING|ERROR)$$' $(CHECK_DIR)/tolvar.Rcheck/00check.log \
	  | grep -v 'checking for future file timestamps'

test: layering-test native-test native-test-sanitize native-test-tsan native-test-clang r-test test-linkingto check fuzz-smoke test-arm64

# 64-bit ARM, verified here under emulation. The native suites that need no
# R (the parser, the cell recognisers and inference) are cross-compiled with
# Debian's aarch64 toolchain against a GoogleTest cross-built from its
# sources, and run by qemu; the decimal conversion must compile to no fused
# multiply-add there, with GCC or clang. The R tests run in a chroot of an
# arm64 Debian with its own R (tests/arm64/r_chroot.sh, needs root).
ARM64_DIR       := $(abspath $(BUILD)/arm64)
ARM64_TOOLCHAIN := $(abspath tests/arm64/toolchain.cmake)
ARM64_GTEST     := $(ARM64_DIR)/gtest
ARM64_PACKAGES  := g++-aarch64-linux-gnu qemu-user-static debootstrap

arm64-deps:
	@command -v aarch64-linux-gnu-g++ >/dev/null 2>&1 && command -v qemu-aarch64-static >/dev/null 2>&1 && \
	  command -v debootstrap >/dev/null 2>&1 || \
	  { apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $(ARM64_PACKAGES); }

$(ARM64_GTEST)/lib/cmake/GTest/GTestConfig.cmake: | deps arm64-deps
	cmake -S /usr/src/googletest -B $(ARM64_DIR)/gtest-build -DCMAKE_TOOLCHAIN_FILE=$(ARM64_TOOLCHAIN) \
	  -DCMAKE_BUILD_TYPE=Release -DBUILD_GMOCK=OFF -DCMAKE_INSTALL_PREFIX=$(ARM64_GTEST) >/dev/null
	cmake --build $(ARM64_DIR)/gtest-build -j $(JOBS)
	cmake --install $(ARM64_DIR)/gtest-build >/dev/null

test-arm64: $(ARM64_GTEST)/lib/cmake/GTest/GTestConfig.cmake
	tests/arm64/check_no_fma.sh $(ARM64_DIR)/fma
	cmake -S tests/native -B $(ARM64_DIR)/native -DCMAKE_TOOLCHAIN_FILE=$(ARM64_TOOLCHAIN) \
	  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGTest_DIR=$(ARM64_GTEST)/lib/cmake/GTest -DTOLVAR_WITH_R=OFF >/dev/null
	cmake --build $(ARM64_DIR)/native -j $(JOBS)
	ctest --test-dir $(ARM64_DIR)/native --output-on-failure -j $(JOBS)

test-arm64-r: arm64-deps
	tests/arm64/r_chroot.sh $(ARM64_DIR)/root

# The R readers tolvar is measured against. The ones R does not find are
# installed from CRAN into a library of their own under build/, which the
# benchmarks put after tolvar's; the tests never need them.
BENCH_LIB      := $(abspath $(BUILD)/bench-lib)
BENCH_PEERS    := "data.table", "readr", "vroom", "bench", "R.utils"
CRAN           ?= https://cloud.r-project.org
BENCH_LIBS     := $(RLIB):$(BENCH_LIB)
bench-deps:
	@mkdir -p $(BENCH_LIB)
	@R_LIBS=$(BENCH_LIB) $(RSCRIPT) -e 'missing <- setdiff(c($(BENCH_PEERS)), rownames(installed.packages()))' \
	  -e 'if (length(missing)) install.packages(missing, lib = "$(BENCH_LIB)", repos = "$(CRAN)", quiet = TRUE)'

bench-read: bench-deps install-rlib
	R_LIBS=$(BENCH_LIBS) $(RSCRIPT) bench/read_bench.R
	R_LIBS=$(BENCH_LIBS) $(RSCRIPT) bench/convert_dates.R

# The date-heavy set alone, against fread (1 thread) and readr, and the
# conversion of a date column against as.Date.
bench-dates: bench-deps install-rlib
	R_LIBS=$(BENCH_LIBS) BENCH_SETS=dates BENCH_READERS=tolvar_1,fread_1,readr BENCH_OUTPUT=dates_bench \
	  BENCH_REPS=5 $(RSCRIPT) bench/read_bench.R
	R_LIBS=$(BENCH_LIBS) $(RSCRIPT) bench/convert_dates.R

bench-options: bench-deps install-rlib
	R_LIBS=$(BENCH_LIBS) $(RSCRIPT) bench/options_bench.R

# The mixed set gzip-compressed: tolvar, fread and readr on the .gz, gzip -dc.
bench-gz: bench-deps install-rlib
	R_LIBS=$(BENCH_LIBS) $(RSCRIPT) bench/gz_bench.R

# Several inputs (20 files against vroom and rbindlist of fread) and chunked
# reads (against the whole read and readr's chunked reader).
bench-many: bench-deps install-rlib
	R_LIBS=$(BENCH_LIBS) $(RSCRIPT) bench/many_bench.R

bench: bench-read bench-options bench-gz bench-many

# write_csv against data.table::fwrite and readr::write_csv on the sets'
# data frames; its .gz output against the plain write plus gzip.
bench-write: bench-deps install-rlib
	R_LIBS=$(BENCH_LIBS) $(RSCRIPT) bench/write_bench.R

# libFuzzer targets, built with clang and ASan+UBSan. FUZZ_SECONDS per target.
FUZZ_SECONDS ?= 60
FUZZ_CXX     ?= clang++-14
CLANG_CC     ?= clang-14
FUZZ_DIR     := $(BUILD)/fuzz
FUZZ_FLAGS   := -std=c++17 -g -O1 -ffp-contract=off -fsanitize=fuzzer,address,undefined \
                -fno-sanitize-recover=undefined -Iinst/include -Isrc -Isrc/vex -Itests/support
FUZZ_TARGETS := parser fixed utf8 cells input
VEX_SOURCES  := $(wildcard src/vex/*.cpp)
HARNESS_HEADERS := $(wildcard tests/support/*.h)
PUBLIC_HEADERS := $(wildcard inst/include/*.h inst/include/tolvar/*.h)
R_CPPFLAGS   := $(shell $(R) CMD config --cppflags 2>/dev/null)
R_LDFLAGS    := -L$(shell $(R) RHOME)/lib -lR -Wl,-rpath,$(shell $(R) RHOME)/lib

fuzz-deps:
	@command -v $(FUZZ_CXX) >/dev/null 2>&1 && ls /usr/lib/llvm-14/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1 || \
	  { apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq clang-14 libclang-rt-14-dev; }

$(FUZZ_DIR)/fuzz_%: fuzz/fuzz_%.cpp $(HARNESS_HEADERS) $(PUBLIC_HEADERS) $(VEX_SOURCES) | fuzz-deps
	@mkdir -p $(FUZZ_DIR)
	$(FUZZ_CXX) $(FUZZ_FLAGS) -o $@ $< $(VEX_SOURCES)

# The cell target needs the converter, which falls back to R's own R_strtod.
# The input layer and the decompression libraries, as the package links them.
INPUT_SOURCES := $(wildcard src/io/*.cpp)
READER_SOURCES := $(wildcard src/*.cpp src/r/*.cpp src/read/*.cpp src/read/parallel/*.cpp src/cells/*.cpp src/numeric/*.cpp src/write/*.cpp)
INPUT_LIBS    := -lz -lbz2 -llzma $(if $(wildcard /usr/include/zstd.h),-lzstd)
INPUT_FLAGS   := $(if $(wildcard /usr/include/zstd.h),-DTOLVAR_HAVE_ZSTD)
CLI_CPPFLAGS  := -I$(shell $(RSCRIPT) -e 'cat(system.file("include", package = "cli"))' 2>/dev/null)

$(FUZZ_DIR)/fuzz_cells: fuzz/fuzz_cells.cpp $(PUBLIC_HEADERS) $(READER_SOURCES) $(wildcard src/*/*.h) $(VEX_SOURCES) $(INPUT_SOURCES) | fuzz-deps
	@mkdir -p $(FUZZ_DIR)
	$(FUZZ_CXX) $(FUZZ_FLAGS) $(R_CPPFLAGS) $(CLI_CPPFLAGS) $(INPUT_FLAGS) -o $@ $< $(READER_SOURCES) \
	  $(VEX_SOURCES) $(INPUT_SOURCES) $(INPUT_LIBS) $(R_LDFLAGS)

# The input layer, its decompressors and spool, under the reader's parser.
$(FUZZ_DIR)/fuzz_input: fuzz/fuzz_input.cpp $(INPUT_SOURCES) src/read/reader_parser.cpp $(VEX_SOURCES) | fuzz-deps
	@mkdir -p $(FUZZ_DIR)
	$(FUZZ_CXX) $(FUZZ_FLAGS) $(INPUT_FLAGS) -o $@ $< $(INPUT_SOURCES) src/read/reader_parser.cpp $(VEX_SOURCES) $(INPUT_LIBS)

fuzz-build: $(addprefix $(FUZZ_DIR)/fuzz_,$(FUZZ_TARGETS))

# Each target starts from its seeds (and, for the parser, the CSV inputs that
# broke other readers) and keeps what it finds in build/fuzz/corpus.
fuzz: fuzz-build
	@set -e; for t in $(FUZZ_TARGETS); do \
	  mkdir -p $(FUZZ_DIR)/corpus/$$t $(FUZZ_DIR)/artifacts; \
	  seeds=fuzz/seeds/$$t; extra=""; \
	  if [ $$t = parser ] || [ $$t = fixed ]; then extra="tests/corpora"; fi; \
	  echo "== fuzz_$$t for $(FUZZ_SECONDS)s"; \
	  ASAN_OPTIONS=detect_leaks=$$( [ $$t = cells ] && echo 0 || echo 1 ) R_HOME=$$($(R) RHOME) \
	    $(FUZZ_DIR)/fuzz_$$t -max_total_time=$(FUZZ_SECONDS) -timeout=10 -rss_limit_mb=4096 -max_len=4096 \
	    -artifact_prefix=$(FUZZ_DIR)/artifacts/$$t- -print_final_stats=1 \
	    $(FUZZ_DIR)/corpus/$$t $$seeds $$extra 2>&1 | grep -E '^(stat::|==|INFO: (Running|Done)|#[0-9]+ *DONE|SUMMARY|ERROR)' ; \
	  test $${PIPESTATUS[0]} -eq 0; \
	done

fuzz-smoke:
	$(MAKE) fuzz FUZZ_SECONDS=$(or $(SMOKE_SECONDS),15)

# The R test suite under valgrind's memcheck (slow: about ten minutes). Fails
# on any invalid access or definite leak.
valgrind: r-deps install-rlib
	R_LIBS=$(RLIB) $(R) -d "valgrind --leak-check=full --errors-for-leak-kinds=definite --error-exitcode=1" \
	  --vanilla --slave -e 'testthat::test_dir("tests/testthat", package = "tolvar", load_package = "installed", reporter = "summary", stop_on_failure = TRUE)'

clean:
	rm -rf $(BUILD) src/*.so src/*/*.o src/*/*/*.o

# Parser throughput (pull every row and cell) against memchr, built as R builds.
bench-parser:
	mkdir -p $(BUILD)
	$(CXX) -std=c++17 -O2 -ffp-contract=off -Iinst/include -Isrc -Isrc/vex bench/parser_bench.cpp src/read/reader_parser.cpp src/vex/*.cpp -o $(BUILD)/parser_bench
	$(BUILD)/parser_bench

# The scanning engines on the same bytes: mode 3, rows only, compatible, memchr.
.PHONY: bench-vector
bench-vector:
	mkdir -p $(BUILD)
	$(CXX) -std=c++17 -O2 -ffp-contract=off -Iinst/include -Isrc bench/vector_bench.cpp src/vex/*.cpp -o $(BUILD)/vector_bench
	$(BUILD)/vector_bench

# Nanoseconds per cell for decimal conversion in each mode, R's R_strtod and
# first-pass inference.
.PHONY: bench-numeric
NUMERIC_SOURCES := src/cells/classify.cpp src/cells/plain_decimal_ssse3.cpp src/cells/infer.cpp src/numeric/decimal.cpp src/numeric/numeric_init.cpp \
                   src/r/conversion.cpp
bench-numeric:
	@mkdir -p $(BUILD)
	$(CXX) -std=c++17 -O2 -ffp-contract=off $(R_CPPFLAGS) -Iinst/include -Isrc -o $(BUILD)/numeric_bench \
	  bench/numeric_bench.cpp $(NUMERIC_SOURCES) $(R_LDFLAGS)
	R_HOME=$$($(R) RHOME) $(BUILD)/numeric_bench
