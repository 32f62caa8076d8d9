#!/bin/sh
# Compiles the platform-neutral core and the Windows opener with mingw, so the
# code a WebView2 build will take stays free of POSIX-only calls.
#   check_core_compiles.sh <host source folder> <work folder>
set -eu
src=$1 work=$2
mkdir -p "$work/include"
ln -sfn /usr/include/nlohmann "$work/include/nlohmann"
for file in commands/external_url.cpp commands/windows_quote.cpp commands/dispatcher.cpp \
            commands/opener_windows.cpp assets/table.cpp assets/policy.cpp; do
  x86_64-w64-mingw32-g++-posix -std=c++20 -Wall -Wextra -Werror -fsyntax-only \
    -I"$src" -isystem "$work/include" "$src/$file"
done
echo "core and Windows opener compile for Windows"
