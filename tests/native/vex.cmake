# The parser library, built on its own: C++ standard library and the byte-vector
# instructions of the processor (SSE2, NEON) or plain words.
file(GLOB VEX_SOURCES CONFIGURE_DEPENDS ${TOLVAR_SRC}/vex/*.cpp)
add_library(vex STATIC ${VEX_SOURCES})
target_include_directories(vex PUBLIC ${TOLVAR_INCLUDE} ${TOLVAR_SRC})

file(GLOB VEX_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/vex_*_test.cpp)
if(VEX_TESTS)
  add_executable(vex_tests ${VEX_TESTS})
  target_link_libraries(vex_tests PRIVATE vex GTest::gtest GTest::gtest_main)
  # The corpus test reads with the reader's limits, from reader_parser.h.
  target_include_directories(vex_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/../support ${TOLVAR_SRC})
  gtest_discover_tests(vex_tests DISCOVERY_TIMEOUT 60)

  # The same library and tests over the plain word-at-a-time kernels, which
  # processors without SSE2 or NEON use: the same inputs give the same rows.
  add_library(vex_portable STATIC ${VEX_SOURCES})
  target_include_directories(vex_portable PUBLIC ${TOLVAR_INCLUDE} ${TOLVAR_SRC})
  target_compile_definitions(vex_portable PUBLIC TOLVAR_PORTABLE_KERNELS)
  add_executable(vex_portable_kernels_tests ${VEX_TESTS})
  target_include_directories(vex_portable_kernels_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/../support
                             ${TOLVAR_SRC})
  target_link_libraries(vex_portable_kernels_tests PRIVATE vex_portable GTest::gtest GTest::gtest_main)
  gtest_discover_tests(vex_portable_kernels_tests TEST_PREFIX portable. DISCOVERY_TIMEOUT 60)
endif()

# The header must also compile as plain C.
add_library(vex_header_c OBJECT ${CMAKE_CURRENT_SOURCE_DIR}/vex_header_check.c)
target_include_directories(vex_header_c PRIVATE ${TOLVAR_INCLUDE})

# The parser as the reader sets it up, without R.
add_executable(reader_parser_tests ${CMAKE_CURRENT_SOURCE_DIR}/reader_parser_test.cpp
  ${TOLVAR_SRC}/read/reader_parser.cpp)
target_include_directories(reader_parser_tests PRIVATE ${TOLVAR_SRC})
target_link_libraries(reader_parser_tests PRIVATE vex GTest::gtest GTest::gtest_main)
gtest_discover_tests(reader_parser_tests DISCOVERY_TIMEOUT 60)
