# A bench that runs Tarvik.exe as a child through the program tests' runner (tests/app) and
# bench/support/program_child.h: the runner's sources, the resource ids, the program to copy and
# the work folder beside the bench.
#   tarvik_program_child_bench(<target> <sources>...)
function(tarvik_program_child_bench target)
  add_executable(${target} ${ARGN} ${PROJECT_SOURCE_DIR}/tests/app/program_run.cpp)
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/tests/app ${PROJECT_SOURCE_DIR}/res)
  target_link_libraries(${target} PRIVATE test_support psapi)
  target_link_options(${target} PRIVATE -municode)
  target_compile_definitions(${target} PRIVATE
    TARVIK_EXE=L"$<TARGET_FILE:Tarvik>"
    APP_WORK_DIR=L"${CMAKE_CURRENT_BINARY_DIR}/work")
  add_dependencies(${target} Tarvik)
  tarvik_warnings(${target})
endfunction()
