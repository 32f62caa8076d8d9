#!/usr/bin/env bash
# The WebView2 backend's own logic under wine, on the tests' stand-in engine: the registry
# names a runtime whose client DLL is tests/windows/standin_engine.cpp; the host over the
# fixture table (kelvora-webview2-probe.exe) finds it as it would find the real one, and
# the stand-in plays its scenario and records the backend's answers. Checked here: the
# loader and environment options, the window, the engine settings, the navigation rule,
# the private scheme's answers with their policy header, new windows, downloads and
# permissions refused, the bridge's round trip and its refusals, and the opener's call (a stand-in
# program registered for whatsapp: links records the link).
#   webview2_standin.sh <Windows build folder> <wine prefix> <work folder>
# Exits 77 (skipped) while the Windows build has not made the probe and the stand-in.
set -euo pipefail
build=$1 prefix=$2 work=$3
here=$(cd "$(dirname "$0")" && pwd)
probe=$build/host/kelvora-webview2-probe.exe
standin=$build/host/EmbeddedBrowserWebView.dll
for file in "$probe" "$standin"; do
  if [ ! -f "$file" ]; then
    echo "webview2_standin: $file is not built (make windows): skipped"
    exit 77
  fi
done
if [ -z "${DISPLAY:-}" ]; then exec xvfb-run -a "$0" "$@"; fi

export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wine=/usr/lib/wine/wine64 wineserver=/usr/lib/wine/wineserver
fail() { echo "FAIL: $*" >&2; exit 1; }

runtime_folder=$work/runtime/120.0.2210.91
rm -rf "$work" && mkdir -p "$work/app" "$work/fake" "$runtime_folder/EBWebView/x64" "$prefix"
cp "$probe" "$work/app/"
cp "$standin" "$runtime_folder/EBWebView/x64/"
x86_64-w64-mingw32-g++-posix -std=c++20 -static -mwindows -o "$work/fake/whatsapp.exe" "$here/record_arguments.cpp"

"$wineserver" -p </dev/null >/dev/null 2>&1
code='{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}'
clients="HKLM\\Software\\WOW6432Node\\Microsoft\\EdgeUpdate\\Clients\\$code"
client_state="HKLM\\Software\\WOW6432Node\\Microsoft\\EdgeUpdate\\ClientState\\$code"
reg() { "$wine" reg "$@" </dev/null >/dev/null 2>&1; }
cleanup() {
  # The prefix is shared with the fallback test, which must find no runtime.
  reg delete "$clients" /f || true
  reg delete "$client_state" /f || true
  "$wineserver" -k </dev/null >/dev/null 2>&1 || true
}
trap cleanup EXIT
"$wine" cmd /c exit 0 </dev/null >"$work/boot.log" 2>&1 || { cat "$work/boot.log"; fail "wine did not start"; }
windows_path() { "$wine" winepath.exe -w "$1" 2>/dev/null | tr -d '\r'; }
reg add "$clients" /v pv /d 120.0.2210.91 /f
reg add "$client_state" /v EBWebView /d "$(windows_path "$runtime_folder")" /f
reg add 'HKLM\Software\Classes\whatsapp' /v 'URL Protocol' /d '' /f
reg add 'HKLM\Software\Classes\whatsapp\shell\open\command' /ve /d "\"$(windows_path "$work/fake/whatsapp.exe")\" \"%1\"" /f

# The stand-in closes the window once every reply it awaits is in; the bound is for a broken run.
status=0
timeout 180 "$wine" "$(windows_path "$work/app/kelvora-webview2-probe.exe")" </dev/null >"$work/probe.log" 2>&1 || status=$?
cat "$work/probe.log"
[ "$status" -eq 0 ] || fail "the probe ended with status $status"
record=$runtime_folder/EBWebView/x64/standin-record.json
[ -f "$record" ] || fail "the stand-in engine left no record"
# The whatsapp: handler runs while the page's call waits; its record is there once the reply is.
[ -f "$work/fake/whatsapp.exe.txt" ] || fail "the opener did not start the whatsapp: handler"
python3 "$here/check_standin_record.py" "$record" "$work/fake/whatsapp.exe.txt"
