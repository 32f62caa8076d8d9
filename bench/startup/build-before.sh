#!/usr/bin/env bash
# Builds the client as it was before it was split by route (one script for every screen), from the
# commit named in BEFORE, with this checkout's packages and settings profile, into the folder given.
#   bench/startup/build-before.sh <output folder>
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
out="$(realpath -m "$1")"
commit="$(cat "$root/bench/startup/BEFORE")"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
git -C "$root" archive "$commit" ui host/resources/kelvora.svg | tar -x -C "$work"
ln -s "$root/ui/node_modules" "$work/ui/node_modules"
export KELVORA_SETTINGS="${KELVORA_SETTINGS:-$root/settings/local.json}"
cd "$work/ui"
VITE_CONFIG_NATIVE_IGNORE_WARNING=true npx vite build --logLevel warn --outDir "$out" --emptyOutDir >/dev/null
