#!/bin/sh
# Compiles everything above platform/ and the Windows opener with mingw, so the
# code a WebView2 build will take stays free of Linux-only calls.
#   check_core_compiles.sh <host source folder> <generated headers folder> <work folder>
set -eu
src=$1 generated=$2 work=$3
mkdir -p "$work/include"
# Only the header-only and header parts of the Linux libraries, not the system headers.
ln -sfn /usr/include/nlohmann "$work/include/nlohmann"
ln -sfn /usr/include/brotli "$work/include/brotli"
for file in app/run.cpp app/context.cpp app/navigation.cpp \
            assets/table.cpp assets/policy.cpp assets/serve.cpp \
            commands/external_url.cpp commands/windows_quote.cpp commands/dispatcher.cpp \
            commands/bridge_script.cpp commands/opener_windows.cpp platform/bridge.cpp; do
  x86_64-w64-mingw32-g++-posix -std=c++20 -Wall -Wextra -Werror -fsyntax-only \
    -I"$src" -I"$generated" -isystem "$work/include" "$src/$file"
done
echo "the platform-neutral host and the Windows opener compile for Windows"
