# One library per folder. Every *.cpp in the folder belongs to the library,
# except *_test.cpp and test_*.cpp (the folder's test binary: tests, and
# support for them beside its test_*.h; the *_e2e_test.cpp, tests that start
# the built door, drive a built utility on a terminal or run long, go in
# <name>_e2e_tests, labelled e2e as well as by its name), *_fuzz.cpp (one
# libFuzzer target each), *_bench.cpp (the folder's benchmark binary) and
# *_main.cpp (programs, added by the folder itself).
function(vemo_library name)
  cmake_parse_arguments(V "" "TEST_TIMEOUT" "DEPS;TEST_DEPS" ${ARGN})
  # A folder whose tests may run long (the runs on a network file system)
  # gives them a longer timeout than the test command's default.
  set(timeout_property)
  if(V_TEST_TIMEOUT)
    set(timeout_property TIMEOUT ${V_TEST_TIMEOUT})
  endif()
  file(GLOB all CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  set(lib_sources)
  set(test_sources)
  set(e2e_sources)
  set(support_sources)
  set(fuzz_sources)
  set(bench_sources)
  foreach(f ${all})
    if(f MATCHES "_e2e_test\\.cpp$")
      list(APPEND e2e_sources ${f})
    elseif(f MATCHES "_test\\.cpp$")
      list(APPEND test_sources ${f})
    elseif(f MATCHES "/test_[^/]*\\.cpp$")
      list(APPEND support_sources ${f})
    elseif(f MATCHES "_fuzz\\.cpp$")
      list(APPEND fuzz_sources ${f})
    elseif(f MATCHES "_bench\\.cpp$")
      list(APPEND bench_sources ${f})
    elseif(f MATCHES "_main\\.cpp$")
    else()
      list(APPEND lib_sources ${f})
    endif()
  endforeach()
  add_library(${name} STATIC ${lib_sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${V_DEPS})

  if(VEMO_TESTS AND NOT VEMO_FUZZ)
    include(GoogleTest)
    # `ctest -LE e2e` runs the rest: the loop of an edit, in seconds.
    foreach(kind tests e2e_tests)
      if(kind STREQUAL "tests")
        set(sources ${test_sources})
        set(labels ${name}_tests)
      else()
        set(sources ${e2e_sources})
        set(labels ${name}_e2e_tests)
      endif()
      if(NOT sources)
        continue()
      endif()
      set(binary ${name}_${kind})
      add_executable(${binary} ${sources} ${support_sources})
      target_link_libraries(${binary} PRIVATE ${name} doorkit_testing doorkit_testing_gtest ${V_TEST_DEPS} GTest::gtest
        GTest::gtest_main)
      set_target_properties(${binary} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/tests)
      target_compile_definitions(${binary} PRIVATE
        VEMO_SOURCE_DIR="${PROJECT_SOURCE_DIR}" VEMO_BINARY_DIR="${PROJECT_BINARY_DIR}")
      # The binary's name as label: ctest sums the tests' times per binary.
      gtest_discover_tests(${binary} DISCOVERY_TIMEOUT 60
        PROPERTIES ENVIRONMENT "VEMO_BINARY_DIR=${PROJECT_BINARY_DIR}" LABELS ${labels} ${timeout_property})
      if(kind STREQUAL "e2e_tests")
        # The label e2e as well, once the tests are found (the discovery takes
        # one label only).
        set(label_file ${CMAKE_CURRENT_BINARY_DIR}/${binary}_label.cmake)
        file(WRITE ${label_file}
          "if(${binary}_TESTS)\n  set_tests_properties(\${${binary}_TESTS} PROPERTIES LABELS \"${binary};e2e\")\nendif()\n")
        set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${label_file})
      endif()
    endforeach()
  endif()

  if(VEMO_FUZZ)
    foreach(f ${fuzz_sources})
      get_filename_component(fname ${f} NAME_WE)
      add_executable(${fname} ${f})
      set_target_properties(${fname} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/fuzz)
      # The test fakes too, so a target can drive a Door on a scripted line.
      target_link_libraries(${fname} PRIVATE ${name} doorkit_testing -fsanitize=fuzzer)
      set_property(GLOBAL APPEND PROPERTY VEMO_FUZZERS ${fname})
    endforeach()
  endif()

  if(VEMO_BENCH AND benchmark_FOUND AND bench_sources AND NOT VEMO_FUZZ)
    add_executable(${name}_bench ${bench_sources})
    set_target_properties(${name}_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bench)
    target_link_libraries(${name}_bench PRIVATE ${name} doorkit_testing benchmark::benchmark benchmark::benchmark_main)
    target_compile_definitions(${name}_bench PRIVATE VEMO_BINARY_DIR="${PROJECT_BINARY_DIR}")
  endif()
endfunction()
