#!/usr/bin/env bash
# The desktop program (Kelvora.exe) under wine, which has no WebView2 runtime: it must take
# its fallback. Stand-in browsers record the address they are given.
#   1. Nothing serves yet and Edge is registered (App Paths): Kelvora.exe starts the bundled
#      service, opens msedge --app=<portal>, and stops the service once its sentence is closed.
#      A second start meanwhile opens a second browser window and stays, independent of the
#      first: closing the first leaves the service to the second, which stops it on closing.
#   2. The service already serves and no Edge is registered: the default browser (the program
#      registered for http links, reached through rundll32 url.dll,FileProtocolHandler) gets
#      the portal, and the service Kelvora.exe did not start is left running.
#   3. A service that listens but is slow to answer (a loaded machine) is waited for: the
#      browser gets the portal and no second service is started beside it.
#   desktop_fallback.sh <build-windows folder> <wine prefix> <work folder> <service port>
# Exits 77 (skipped) while the Windows package is not built or the port is taken.
set -euo pipefail
package=$1 prefix=$2 work=$3 port=$4
here=$(cd "$(dirname "$0")" && pwd)
portal="http://127.0.0.1:$port/"
for file in Kelvora.exe kelvora-service.exe; do
  if [ ! -f "$package/$file" ]; then
    echo "desktop_fallback: $package/$file is not built (make windows): skipped"
    exit 77
  fi
