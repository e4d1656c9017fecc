# 32-bit Windows (PE32) with MinGW-w64, posix thread model (std::mutex, std::thread).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)

set(TARVIK_MINGW_PREFIX i686-w64-mingw32)
set(CMAKE_C_COMPILER   ${TARVIK_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TARVIK_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER  ${TARVIK_MINGW_PREFIX}-windres)
set(CMAKE_AR           ${TARVIK_MINGW_PREFIX}-ar)
set(CMAKE_RANLIB       ${TARVIK_MINGW_PREFIX}-ranlib)
set(CMAKE_OBJDUMP      ${TARVIK_MINGW_PREFIX}-objdump)
set(CMAKE_DLLTOOL      ${TARVIK_MINGW_PREFIX}-dlltool)

set(CMAKE_FIND_ROOT_PATH /usr/${TARVIK_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

# Every PE is run through the project's private Wine prefix (tests, custom commands).
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../tools/wine-run)
