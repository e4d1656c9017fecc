# Build-wide settings and the helpers every area uses.

set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_C_STANDARD 11)

if(NOT CMAKE_BUILD_TYPE)
  set(CMAKE_BUILD_TYPE RelWithDebInfo CACHE STRING "" FORCE)
endif()
# Debug info makes the static test executables large and slow to link; keep it small.
set(CMAKE_CXX_FLAGS_RELWITHDEBINFO "-O2 -g1 -DNDEBUG")
set(CMAKE_C_FLAGS_RELWITHDEBINFO "-O2 -g1 -DNDEBUG")

add_compile_definitions(UNICODE _UNICODE _WIN32_WINNT=0x0601 WINVER=0x0601 NTDDI_VERSION=0x06010000 NOMINMAX)
# x87 excess precision changes truncated pixel values: all float arithmetic in SSE registers.
add_compile_options($<$<COMPILE_LANGUAGE:C,CXX>:-msse2> $<$<COMPILE_LANGUAGE:C,CXX>:-mfpmath=sse>)
# No MinGW runtime DLL beside any PE file.
add_link_options(-static)

set(TARVIK_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix CACHE PATH "Private Wine prefix for tests")
set(TARVIK_WINE_RUN ${CMAKE_SOURCE_DIR}/tools/wine-run)
set(TARVIK_FIXTURES_DIR ${CMAKE_SOURCE_DIR}/tests/fixtures)

# Our own code is warning-free at -Wall -Wextra; third-party code is not held to that.
function(tarvik_warnings target)
  target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:C,CXX>:-Wall -Wextra>)
endfunction()

# Adds every immediate sub-folder of the current folder that has a CMakeLists.txt.
# Targets may link to targets of folders added later: CMake resolves names at generate time.
function(tarvik_add_subdirs)
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child ${children})
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${child} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# tarvik_add_test(NAME n SOURCES ... [LIBS ...] [NO_MAIN] [LOCKS ...] [FIXTURES_REQUIRED ...]
#                 [ENV ...] [TIMEOUT s])
# One executable per area, registered as one CTest test and run under the private Wine prefix.
function(tarvik_add_test)
  cmake_parse_arguments(T "NO_MAIN" "NAME;TIMEOUT" "SOURCES;LIBS;LOCKS;FIXTURES_REQUIRED;ENV" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  tarvik_warnings(${T_NAME})
  if(T_NO_MAIN)
    target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gmock GTest::gtest)
  else()
    target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gmock GTest::gtest_main)
  endif()
  target_compile_definitions(${T_NAME} PRIVATE TARVIK_FIXTURES_DIR="${TARVIK_FIXTURES_DIR}")
  add_test(NAME ${T_NAME} COMMAND ${T_NAME})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 600)
  endif()
  set_tests_properties(${T_NAME} PROPERTIES
    TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "WINEPREFIX=${TARVIK_WINEPREFIX};${T_ENV}")
  if(T_LOCKS)
    set_tests_properties(${T_NAME} PROPERTIES RESOURCE_LOCK "${T_LOCKS}")
  endif()
  if(T_FIXTURES_REQUIRED)
    set_tests_properties(${T_NAME} PROPERTIES FIXTURES_REQUIRED "${T_FIXTURES_REQUIRED}")
  endif()
endfunction()

# tarvik_widl(IDL file [HEADER] [IID] [TLB] [INCLUDES dir...] [DEPENDS file...] OUTPUTS var)
# Compiles a COM IDL file with widl into the current binary folder: <name>.h, <name>_i.c
# (interface ids) and/or <name>.tlb; the generated paths are appended to var.
find_program(TARVIK_WIDL NAMES i686-w64-mingw32-widl widl REQUIRED)
find_path(TARVIK_WIDL_IDL_DIR oaidl.idl PATHS /usr/include/wine/wine/windows /usr/include/wine/windows
  NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
find_path(TARVIK_WIDL_TLB_DIR stdole2.tlb PATHS /usr/lib/i386-linux-gnu/wine/i386-windows /usr/lib/wine/i386-windows
  NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
function(tarvik_widl)
  cmake_parse_arguments(W "HEADER;IID;TLB" "IDL;OUTPUTS" "INCLUDES;DEPENDS" ${ARGN})
  get_filename_component(idl ${W_IDL} ABSOLUTE)
  get_filename_component(idl_dir ${idl} DIRECTORY)
  get_filename_component(name ${idl} NAME_WE)
  set(out ${CMAKE_CURRENT_BINARY_DIR})
  set(flags --win32 -I${idl_dir} -I${out})
  foreach(dir ${W_INCLUDES})
    list(APPEND flags -I${dir})
  endforeach()
  list(APPEND flags -I${TARVIK_WIDL_IDL_DIR} -L${TARVIK_WIDL_TLB_DIR})
  set(outputs ${${W_OUTPUTS}})
  foreach(kind HEADER IID TLB)
    if(W_${kind})
      if(kind STREQUAL HEADER)
        set(file ${out}/${name}.h)
        set(opt -h)
      elseif(kind STREQUAL IID)
        set(file ${out}/${name}_i.c)
        set(opt -u)
      else()
        set(file ${out}/${name}.tlb)
        set(opt -t)
      endif()
      add_custom_command(OUTPUT ${file}
        COMMAND ${TARVIK_WIDL} ${flags} ${opt} -o ${file} ${idl}
        DEPENDS ${idl} ${W_DEPENDS}
        COMMENT "widl ${opt} ${name}.idl"
        VERBATIM)
      list(APPEND outputs ${file})
    endif()
  endforeach()
  set(${W_OUTPUTS} ${outputs} PARENT_SCOPE)
endfunction()
