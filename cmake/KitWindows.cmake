# What the Windows build needs besides the Linux one.

# Each X.cpp with a twin X_win.cpp beside it is built as the twin.
include(${CMAKE_CURRENT_LIST_DIR}/KitWindowsTwins.cmake)

# xxHash is used header-only (inlined); the host's header serves the cross build too.
if(NOT EXISTS /usr/include/xxhash.h)
  message(FATAL_ERROR "xxhash.h not found: install libxxhash-dev")
endif()
file(COPY /usr/include/xxhash.h DESTINATION ${CMAKE_BINARY_DIR}/xxhash-include)
add_library(PkgConfig::XXHASH INTERFACE IMPORTED)
target_include_directories(PkgConfig::XXHASH SYSTEM INTERFACE ${CMAKE_BINARY_DIR}/xxhash-include)

# Wide-character Windows APIs; nothing older than Windows 7 is supported.
add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601)
# GCC cannot keep 32-byte stack alignment on 64-bit Windows; its AVX spills must not fault
# where a slot is only 16-byte aligned.
add_compile_options(-Wa,-muse-unaligned-vector-move)

# The engine tests run under Wine (KIT_WIN_TESTS); GoogleTest is built from Debian's sources.
option(KIT_WIN_TESTS "Build the Windows tests that run under Wine" OFF)
if(KIT_WIN_TESTS)
  enable_testing()
  set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
endif()

# Programs start without a console window; the test programs set this back.
set(CMAKE_WIN32_EXECUTABLE ON)

# ctest runs every Windows program of the tests through Wine, in a prefix of the build's own.
configure_file(${PROJECT_SOURCE_DIR}/windows/wine-run.sh.in ${CMAKE_BINARY_DIR}/wine-run.sh @ONLY
               FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_BINARY_DIR}/wine-run.sh)
