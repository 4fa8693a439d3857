#!/usr/bin/env bash
# Builds Qt (qtbase only) and SQLite for 64-bit Windows with mingw-w64, from
# Debian's own source packages, and installs them into a cache outside the work
# tree that the Windows build (build-win) uses. The cache is keyed by the
# versions of the two source packages, the same versions as the host build's
# Qt and SQLite, and reused when present: the first run takes about 25 minutes
# on a 2-core machine, a later one a moment.
#
#   tools/build-windows-deps.sh          build what is missing, then print the
#                                        cache folder
#   tools/build-windows-deps.sh --path   print the cache folder only
#
# The cache lives in $VANTOR_WINDOWS_DEPS if set, else in
# ${XDG_CACHE_HOME:-~/.cache}/vantor-util/windows-deps/qt-QTVERSION-sqlite-SQLITEVERSION.
# Qt is built as shared libraries: their DLLs ship beside the program, and
# every test program links them instead of a copy of Qt of its own.
#
# The sources come from the machine's own apt sources: a private apt
# configuration copies them with the type changed to deb-src, so nothing of
# the system's apt configuration is changed and no host name is written here.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"

source_version() {
    dpkg-query -W -f='${source:Version}' "$1" 2>/dev/null || true
}
qt_version=$(source_version qt6-base-dev)
sqlite_version=$(source_version libsqlite3-dev)
if [[ -z "$qt_version" || -z "$sqlite_version" ]]; then
    echo "build-windows-deps.sh: run tools/install-deps.sh first (qt6-base-dev, libsqlite3-dev)" >&2
    exit 1
fi
key="qt-${qt_version//[^A-Za-z0-9.+~-]/_}-sqlite-${sqlite_version//[^A-Za-z0-9.+~-]/_}"
cache_root="${XDG_CACHE_HOME:-$HOME/.cache}/vantor-util/windows-deps"
prefix="${VANTOR_WINDOWS_DEPS:-$cache_root/$key}"

if [[ "${1:-}" == "--path" ]]; then
    echo "$prefix"
    exit 0
fi
[[ $# -eq 0 ]] || { echo "usage: tools/build-windows-deps.sh [--path]" >&2; exit 2; }

if [[ -f "$prefix/.complete" ]]; then
    echo "$prefix"
    exit 0
fi
# One build at a time: a second caller waits, then finds it done.
mkdir -p "$cache_root"
exec 9>"$cache_root/.lock"
flock 9
if [[ -f "$prefix/.complete" ]]; then
    echo "$prefix"
    exit 0
fi

# The cross compilers, the host's Qt tools, Tcl and the rest, as the Windows
# build installs them.
"$here/tools/install-deps.sh" --windows

jobs=$(nproc 2>/dev/null || echo 2)
work="$cache_root/work-$key"
rm -rf "$work"
mkdir -p "$work/apt/sources.list.d" "$work/apt/lists/partial" "$work/src"
started=$(date +%s)

# A private apt: the machine's sources as deb-src, its own lists.
for f in /etc/apt/sources.list.d/*.sources; do
    [[ -f "$f" ]] && sed -E 's/^Types:.*/Types: deb-src/' "$f" >"$work/apt/sources.list.d/$(basename "$f")"
done
if [[ -f /etc/apt/sources.list ]]; then
    sed -nE 's/^[[:space:]]*deb[[:space:]]/deb-src /p' /etc/apt/sources.list >"$work/apt/sources.list"
else
    : >"$work/apt/sources.list"
fi
apt_private=(-o "Dir::Etc::SourceList=$work/apt/sources.list"
    -o "Dir::Etc::SourceParts=$work/apt/sources.list.d"
    -o "Dir::State::Lists=$work/apt/lists"
    -o "APT::Sandbox::User=root" -o "Debug::NoLocking=1")
apt-get "${apt_private[@]}" update
(cd "$work/src" && apt-get "${apt_private[@]}" source "qt6-base=$qt_version" "sqlite3=$sqlite_version")

mkdir -p "$prefix.partial"
rm -rf "${prefix:?}.partial"/*

# SQLite: the amalgamation made on the host with Tcl, then one mingw compile.
sqlite_src=$(find "$work/src" -maxdepth 1 -type d -name 'sqlite3-*' | head -n 1)
mkdir -p "$work/sqlite-build"
(
    cd "$work/sqlite-build"
    "$sqlite_src/configure" --disable-tcl >/dev/null
    make -j"$jobs" sqlite3.c >/dev/null
    x86_64-w64-mingw32-gcc-posix -O2 -DSQLITE_THREADSAFE=1 -DSQLITE_ENABLE_FTS5 \
        -DSQLITE_ENABLE_JSON1 -DSQLITE_DQS=0 -c sqlite3.c -o sqlite3.o
    x86_64-w64-mingw32-ar rcs libsqlite3.a sqlite3.o
    mkdir -p "$prefix.partial/sqlite/include" "$prefix.partial/sqlite/lib"
    cp sqlite3.h sqlite3ext.h "$prefix.partial/sqlite/include/"
    cp libsqlite3.a "$prefix.partial/sqlite/lib/"
)

# Qt: qtbase with the Windows, offscreen and Schannel plugins, the host's Qt
# tools (moc, rcc, uic) doing the host's part.
qt_src=$(find "$work/src" -maxdepth 1 -type d -name 'qt6-base-*' | head -n 1)
cmake -S "$qt_src" -B "$work/qt-build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$here/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix.partial/qt" \
    -DBUILD_SHARED_LIBS=ON \
    -DQT_HOST_PATH=/usr \
    -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF \
    -DFEATURE_opengl=ON -DINPUT_opengl=desktop \
    -DFEATURE_network=ON -DFEATURE_schannel=ON -DFEATURE_openssl=OFF \
    -DFEATURE_sql=OFF -DFEATURE_dbus=OFF -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF \
    -DFEATURE_printsupport=OFF -DFEATURE_tabletevent=OFF \
    -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_harfbuzz=OFF \
    -DFEATURE_system_freetype=OFF -DFEATURE_system_png=OFF -DFEATURE_system_jpeg=OFF \
    -DFEATURE_system_doubleconversion=OFF -DFEATURE_system_md4c=OFF \
    -DFEATURE_icu=OFF -DFEATURE_glib=OFF
cmake --build "$work/qt-build" -j"$jobs"
cmake --install "$work/qt-build"

echo "qt=$qt_version sqlite=$sqlite_version built in $(($(date +%s) - started)) s" >"$prefix.partial/.complete"
rm -rf "$prefix"
mv "$prefix.partial" "$prefix"
rm -rf "$work"
echo "$prefix"
