#!/usr/bin/env bash
# Sets up, builds and runs every test. PostgreSQL tests run when KARVELIN_TEST_PG names a server
# (see tests/TestDb.h); .ci/run starts one.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh
cd build
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$(nproc)"