done
answers() { curl -fs -o /dev/null --max-time 5 "${portal}api/auth/google/config"; }
if answers || (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
  echo "desktop_fallback: port $port is taken on this machine: skipped"
  exit 77
fi
if [ -z "${DISPLAY:-}" ]; then exec xvfb-run -a "$0" "$@"; fi

export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wine=/usr/lib/wine/wine64 wineserver=/usr/lib/wine/wineserver
# On failure, which of the programs run under wine and what the stand-in browsers recorded.
fail() {
  echo "FAIL: $*" >&2
  if [ -n "${wine_started:-}" ]; then
    echo "running under wine: $(windows_processes | grep -iE 'kelvora|msedge|browser' | tr '\n' ' ')" >&2
    echo "recorded: $(cd "$work/fake" && ls -- *.txt 2>/dev/null | tr '\n' ' ')" >&2
  fi
  exit 1
}
windows_processes() {
  "$wine" wmic process get name,processid </dev/null 2>/dev/null | iconv -f UTF-16 -t UTF-8 | tr -d '\r'
}
# Waits for a condition, up to a bound that only a broken run reaches.
wait_for() {
  local what=$1 seconds=$2
  shift 2
  for _ in $(seq $((seconds * 5))); do
    if "$@"; then return 0; fi
    sleep 0.2
  done
  fail "$what (not within $seconds s)"
}

rm -rf "$work" && mkdir -p "$work/app" "$work/fake" "$prefix"
cp "$package/Kelvora.exe" "$package/kelvora-service.exe" "$work/app/"
x86_64-w64-mingw32-g++-posix -std=c++20 -static -mwindows -o "$work/fake/msedge.exe" "$here/record_arguments.cpp"
cp "$work/fake/msedge.exe" "$work/fake/browser.exe"
# One wine server for the whole test; every standard handle away from the caller's pipes.
"$wineserver" -p </dev/null >/dev/null 2>&1
trap 'kill "${slow_pid:-}" 2>/dev/null || true; "$wineserver" -k </dev/null >/dev/null 2>&1 || true' EXIT
"$wine" cmd /c exit 0 </dev/null >"$work/boot.log" 2>&1 || { cat "$work/boot.log"; fail "wine did not start"; }
wine_started=1
windows_path() { "$wine" winepath.exe -w "$1" 2>/dev/null | tr -d '\r'; }
reg() { "$wine" reg "$@" </dev/null >/dev/null 2>&1; }
app_paths='HKLM\Software\Microsoft\Windows\CurrentVersion\App Paths\msedge.exe'
http_handler='HKLM\Software\Classes\http\shell\open\command'
kelvora=$(windows_path "$work/app/Kelvora.exe")
# No runtime, whatever an earlier test in this prefix registered.
code='{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}'
reg delete "HKLM\\Software\\WOW6432Node\\Microsoft\\EdgeUpdate\\Clients\\$code" /f || true
reg delete "HKLM\\Software\\WOW6432Node\\Microsoft\\EdgeUpdate\\ClientState\\$code" /f || true

start_kelvora() {
  "$wine" "$kelvora" </dev/null >"$work/kelvora.log" 2>&1 &
  kelvora_pid=$!
}
# Closes the sentence as the user would (WM_CLOSE to the program's windows: every running
# Kelvora.exe, or the one of the Windows process id given) and waits for the end.
close_kelvora() {
  local pid=${1:-$kelvora_pid} which=(/im Kelvora.exe)
  [ -n "${2:-}" ] && which=(/pid "$2")
  "$wine" taskkill "${which[@]}" </dev/null >/dev/null 2>&1 || true
  wait_for "Kelvora.exe ends once its sentence is closed" 60 bash -c "! kill -0 $pid 2>/dev/null"
}
# The Windows process ids of the running Kelvora.exe.
kelvora_windows_pids() { windows_processes | awk '$1 == "Kelvora.exe" { print $2 }'; }
recorded() { [ -f "$work/fake/$1.exe.txt" ]; }

echo "== nothing serves, Edge registered"
reg add "$app_paths" /ve /d "$(windows_path "$work/fake/msedge.exe")" /f
reg add "$http_handler" /ve /d "\"$(windows_path "$work/fake/browser.exe")\" \"%1\"" /f
start_kelvora
wait_for "msedge is started with the portal" 120 recorded msedge
[ "$(cat "$work/fake/msedge.exe.txt")" = "--app=$portal" ] || fail "msedge was given: $(cat "$work/fake/msedge.exe.txt")"
answers || fail "the bundled service does not answer at $portal"
recorded browser && fail "the default browser was started as well"
kill -0 "$kelvora_pid" 2>/dev/null || fail "Kelvora.exe ended before its sentence was closed"
first_pid=$kelvora_pid first_windows_pid=$(kelvora_windows_pids)
[[ $first_windows_pid =~ ^[0-9]+$ ]] || fail "wmic does not show one Kelvora.exe: $first_windows_pid"
rm "$work/fake/msedge.exe.txt"
start_kelvora
wait_for "a second Kelvora.exe opens a second browser window" 120 recorded msedge
[ "$(cat "$work/fake/msedge.exe.txt")" = "--app=$portal" ] || fail "msedge was given: $(cat "$work/fake/msedge.exe.txt")"
kill -0 "$first_pid" 2>/dev/null || fail "a second Kelvora.exe ended the first"
close_kelvora "$first_pid" "$first_windows_pid"
kill -0 "$kelvora_pid" 2>/dev/null || fail "the second Kelvora.exe did not stay until its sentence was closed"
answers || fail "closing the first Kelvora.exe stopped the service while the second runs"
close_kelvora
wait_for "the service Kelvora.exe started stops with the last one" 30 bash -c "! curl -fs -o /dev/null --max-time 2 '${portal}api/auth/google/config'"

echo "== the service serves already, no Edge"
reg delete "$app_paths" /f
rm -f "$work/fake/"*.txt
"$wine" "$(windows_path "$work/app/kelvora-service.exe")" serve --port "$port" --quiet </dev/null >"$work/service.log" 2>&1 &
service_pid=$!
wait_for "the service started by the test answers" 120 answers
start_kelvora
wait_for "the default browser is started with the portal" 120 recorded browser
[ "$(cat "$work/fake/browser.exe.txt")" = "$portal" ] || fail "the browser was given: $(cat "$work/fake/browser.exe.txt")"
recorded msedge && fail "msedge was started without being registered"
close_kelvora
answers || fail "Kelvora.exe stopped a service it had not started"
kill -INT "$service_pid" 2>/dev/null || true
wait "$service_pid" 2>/dev/null || true

echo "== a service slow to answer"
rm -f "$work/fake/"*.txt
# Answers each request after 4 s (within curl's 5 s): slower than any service on an idle machine.
python3 - "$port" >"$work/slow.log" 2>&1 <<'PY' &
import http.server, sys, time
class Slow(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        time.sleep(4)
        self.send_response(200)
        self.send_header("Content-Length", "2")
        self.end_headers()
        self.wfile.write(b"{}")
    def log_message(self, *_):
        pass
http.server.ThreadingHTTPServer(("127.0.0.1", int(sys.argv[1])), Slow).serve_forever()
PY
slow_pid=$!
wait_for "the slow stand-in answers" 60 answers
start_kelvora
wait_for "the default browser is started with the portal" 120 recorded browser
[ "$(cat "$work/fake/browser.exe.txt")" = "$portal" ] || fail "the browser was given: $(cat "$work/fake/browser.exe.txt")"
windows_processes | grep -q kelvora-service && fail "a second service was started beside the one that listens"
close_kelvora
kill "$slow_pid" 2>/dev/null || true
wait "$slow_pid" 2>/dev/null || true
echo "desktop fallback under wine: Edge app window, default browser, service started and stopped with the last of the programs that run, a slow service waited for"
