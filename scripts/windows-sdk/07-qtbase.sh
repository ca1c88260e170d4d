#!/bin/bash
# Qt qtbase from `apt-get source qt6-base` (6.4.2+dfsg, Debian patches applied), cross-compiled
# with the host tools of Debian's own Qt 6.4.2 (qt6-base-dev-tools).
# Modules: Core, Gui, Widgets, Sql (sqlite against the SDK's sqlite3.dll, psql against its libpq),
# Test; platform plugins: windows, offscreen, minimal. Release, shared.
# INPUT_opengl=no (configure -no-opengl): FEATURE_opengl=OFF alone leaves dynamic OpenGL on for
# Windows and qwindowswindow.cpp fails (QOpenGLStaticContext); opengl_dynamic=OFF because an
# existing build tree has the first value cached.
# direct2d must stay ON in 6.4.2: with it OFF, Gui leaves out the DirectWrite font engine that the
# windows plugin still uses (qwindows.dll: undefined QWindowsDirectWriteFontDatabase);
# direct2d1_1=OFF only skips the separate direct2d platform plugin.
# tabletevent=OFF: Debian's +dfsg tarball drops src/3rdparty/wintab, which the windows plugin includes.
# system_sqlite=ON: the tarball drops src/3rdparty/sqlite too, and one shared SQLite serves both
# the program and the driver.
set -euo pipefail
. "$(dirname "$0")/env.sh"
B=$BLD/qtbase
mkdir -p "$B"
cmake -G Ninja -S "$SRC/qt6-base" -B "$B" \
  -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" \
  -DCMAKE_INSTALL_PREFIX="$PREFIX" -DCMAKE_PREFIX_PATH="$PREFIX" \
  -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
  -DQT_QMAKE_TARGET_MKSPEC=win32-g++ \
  -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=ON \
  -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF \
  -DQT_BUILD_MANUAL_TESTS=OFF -DQT_BUILD_TOOLS_WHEN_CROSSCOMPILING=OFF \
  -DFEATURE_network=OFF -DFEATURE_dbus=OFF -DFEATURE_xml=OFF -DFEATURE_concurrent=OFF \
  -DFEATURE_printsupport=OFF -DINPUT_opengl=no -DFEATURE_opengl=OFF -DFEATURE_opengl_dynamic=OFF -DFEATURE_vulkan=OFF \
  -DFEATURE_sql=ON -DFEATURE_testlib=ON -DFEATURE_gui=ON -DFEATURE_widgets=ON \
  -DFEATURE_sql_sqlite=ON -DFEATURE_system_sqlite=ON -DFEATURE_sql_psql=ON \
  -DFEATURE_sql_odbc=OFF -DFEATURE_sql_mysql=OFF -DFEATURE_sql_ibase=OFF \
  -DFEATURE_sql_oci=OFF -DFEATURE_sql_db2=OFF \
  -DFEATURE_system_zlib=ON -DFEATURE_zstd=OFF -DFEATURE_icu=OFF \
  -DFEATURE_system_pcre2=OFF -DFEATURE_system_doubleconversion=OFF \
  -DFEATURE_freetype=ON -DFEATURE_system_freetype=OFF -DFEATURE_fontconfig=OFF \
  -DFEATURE_harfbuzz=ON -DFEATURE_system_harfbuzz=OFF \
  -DFEATURE_png=ON -DFEATURE_system_png=OFF -DFEATURE_jpeg=OFF -DFEATURE_gif=OFF \
  -DFEATURE_direct2d=ON -DFEATURE_direct2d1_1=OFF -DFEATURE_tabletevent=OFF \
  -DFEATURE_androiddeployqt=OFF -DFEATURE_qmake=OFF \
  >"$B.configure.log" 2>&1 || { tail -60 "$B.configure.log"; exit 1; }
$NICE cmake --build "$B" -j"$JOBS"
cmake --install "$B"
