#!/usr/bin/env bash
# Configures and builds everything into ./build.
set -euo pipefail
cd "$(dirname "$0")/.."
# ccache: the precompiled headers need these sloppiness settings to be cached at all, and paths
# relative to the checkout let another checkout of the same sources reuse the cache.
export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}"
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}"
export CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-1}"
# KARVELIN_WARNINGS_AS_ERRORS=ON (as .ci/run sets it) fails the build on a warning in our code;
# KARVELIN_DEBUG_INFO=OFF (as .ci/run sets it too) builds without debug info.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" \
  -DKARVELIN_WARNINGS_AS_ERRORS="${KARVELIN_WARNINGS_AS_ERRORS:-OFF}" \
  -DKARVELIN_DEBUG_INFO="${KARVELIN_DEBUG_INFO:-ON}" >/dev/null
cmake --build build -j"$(nproc)"
