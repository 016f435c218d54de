# The input layer: its sources and stages on their own, without R, linked
# against the distribution's decompression libraries. Where they are not
# there for the target (a cross build), these tests are left out.
find_library(TOLVAR_Z_LIBRARY z)
find_library(TOLVAR_BZ2_LIBRARY bz2)
find_library(TOLVAR_LZMA_LIBRARY lzma)
find_path(TOLVAR_DECOMPRESSION_INCLUDE NAMES zlib.h bzlib.h lzma.h)
if(NOT TOLVAR_Z_LIBRARY OR NOT TOLVAR_BZ2_LIBRARY OR NOT TOLVAR_LZMA_LIBRARY OR
   NOT TOLVAR_DECOMPRESSION_INCLUDE)
  message(STATUS "zlib, libbz2 or liblzma not found: input layer tests left out")
  return()
endif()
file(GLOB INPUT_SOURCES CONFIGURE_DEPENDS ${TOLVAR_SRC}/io/*.cpp)
add_library(tolvar_input STATIC ${INPUT_SOURCES})
target_include_directories(tolvar_input PUBLIC ${TOLVAR_SRC})
find_library(TOLVAR_ZSTD_LIBRARY zstd)
find_path(TOLVAR_ZSTD_INCLUDE zstd.h)
set(TOLVAR_INPUT_LIBS ${TOLVAR_Z_LIBRARY} ${TOLVAR_BZ2_LIBRARY} ${TOLVAR_LZMA_LIBRARY})
if(TOLVAR_ZSTD_LIBRARY AND TOLVAR_ZSTD_INCLUDE)
  target_compile_definitions(tolvar_input PUBLIC TOLVAR_HAVE_ZSTD)
  list(APPEND TOLVAR_INPUT_LIBS ${TOLVAR_ZSTD_LIBRARY})
endif()
target_link_libraries(tolvar_input PUBLIC ${TOLVAR_INPUT_LIBS})

find_package(Threads REQUIRED)
add_executable(input_tests ${CMAKE_CURRENT_SOURCE_DIR}/input_source_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/line_ends_test.cpp)
target_link_libraries(input_tests PRIVATE tolvar_input Threads::Threads GTest::gtest GTest::gtest_main)
gtest_discover_tests(input_tests DISCOVERY_TIMEOUT 60)

# The same layer built as where libzstd is missing.
add_library(tolvar_input_without_zstd STATIC ${INPUT_SOURCES})
target_include_directories(tolvar_input_without_zstd PUBLIC ${TOLVAR_SRC})
target_link_libraries(tolvar_input_without_zstd PUBLIC ${TOLVAR_Z_LIBRARY} ${TOLVAR_BZ2_LIBRARY} ${TOLVAR_LZMA_LIBRARY})
add_executable(input_without_zstd_tests ${CMAKE_CURRENT_SOURCE_DIR}/input_without_zstd_test.cpp)
target_link_libraries(input_without_zstd_tests PRIVATE tolvar_input_without_zstd GTest::gtest
                      GTest::gtest_main)
gtest_discover_tests(input_without_zstd_tests DISCOVERY_TIMEOUT 60)
