#!/bin/sh
# Compiles the host's resource script with the mingw tools, links it into a
# small GUI program and checks what Windows will find in the image; or, given a
# built program (the desktop program of the Windows package), checks that one.
#   check_resources.sh <rc file> <work folder> <product name> [<program>]
# Exits 77 (skipped) when the program given is not built (make windows).
set -eu
rc=$1 work=$2 product=$3 program=${4:-}
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$work"
fail() { echo "FAIL: $*" >&2; exit 1; }

if [ -n "$program" ]; then
  [ -f "$program" ] || { echo "$program is not built (make windows): skipped"; exit 77; }
  cp "$program" "$work/tiny.exe"
else
  x86_64-w64-mingw32-windres -O coff -i "$rc" -o "$work/kelvora.res.o"
  x86_64-w64-mingw32-g++-posix -std=c++20 -static -mwindows -o "$work/tiny.exe" "$here/tiny_gui.cpp" "$work/kelvora.res.o"
fi

listing=$(wrestool -l "$work/tiny.exe")
echo "$listing"
echo "$listing" | grep -q -- "--type=14 --name=32512" || fail "no icon group 32512"
icons=$(echo "$listing" | grep -c -- "--type=3 ") || true
[ "$icons" -eq 6 ] || fail "expected 6 icon images, found $icons"
wrestool -x --type=14 --name=32512 "$work/tiny.exe" > "$work/group.ico"
# The group's directory: six entries of 32 bits each, with the six sizes.
python3 - "$work/group.ico" <<'PY' || fail "icon group sizes"
import struct, sys
data = open(sys.argv[1], 'rb').read()
_, kind, count = struct.unpack_from('<HHH', data, 0)
# wrestool gives a raw group directory (14-byte entries) or a rebuilt .ico (16-byte entries).
stride = 14 if len(data) == 6 + 14 * count else 16
entries = [struct.unpack_from('<BBBBHHI', data, 6 + stride * i) for i in range(count)]
sizes = sorted((e[0] or 256) for e in entries)
bits = {e[5] for e in entries}
assert kind == 1 and sizes == [16, 24, 32, 48, 64, 256] and bits == {32}, (kind, sizes, bits)
PY

wrestool -x --raw --type=16 "$work/tiny.exe" > "$work/version.bin"
python3 - "$work/version.bin" "$product" <<'PY' || fail "version strings"
import sys
text = open(sys.argv[1], 'rb').read().decode('utf-16-le', 'replace')
words = [w for w in text.split('\0') if w]
expected = {'CompanyName': 'kelvora', 'FileDescription': sys.argv[2], 'ProductName': sys.argv[2],
            'FileVersion': '0.1.0', 'ProductVersion': '0.1.0'}
for key, value in expected.items():
    # Each string block starts with its lengths and type, then the key, then the value.
    found = [words[i + 1] for i in range(len(words) - 1) if words[i].endswith(key)]
    assert found == [value], (key, found)
PY
python3 - "$work/version.bin" <<'PY' || fail "fixed file version is not 0.1.0.0"
import sys
data = open(sys.argv[1], 'rb').read()
at = data.find(b'\xbd\x04\xef\xfe')
ms, ls = int.from_bytes(data[at+8:at+12], 'little'), int.from_bytes(data[at+12:at+16], 'little')
pms, pls = int.from_bytes(data[at+16:at+20], 'little'), int.from_bytes(data[at+20:at+24], 'little')
assert (ms, ls, pms, pls) == (0x00000001, 0, 0x00000001, 0), (hex(ms), hex(ls))
PY

manifest=$(wrestool -x --raw --type=24 --name=1 "$work/tiny.exe")
echo "$manifest" | grep -q 'name="Microsoft.Windows.Common-Controls"' || fail "manifest lacks common controls"
echo "$manifest" | grep -q 'version="6.0.0.0"' || fail "common controls version is not 6.0.0.0"
[ "$(echo "$manifest" | grep -c '<dependentAssembly>')" -eq 1 ] || fail "manifest holds more than one dependency"
if echo "$manifest" | grep -q -e trustInfo -e compatibility -e dpiAware; then fail "manifest holds more than the dependency"; fi

x86_64-w64-mingw32-objdump -p "$work/tiny.exe" | grep -q -E "^Subsystem[[:space:]]+0+2" || fail "not a GUI-subsystem image"
echo "Windows resources: icon group, version strings, manifest and GUI subsystem present"
