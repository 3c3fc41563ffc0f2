#!/usr/bin/env bash
# Sets up, builds and starts the program on the embedded SQLite database.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh
exec build/app/karvelin "$@"
