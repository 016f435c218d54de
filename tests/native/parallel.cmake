# The reader's threaded layer, which never calls R: the chunk pool and
# where its workers start. Also
# built alone under ThreadSanitizer (TOLVAR_TSAN), which finds data races.
add_library(tolvar_parallel STATIC ${TOLVAR_SRC}/read/parallel/chunk_pool.cpp
  ${TOLVAR_SRC}/read/parallel/processors.cpp)
target_include_directories(tolvar_parallel PUBLIC ${TOLVAR_INCLUDE} ${TOLVAR_SRC})
find_package(Threads REQUIRED)
target_link_libraries(tolvar_parallel PUBLIC Threads::Threads)

add_executable(tolvar_parallel_tests ${CMAKE_CURRENT_SOURCE_DIR}/tolvar_chunk_pool_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tolvar_processors_test.cpp)
target_link_libraries(tolvar_parallel_tests PRIVATE tolvar_parallel GTest::gtest GTest::gtest_main)
gtest_discover_tests(tolvar_parallel_tests DISCOVERY_TIMEOUT 60)
