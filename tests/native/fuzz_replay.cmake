# The R-free fuzz targets over their seeds (and, for the parser, the CSV
# inputs that broke other readers), replayed once without libFuzzer: their
# assertions then hold on every platform the suite is built for.
set(TOLVAR_ROOT ${CMAKE_CURRENT_SOURCE_DIR}/../..)
foreach(target parser fixed utf8)
  add_executable(fuzz_replay_${target} ${TOLVAR_ROOT}/fuzz/fuzz_${target}.cpp
                 ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_replay_main.cpp)
  target_include_directories(fuzz_replay_${target} PRIVATE ${TOLVAR_SRC}
                             ${CMAKE_CURRENT_SOURCE_DIR}/../support)
  target_link_libraries(fuzz_replay_${target} PRIVATE vex)
  set(inputs ${TOLVAR_ROOT}/fuzz/seeds/${target})
  if(target STREQUAL "parser" OR target STREQUAL "fixed")
    list(APPEND inputs ${TOLVAR_ROOT}/tests/corpora)
  endif()
  add_test(NAME fuzz_replay.${target} COMMAND fuzz_replay_${target} ${inputs})
endforeach()
