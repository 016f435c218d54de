# Allocation-failure tests: the parser's own calls to malloc, calloc and
# realloc are wrapped at link time so that a test can make any one of them fail.
add_executable(fault_injection_tests ${CMAKE_CURRENT_SOURCE_DIR}/fault_injection_test.cpp)
target_link_libraries(fault_injection_tests PRIVATE vex GTest::gtest GTest::gtest_main)
target_link_options(fault_injection_tests PRIVATE
                    -Wl,--wrap=malloc -Wl,--wrap=calloc -Wl,--wrap=realloc)
gtest_discover_tests(fault_injection_tests DISCOVERY_TIMEOUT 60)
