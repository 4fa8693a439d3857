#!/usr/bin/env bash
# Builds everything and runs every test. On a fresh Debian machine it first
# installs what is missing. Warnings are errors in every build made here.
#   ./test.sh           the host build's tests, then the Windows build's tests
#                       under Wine (mingw-w64 and Wine are installed for them)
#   ./test.sh --native  the host build's tests only
#   ./test.sh --asan    the host build with AddressSanitizer and
#                       UndefinedBehaviorSanitizer, in build-asan/
#   ./test.sh --builds  the builds a packager or another compiler makes, each
#                       whole, with the tests that need no instrument: Release
#                       in build-release/ and clang in build-clang/; the clang
#                       build has ThreadSanitizer in it and also runs every
#                       test whose code runs on more than one thread
#   ./test.sh --tsan    only that clang and ThreadSanitizer build and its tests
#   ./test.sh --prebuild
#                       makes the Windows, sanitizer, Release, clang and fuzz
#                       builds without testing them, for .ci/run to start at the
#                       lowest priority beside the first tests
#   ./test.sh --fuzz SECONDS
#                       every libFuzzer target for SECONDS (fuzz/run.sh, in
#                       build-fuzz/)
set -euo pipefail
cd "$(dirname "$0")"

usage() {
    echo "usage: ./test.sh [--native | --asan | --builds | --tsan | --prebuild | --fuzz SECONDS]" >&2
    exit 2
}

mode=${1:-all}
case "$mode" in
    all | --native | --asan | --builds | --tsan | --prebuild) [[ $# -le 1 ]] || usage ;;
    --fuzz) [[ $# -eq 2 ]] || usage ;;
    *) usage ;;
esac

tools/install-deps.sh
tools/install-deps.sh --oracles
jobs=$(nproc 2>/dev/null || echo 2)

# Every build this script makes, with its arguments: one place, so that a
# build made ahead (--prebuild) is the one its tests find.
build_args() {
    case "$1" in
        build) echo "-DCMAKE_BUILD_TYPE=RelWithDebInfo" ;;
        build-asan) echo "-DCMAKE_BUILD_TYPE=Debug -DVANTOR_SANITIZE=ON" ;;
        build-release) echo "-DCMAKE_BUILD_TYPE=Release" ;;
        build-clang)
            echo "-DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++"
            echo "-DVANTOR_SANITIZE_THREAD=ON"
            ;;
        build-win)
            echo "--toolchain cmake/mingw-w64-x86_64.cmake -DCMAKE_BUILD_TYPE=RelWithDebInfo"
            echo "-DVANTOR_HOST_TOOLS_DIR=$PWD/build"
            echo "-DVANTOR_WINDOWS_DEPS=$(tools/build-windows-deps.sh --path)"
            ;;
    esac
}

# Configures and builds DIR whole with warnings as errors. A lock per build
# keeps a build made ahead and the same build for its tests from running at
# once: whichever comes second finds it done.
build() {
    local dir=$1
    mkdir -p .cache/locks
    (
        flock 9
        # Qt and SQLite for Windows, built once into a cache outside the tree.
        [[ "$dir" == build-win ]] && tools/build-windows-deps.sh >&2
        # shellcheck disable=SC2046
        cmake -S . -B "$dir" -DVANTOR_WERROR=ON $(build_args "$dir")
        cmake --build "$dir" -j"$jobs"
    ) 9>".cache/locks/$dir"
}

# Builds DIR, then runs its tests: every one, or with "quick" only the
# programs that need no instrument, which are what a change of optimiser or
# compiler is likeliest to break, or with "threads" those and every test
# labelled "workers".
build_and_test() {
    local dir=$1 tests=$2
    build "$dir"
    if [[ "$tests" == quick || "$tests" == threads ]]; then
        "$dir/tests/core_tests" --gtest_brief=1
        "$dir/tests/security_tests" --gtest_brief=1
        "$dir/tests/logbook_tests" --gtest_brief=1
    fi
    if [[ "$tests" == threads ]]; then
        ctest --test-dir "$dir" --output-on-failure -j"$jobs" -L workers
    elif [[ "$tests" == all ]]; then
        # The tests that mostly wait on a line answering garbage use little
        # processor time, so many of them run side by side after the rest.
        ctest --test-dir "$dir" --output-on-failure -j"$jobs" -LE waits --no-tests=ignore
        ctest --test-dir "$dir" --output-on-failure -j$((jobs * 4)) -L waits --no-tests=ignore
    fi
}

# The clang build, with ThreadSanitizer: the reports stop a test with an exit
# code of their own. Qt itself is not built with it, so hand-overs between
# threads go through our own locks (GuiQueue), which it sees.
tsan_build() {
    tools/install-deps.sh --clang
    TSAN_OPTIONS="halt_on_error=1 exitcode=66 second_deadlock_stack=1 suppressions=$PWD/tests/tsan.supp ${TSAN_OPTIONS:-}" \
        build_and_test build-clang threads
}

case "$mode" in
    --asan)
        build_and_test build-asan all
        ;;
    --builds)
        build_and_test build-release quick
        tsan_build
        ;;
    --tsan)
        tsan_build
        ;;
    --fuzz)
        tools/install-deps.sh --clang
        fuzz/run.sh "$2"
        ;;
    --prebuild)
        # The builds the other modes test, made ahead at the lowest priority
        # while tests that mostly wait run beside them (.ci/run).
        tools/install-deps.sh --windows
        tools/install-deps.sh --clang
        for dir in build-win build-asan build-release build-clang; do
            build "$dir"
        done
        fuzz/run.sh --build-only
        ;;
    *)
        build_and_test build all
        ;;
esac

if [[ "$mode" == "all" ]]; then
    # The core, vantorctl.exe and their tests for Windows, run under Wine
    # against simulators of the host build.
    tools/install-deps.sh --windows
    build_and_test build-win all
fi
