# Developer entry points.
#   make install   install the package into the user library
#   make test      everything CI runs: native suite (plain and sanitized), R tests
#   make bench     benchmarks (see bench/)
#   make fuzz      fuzz targets for FUZZ_SECONDS each (see fuzz/)

R       ?= R
RSCRIPT ?= Rscript
BUILD   ?= build
JOBS    ?= 2
RLIB    := $(abspath $(BUILD)/rlib)

.PHONY: all install deps test native-test native-test-sanitize r-test bench bench-deps bench-read fuzz fuzz-smoke clean

all: test

# Install what a fresh machine lacks. R, its headers and testthat come with it.
deps:
	@command -v cmake >/dev/null 2>&1 && test -d /usr/include/gtest || \
	  { apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq cmake libgtest-dev; }

install:
	$(R) CMD INSTALL .

$(RLIB):
	mkdir -p $(RLIB)

native-test: deps
	cmake -S tests/native -B $(BUILD)/native -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	cmake --build $(BUILD)/native -j $(JOBS)
	ctest --test-dir $(BUILD)/native --output-on-failure -j $(JOBS)

native-test-sanitize: deps
	cmake -S tests/native -B $(BUILD)/native-san -DCMAKE_BUILD_TYPE=Debug -DTOLVAR_SANITIZE=ON >/dev/null
	cmake --build $(BUILD)/native-san -j $(JOBS)
	ctest --test-dir $(BUILD)/native-san --output-on-failure -j $(JOBS)

r-test: $(RLIB)
	$(R) CMD INSTALL --no-multiarch --library=$(RLIB) .
	R_LIBS=$(RLIB) $(RSCRIPT) -e 'testthat::test_dir("tests/testthat", package = "tolvar", load_package = "installed", stop_on_failure = TRUE)'

test: native-test native-test-sanitize r-test

# The R readers tolvar is measured against, from the distribution.
BENCH_PACKAGES := r-cran-data.table r-cran-readr r-cran-vroom r-cran-bench
bench-deps:
	@$(RSCRIPT) -e 'q(status = !all(c("data.table", "readr", "vroom", "bench") %in% rownames(installed.packages())))' || \
	  { apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $(BENCH_PACKAGES); }

bench-read: bench-deps $(RLIB)
	$(R) CMD INSTALL --no-multiarch --library=$(RLIB) .
	R_LIBS=$(RLIB) $(RSCRIPT) bench/read_bench.R

bench: bench-read

clean:
	rm -rf $(BUILD) src/*.o src/*.so src/vex/*.o
