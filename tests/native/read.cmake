# The reader's middle without R: plan, passes, row intake, delimiter
# detection and the input stages, over the input layer, the parser, the
# cell recognisers and the conversion.
if(NOT TARGET tolvar_input)
  return()
endif()
file(GLOB READ_SOURCES CONFIGURE_DEPENDS ${TOLVAR_SRC}/read/*.cpp)
# The memory advice is tested with the cells.
list(FILTER READ_SOURCES EXCLUDE REGEX "memory_advice\\.cpp$")
add_library(tolvar_read STATIC ${READ_SOURCES} ${TOLVAR_SRC}/read/parallel/parallel_fill.cpp
  ${TOLVAR_SRC}/read/parallel/parallel_scan.cpp ${TOLVAR_SRC}/read/parallel/input_bytes.cpp
  ${TOLVAR_SRC}/read/parallel/parallel_read.cpp ${TOLVAR_SRC}/read/parallel/chunk_worker.cpp
  ${TOLVAR_SRC}/read/parallel/parallel_copy.cpp
  ${TOLVAR_SRC}/cells/column_types.cpp ${TOLVAR_SRC}/numeric/decimal.cpp
  ${TOLVAR_SRC}/numeric/numeric_init.cpp)
target_include_directories(tolvar_read PUBLIC ${TOLVAR_INCLUDE} ${TOLVAR_SRC})
target_link_libraries(tolvar_read PUBLIC tolvar_input tolvar_cells tolvar_parallel vex)

add_executable(reader_tests ${CMAKE_CURRENT_SOURCE_DIR}/reader_test.cpp)
target_link_libraries(reader_tests PRIVATE tolvar_read GTest::gtest GTest::gtest_main)
gtest_discover_tests(reader_tests DISCOVERY_TIMEOUT 60)
