#!/bin/sh
# Compiles everything above platform/, the platform-neutral part of platform/ and
# the Windows opener with mingw, so the code a WebView2 build will take stays
# free of Linux-only calls.
#   check_core_compiles.sh <host source folder> <generated headers folder> <work folder>
set -eu
src=$1 generated=$2 work=$3
mkdir -p "$work/include"
# Only the header-only and header parts of the Linux libraries, not the system headers.
ln -sfn /usr/include/nlohmann "$work/include/nlohmann"
ln -sfn /usr/include/brotli "$work/include/brotli"
# Every source of these folders, so that a new file is checked too; the POSIX
# opener has its Windows counterpart beside it.
files=$(cd "$src" && ls app/*.cpp assets/*.cpp base/*.cpp commands/*.cpp platform/*.cpp | grep -v '_posix\.cpp$')
for file in $files; do
  x86_64-w64-mingw32-g++-posix -std=c++20 -Wall -Wextra -Werror -fsyntax-only \
    -I"$src" -I"$generated" -isystem "$work/include" "$src/$file"
done
echo "the platform-neutral host and the Windows opener compile for Windows"
