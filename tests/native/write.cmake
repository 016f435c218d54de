# The writer's R-free core: text forms, rows, compressors and the output
# sink, read back through the cell recognisers and the input layer.
if(NOT TARGET tolvar_input)
  return()
endif()
file(GLOB WRITE_SOURCES CONFIGURE_DEPENDS ${TOLVAR_SRC}/write/*.cpp)
add_library(tolvar_write STATIC ${WRITE_SOURCES})
target_link_libraries(tolvar_write PUBLIC tolvar_cells tolvar_input Threads::Threads)
add_executable(write_tests ${CMAKE_CURRENT_SOURCE_DIR}/write_test.cpp)
target_link_libraries(write_tests PRIVATE tolvar_write GTest::gtest GTest::gtest_main)
gtest_discover_tests(write_tests DISCOVERY_TIMEOUT 60)
