#!/usr/bin/env bash
# Installs a build tree into a temporary prefix (no root) and checks the layout a user's
# desktop relies on: the programs, the engine folder where the host looks for it, the
# .desktop entry with the velmora:// handler, icons, metainfo and the service's user unit.
#   check-install-layout.sh <build dir>
set -euo pipefail
build="${1:?usage: $0 <build dir>}"
tmp="$(mktemp -d -t velmora-install.XXXXXX)"
trap 'rm -rf "$tmp"' EXIT
prefix="$tmp/usr"
cmake --install "$build" --prefix "$prefix" >"$tmp/install.log" || { cat "$tmp/install.log"; exit 1; }

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

for f in bin/velmora-service lib/velmora/velmora lib/velmora/engine/velmora-engine \
         lib/velmora/engine/run_server.py; do
  [[ -f "$prefix/$f" && -x "$prefix/$f" ]] || fail "$f is missing or not executable"
done
for f in share/applications/com.velmora.app.desktop share/metainfo/com.velmora.app.metainfo.xml \
         lib/systemd/user/velmora-service.service share/doc/velmora/install.md \
         share/icons/hicolor/{32x32,128x128,256x256}/apps/com.velmora.app.png; do
  [[ -s "$prefix/$f" ]] || fail "$f is missing or empty"
done
for size in 32 128 256; do
  icon="$prefix/share/icons/hicolor/${size}x${size}/apps/com.velmora.app.png"
  [[ -f "$icon" ]] || continue
  # PNG width and height are the big-endian words at bytes 16 and 20.
  dims="$(od -An -tu1 -j16 -N8 "$icon" | awk '{print $3*256+$4 "x" $7*256+$8}')"
  [[ "$dims" == "${size}x${size}" ]] || fail "icon ${size}x${size} is $dims"
done

# bin/velmora is a relative symlink, so the tree can move; the host resolves its own path
# through it and looks for engine/run_server.py beside the real executable.
link="$prefix/bin/velmora"
if [[ ! -L "$link" ]]; then
  fail "bin/velmora is not a symlink"
elif [[ "$(readlink "$link")" == /* ]]; then
  fail "bin/velmora points at an absolute path: $(readlink "$link")"
else
  host_dir="$(dirname "$(readlink -f "$link")")"
  [[ -f "$host_dir/engine/run_server.py" ]] ||
    fail "the host in $host_dir has no engine/run_server.py beside it"
  [[ -x "$host_dir/engine/velmora-engine" ]] ||
    fail "the host in $host_dir has no executable engine/velmora-engine beside it"
fi

desktop="$prefix/share/applications/com.velmora.app.desktop"
if [[ -f "$desktop" ]]; then
  desktop-file-validate "$desktop" || fail "the .desktop entry does not validate"
  grep -qx 'MimeType=x-scheme-handler/velmora;' "$desktop" || fail "no velmora:// handler in the .desktop entry"
  grep -q '^Exec=velmora %u$' "$desktop" || fail "the .desktop entry does not start velmora with the link"
fi
if command -v appstreamcli >/dev/null; then
  appstreamcli validate --no-net --pedantic "$prefix/share/metainfo/com.velmora.app.metainfo.xml" >"$tmp/as.log" 2>&1 ||
    { cat "$tmp/as.log" >&2; fail "the metainfo does not validate"; }
fi

((failures == 0)) || exit 1
echo "install layout OK"
