# Cell classification, type inference and decimal conversion, and the
# memory advice of the reader's columns.

# Classification, inference, dates and 64-bit integers: C++ standard
# library only.
add_library(tolvar_cells STATIC ${TOLVAR_SRC}/cells/classify.cpp ${TOLVAR_SRC}/cells/plain_decimal_ssse3.cpp ${TOLVAR_SRC}/cells/infer.cpp
  ${TOLVAR_SRC}/cells/datetime.cpp ${TOLVAR_SRC}/cells/date_format.cpp ${TOLVAR_SRC}/cells/integer64.cpp ${TOLVAR_SRC}/cells/whole_numbers.cpp
  ${TOLVAR_SRC}/read/memory_advice.cpp)
target_include_directories(tolvar_cells PUBLIC ${TOLVAR_INCLUDE} ${TOLVAR_SRC})

add_executable(tolvar_cells_tests
  ${CMAKE_CURRENT_SOURCE_DIR}/tolvar_classify_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tolvar_infer_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tolvar_datetime_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tolvar_locale_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tolvar_integer64_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tolvar_digit_runs_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tolvar_plain_decimal_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tolvar_memory_advice_test.cpp)
target_link_libraries(tolvar_cells_tests PRIVATE tolvar_cells GTest::gtest GTest::gtest_main)
gtest_discover_tests(tolvar_cells_tests DISCOVERY_TIMEOUT 60)

# The recognisers' plain word-at-a-time kernels, which processors without
# SSE2 or NEON use, checked by the same tests.
add_executable(tolvar_portable_kernels_tests ${CMAKE_CURRENT_SOURCE_DIR}/tolvar_digit_runs_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tolvar_plain_decimal_test.cpp)
target_include_directories(tolvar_portable_kernels_tests PRIVATE ${TOLVAR_INCLUDE} ${TOLVAR_SRC})
target_compile_definitions(tolvar_portable_kernels_tests PRIVATE TOLVAR_PORTABLE_KERNELS)
target_link_libraries(tolvar_portable_kernels_tests PRIVATE GTest::gtest GTest::gtest_main)
gtest_discover_tests(tolvar_portable_kernels_tests TEST_PREFIX portable. DISCOVERY_TIMEOUT 60)

# The umbrella header must also compile as plain C.
add_library(tolvar_header_c OBJECT ${CMAKE_CURRENT_SOURCE_DIR}/tolvar_header_check.c)
target_include_directories(tolvar_header_c PRIVATE ${TOLVAR_INCLUDE})

if(NOT TOLVAR_WITH_R)
  return()
endif()

# Decimal conversion and its modes, against a real R: R's headers, libR,
# and an embedded R started by the tests' own main.
execute_process(COMMAND R RHOME OUTPUT_VARIABLE TOLVAR_R_HOME OUTPUT_STRIP_TRAILING_WHITESPACE)
execute_process(COMMAND R CMD config --cppflags OUTPUT_VARIABLE TOLVAR_R_CPPFLAGS OUTPUT_STRIP_TRAILING_WHITESPACE)
execute_process(COMMAND R CMD config --ldflags OUTPUT_VARIABLE TOLVAR_R_LDFLAGS OUTPUT_STRIP_TRAILING_WHITESPACE)
separate_arguments(TOLVAR_R_CPPFLAGS UNIX_COMMAND "${TOLVAR_R_CPPFLAGS}")
separate_arguments(TOLVAR_R_LDFLAGS UNIX_COMMAND "${TOLVAR_R_LDFLAGS}")
# R reports the OpenMP flag it was linked with. The tests use no OpenMP, and
# libR brings its own runtime, so the flag is dropped: under clang it would
# ask for an OpenMP library that gcc's R does not need.
list(REMOVE_ITEM TOLVAR_R_LDFLAGS -fopenmp)

add_library(tolvar_numeric STATIC
  ${TOLVAR_SRC}/numeric/decimal.cpp ${TOLVAR_SRC}/numeric/numeric_init.cpp ${TOLVAR_SRC}/r/strtod_mode.cpp
  ${TOLVAR_SRC}/r/conversion.cpp)
target_compile_options(tolvar_numeric PUBLIC ${TOLVAR_R_CPPFLAGS})
target_link_libraries(tolvar_numeric PUBLIC tolvar_cells ${TOLVAR_R_LDFLAGS})

# The header through which other packages reach the C API must compile as C
# against R's headers.
add_library(tolvar_callables_header_c OBJECT
  ${CMAKE_CURRENT_SOURCE_DIR}/tolvar_callables_header_check.c)
target_include_directories(tolvar_callables_header_c PRIVATE ${TOLVAR_INCLUDE})
target_compile_options(tolvar_callables_header_c PRIVATE ${TOLVAR_R_CPPFLAGS})

add_executable(tolvar_numeric_tests
  ${CMAKE_CURRENT_SOURCE_DIR}/tolvar_embedded_r.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tolvar_decimal_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tolvar_numeric_init_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tolvar_strtod_mode_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tolvar_string_table_test.cpp)
target_compile_definitions(tolvar_numeric_tests PRIVATE TOLVAR_R_HOME="${TOLVAR_R_HOME}")
target_link_libraries(tolvar_numeric_tests PRIVATE tolvar_numeric GTest::gtest)
# R's own memory stays reachable from its globals, so leak detection stays
# on under AddressSanitizer: it guards the converter's heap buffer.
gtest_discover_tests(tolvar_numeric_tests DISCOVERY_TIMEOUT 60
  PROPERTIES ENVIRONMENT "R_HOME=${TOLVAR_R_HOME}")
