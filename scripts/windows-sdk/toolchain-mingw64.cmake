# Cross toolchain: Debian 12 host -> Windows x86_64 (MinGW-w64, posix thread model).
# Use: cmake -DCMAKE_TOOLCHAIN_FILE=<this file> -DCMAKE_PREFIX_PATH=<sdk>/prefix ...
# The SDK prefix is taken relative to this file, so the SDK can be unpacked anywhere
# (keep this file beside prefix/).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(CMAKE_SYSTEM_VERSION 10.0)

set(_mingw x86_64-w64-mingw32)
set(CMAKE_C_COMPILER   /usr/bin/${_mingw}-gcc-posix)
set(CMAKE_CXX_COMPILER /usr/bin/${_mingw}-g++-posix)
set(CMAKE_RC_COMPILER  /usr/bin/${_mingw}-windres)
set(CMAKE_AR           /usr/bin/${_mingw}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB       /usr/bin/${_mingw}-gcc-ranlib-posix CACHE FILEPATH "")

get_filename_component(WINSDK_ROOT "${CMAKE_CURRENT_LIST_DIR}" ABSOLUTE)
set(WINSDK_PREFIX "${WINSDK_ROOT}/prefix")

# Headers and libraries come from the MinGW sysroot and the SDK prefix only;
# programs (moc, rcc, uic, lrelease, ...) come from the build host.
set(CMAKE_FIND_ROOT_PATH "${WINSDK_PREFIX}" /usr/${_mingw})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Run cross-built programs (try_run, gtest_discover_tests, ctest) through Wine.
set(CMAKE_CROSSCOMPILING_EMULATOR "${WINSDK_ROOT}/wine-run.sh")

# pkg-config, where a project uses it, sees only the SDK's .pc files.
set(ENV{PKG_CONFIG_LIBDIR} "${WINSDK_PREFIX}/lib/pkgconfig")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")

# Qt's host tools come from Debian's own Qt 6.4.2 (qt6-base-dev-tools, qt6-tools-dev-tools).
if(NOT DEFINED QT_HOST_PATH)
  set(QT_HOST_PATH "/usr" CACHE PATH "Host Qt prefix")
endif()
if(NOT DEFINED QT_HOST_PATH_CMAKE_DIR)
  set(QT_HOST_PATH_CMAKE_DIR "/usr/lib/x86_64-linux-gnu/cmake" CACHE PATH "Host Qt CMake dir")
endif()
