#!/usr/bin/env bash
# Formats every tracked C++ source and header in place with clang-format (the
# rules are in .clang-format). With --check, changes nothing and fails, naming
# each misformatted line, when a file is not formatted.
#   scripts/format.sh [--check]
set -euo pipefail
cd "$(dirname "$0")/.."

mapfile -d '' files < <(git ls-files -z -- '*.cpp' '*.h')
if [ "${1:-}" = "--check" ]; then
  if ! clang-format --dry-run -Werror "${files[@]}"; then
    echo "C++ files are not formatted: run scripts/format.sh to format them in place." >&2
    exit 1
  fi
else
  clang-format -i "${files[@]}"
fi
