#!/bin/bash
# Installs the Debian package on a freshly debootstrapped Debian 12 (minbase) and runs it
# there the way a user would, headless: the local service, the desktop host under Xvfb with
# its voice engine, a screenshot of the start page, then SIGTERM and removal.
#
# This machine has every library already, so only a clean root shows whether the package's
# Depends/Recommends are complete. It downloads a whole Debian system, so it is not part of
# `make test` or CI. Needs root, debootstrap, unshare and ip (iproute2).
#
#   sudo packaging/tests/clean-install.sh [path/to/velmora_*.deb]
#
# Environment:
#   RECOMMENDS=yes|no   install with or without Recommends (default yes, as apt does)
#   OUT_DIR             where logs, the summary and the screenshot go
#                       (default /tmp/velmora-clean-install-out)
#   CACHE_DIR           keeps the debootstrap tarball between runs
#                       (default /var/cache/velmora-clean-install)
#   MIRROR, SECURITY_MIRROR   Debian mirrors (default: the ones this machine's apt uses)
#   KEEP_ROOT=1         leave the chroot in place (its path is printed) instead of deleting it
#   RUN_SECONDS         how long the desktop host runs before it is stopped (default 20)
#
# Exit status: 0 when every check passed, 1 when any failed (the summary lists them).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)

# Every mount below is made in a private mount namespace of our own: bind mounts of /dev
# cannot propagate back to the machine, and nothing outlives the script even if the
# unmount trap itself is cut short.
if [ -z "${VELMORA_CLEAN_INSTALL_NS:-}" ]; then
  [ "$(id -u)" -eq 0 ] || { echo "clean-install: run as root" >&2; exit 2; }
  VELMORA_CLEAN_INSTALL_NS=1 exec unshare --mount --propagation private -- bash "$0" "$@"
fi

deb=${1:-}
if [ -z "$deb" ]; then
  deb=$(ls -1t "$repo"/build/package/velmora_*_amd64.deb 2>/dev/null | head -n1 || true)
fi
[ -n "$deb" ] && [ -f "$deb" ] || { echo "clean-install: no .deb given or found in build/package" >&2; exit 2; }
deb=$(readlink -f "$deb")

for tool in debootstrap unshare ip chroot; do
  command -v "$tool" >/dev/null || { echo "clean-install: $tool is missing (apt-get install debootstrap iproute2)" >&2; exit 2; }
done

RECOMMENDS=${RECOMMENDS:-yes}
OUT_DIR=${OUT_DIR:-/tmp/velmora-clean-install-out}
CACHE_DIR=${CACHE_DIR:-/var/cache/velmora-clean-install}
RUN_SECONDS=${RUN_SECONDS:-20}
SUITE=bookworm

# The mirrors this machine's apt uses (deb822 .sources or one-line sources.list).
apt_uris() {
  cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources 2>/dev/null |
    sed -n -e 's/^URIs:[[:space:]]*//p' -e 's/^deb[[:space:]]\+\(\[[^]]*\][[:space:]]\+\)\?\([^[:space:]]\+\).*/\2/p' |
    tr ' ' '\n'
}
MIRROR=${MIRROR:-$(apt_uris | grep -E '/debian/?$' | head -n1 || true)}
MIRROR=${MIRROR:-http://deb.debian.org/debian}
SECURITY_MIRROR=${SECURITY_MIRROR:-$(apt_uris | grep -E '/debian-security/?$' | head -n1 || true)}
SECURITY_MIRROR=${SECURITY_MIRROR:-http://deb.debian.org/debian-security}

mkdir -p "$OUT_DIR" "$CACHE_DIR"
rm -f "$OUT_DIR"/*
summary="$OUT_DIR/summary.txt"
failures=0
note() { echo "$*" | tee -a "$summary"; }
pass() { note "PASS  $*"; }
fail() { note "FAIL  $*"; failures=$((failures + 1)); }
step() { echo; echo "=== $* ==="; }

root=$(mktemp -d /tmp/velmora-clean-root.XXXXXX)
# mktemp makes it 0700, which would lock every user but root (and apt's _apt) out of "/".
chmod 755 "$root"
mounted=()
cleanup() {
  local status=$?
  # Anything still running from the chroot holds its mounts: end it first.
  local pid
  for pid in $(ls /proc | grep -E '^[0-9]+$'); do
    if [ "$(readlink "/proc/$pid/root" 2>/dev/null)" = "$root" ]; then kill -KILL "$pid" 2>/dev/null || true; fi
  done
  local i
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
    umount "${mounted[i]}" 2>/dev/null || umount -l "${mounted[i]}" 2>/dev/null || true
  done
  if [ -n "${KEEP_ROOT:-}" ]; then
    echo "clean-install: chroot kept at $root"
  elif ! grep -q " $root" /proc/self/mounts; then
    rm -rf --one-file-system "$root"
  else
    echo "clean-install: $root still has mounts; not deleted" >&2
  fi
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

mount_into() { # mount_into TARGET mount-args...
  local target=$1; shift
  mkdir -p "$target"
  mount "$@" "$target"
  mounted+=("$target")
}

in_root() { chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root \
  LANG=C.UTF-8 DEBIAN_FRONTEND=noninteractive "$@"; }

note "package: $deb ($(stat -c %s "$deb") bytes)"
note "mirror: $MIRROR  security: $SECURITY_MIRROR  recommends: $RECOMMENDS"

step "debootstrap $SUITE (minbase) into $root"
tarball="$CACHE_DIR/$SUITE-minbase.tgz"
if [ ! -s "$tarball" ]; then
  debootstrap --variant=minbase --make-tarball="$tarball.part" "$SUITE" "$root.tarball" "$MIRROR" \
    >"$OUT_DIR/debootstrap-download.log" 2>&1 || { tail -n 20 "$OUT_DIR/debootstrap-download.log"; exit 1; }
  mv "$tarball.part" "$tarball"
fi
debootstrap --variant=minbase --unpack-tarball="$tarball" "$SUITE" "$root" "$MIRROR" \
  >"$OUT_DIR/debootstrap.log" 2>&1 || { tail -n 20 "$OUT_DIR/debootstrap.log"; exit 1; }
note "base system: $(in_root dpkg-query -W -f '.\n' | wc -l) packages, $(du -sh --exclude=proc "$root" | cut -f1)"

step "mount /proc /sys /dev /dev/pts /dev/shm /run"
mount_into "$root/proc" -t proc proc
mount_into "$root/sys" -t sysfs sysfs
mount_into "$root/dev" --bind /dev
mount_into "$root/dev/pts" --bind /dev/pts
mount_into "$root/dev/shm" -t tmpfs -o mode=1777,nosuid,nodev shm
mount_into "$root/run" -t tmpfs -o mode=0755,nosuid,nodev run

# apt as a user of Debian 12 has it: the release, its updates and security.
cat >"$root/etc/apt/sources.list" <<EOF
deb $MIRROR $SUITE main
deb $MIRROR $SUITE-updates main
deb $SECURITY_MIRROR $SUITE-security main
EOF
cp /etc/resolv.conf "$root/etc/resolv.conf"
# No init in a chroot: keep maintainer scripts from starting daemons.
printf '#!/bin/sh\nexit 101\n' >"$root/usr/sbin/policy-rc.d"
chmod 755 "$root/usr/sbin/policy-rc.d"
mkdir -p "$root/velmora-test/out"
cp "$deb" "$root/velmora-test/"
chmod 755 "$root/velmora-test"
chmod 644 "$root/velmora-test/"*.deb
cp "$here/clean-install-session.sh" "$root/velmora-test/session.sh"
debname=/velmora-test/$(basename "$deb")

step "apt-get update"
in_root apt-get update >"$OUT_DIR/apt-update.log" 2>&1 || { tail -n 20 "$OUT_DIR/apt-update.log"; fail "apt-get update"; exit 1; }

step "what apt would install (with and without Recommends)"
for mode in with without; do
  flag=; [ "$mode" = without ] && flag=--no-install-recommends
  # --assume-no prints the whole plan and its sizes, then aborts.
  in_root apt-get install $flag --assume-no "$debname" >"$OUT_DIR/apt-plan-$mode-recommends.log" 2>&1 || true
  note "plan $mode Recommends: $(grep -E '^[0-9]+ upgraded' "$OUT_DIR/apt-plan-$mode-recommends.log" || echo 'no summary')"
  note "  $(grep -E '^Need to get' "$OUT_DIR/apt-plan-$mode-recommends.log" || true)"
  note "  $(grep -E '^After this operation' "$OUT_DIR/apt-plan-$mode-recommends.log" || true)"
done

step "apt-get install $debname (Recommends: $RECOMMENDS)"
flag=; [ "$RECOMMENDS" = no ] && flag=--no-install-recommends
if in_root apt-get install -y $flag "$debname" >"$OUT_DIR/apt-install.log" 2>&1; then
  pass "apt-get install resolved every dependency and installed the package"
else
  tail -n 30 "$OUT_DIR/apt-install.log"
  fail "apt-get install (see apt-install.log)"
  exit 1
fi
note "  $(grep -E '^[0-9]+ upgraded' "$OUT_DIR/apt-install.log")"
note "  $(grep -E '^Need to get' "$OUT_DIR/apt-install.log" || true)"
note "  $(grep -E '^After this operation' "$OUT_DIR/apt-install.log" || true)"
if grep -qiE '^(E:|W:)|dpkg: error|error processing' "$OUT_DIR/apt-install.log"; then
  note "  apt/dpkg warnings or errors:"
  grep -iE '^(E:|W:)|dpkg: error|error processing' "$OUT_DIR/apt-install.log" | sed 's/^/    /' | tee -a "$summary"
fi
in_root dpkg-query -W -f '${db:Status-Abbrev} ${Package} ${Version}\n' velmora | tee -a "$summary"

# The postinst enables the user unit for everyone where systemd is installed (apt may pull it
# in with the Recommends); the unit itself cannot run in a chroot.
if in_root test -x /usr/bin/systemctl; then
  enabled=$(in_root systemctl --global is-enabled velmora-service.service 2>&1 || true)
  if [ "$enabled" = enabled ]; then pass "user unit enabled for every user (systemctl --global)"; else fail "user unit not enabled globally: $enabled"; fi
else
  note "NOTE  systemd not installed in the chroot: the postinst had no unit to enable"
fi

step "shared libraries of the installed programs"
for bin in /usr/lib/velmora/velmora /usr/lib/velmora/engine/velmora-engine /usr/bin/velmora-service; do
  missing=$(in_root ldd "$bin" 2>&1 | grep -F 'not found' || true)
  if [ -z "$missing" ]; then pass "ldd $bin: every library found"; else fail "ldd $bin: $missing"; fi
done
if in_root test -d /usr/share/pocketsphinx/model/en-us; then
  pass "speech model /usr/share/pocketsphinx/model/en-us present"
else
  fail "speech model /usr/share/pocketsphinx/model/en-us missing"
fi

step "test-only extras: Xvfb, xauth, dbus-x11, curl, procps, imagemagick, tesseract"
in_root apt-get install -y --no-install-recommends xvfb xauth dbus-x11 curl procps imagemagick \
  tesseract-ocr tesseract-ocr-eng \
  >"$OUT_DIR/apt-test-extras.log" 2>&1 || { tail -n 20 "$OUT_DIR/apt-test-extras.log"; fail "installing test extras"; exit 1; }

step "run as a user, in a network namespace of its own"
# The chroot shares this machine's network; a namespace of its own keeps its 8750/8751/12393
# apart from whatever the machine runs, and the UI keeps talking to its usual ports. The pid
# namespace ends every process the run leaves when its shell exits.
session_status=0
unshare --net --pid --fork --mount-proc="$root/proc" -- \
  sh -c 'ip link set lo up && exec chroot "$1" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin \
           LANG=C.UTF-8 RUN_SECONDS="$2" /bin/bash /velmora-test/session.sh' \
  sh "$root" "$RUN_SECONDS" >"$OUT_DIR/session.log" 2>&1 || session_status=$?
cp -r --preserve=timestamps "$root/velmora-test/out/." "$OUT_DIR/"
if [ -f "$OUT_DIR/session-summary.txt" ]; then
  tee -a "$summary" <"$OUT_DIR/session-summary.txt"
  failures=$((failures + $(grep -c '^FAIL' "$OUT_DIR/session-summary.txt" || true)))
fi
if [ "$session_status" -ne 0 ] && ! grep -q '^FAIL' "$OUT_DIR/session-summary.txt" 2>/dev/null; then
  fail "the session ended with status $session_status"
fi

step "apt-get remove velmora"
user_home=$(in_root getent passwd candidate | cut -d: -f6)
if in_root apt-get remove -y velmora >"$OUT_DIR/apt-remove.log" 2>&1; then
  pass "apt-get remove velmora"
else
  tail -n 20 "$OUT_DIR/apt-remove.log"
  fail "apt-get remove velmora (see apt-remove.log)"
fi
note "after removal: dpkg status of velmora: $(in_root dpkg-query -W -f '${db:Status-Abbrev}' velmora 2>/dev/null || echo 'unknown to dpkg (nothing kept, nothing to purge)')"
autoremovable=$(sed -n '/no longer required/,/^Use /p' "$OUT_DIR/apt-remove.log" | grep '^  ' | wc -w)
note "after removal: apt would now autoremove $autoremovable packages it installed for velmora"
# Top-level leftovers only: a folder named for the app stands for everything in it.
left=$(chroot "$root" find / -xdev \( -path /velmora-test -o -path /proc \) -prune -o \
         -iname '*velmora*' -print -prune 2>/dev/null | sort || true)
if [ -n "$left" ]; then
  note "after removal, left behind:"
  echo "$left" | sed 's/^/    /' | tee -a "$summary"
else
  note "after removal, nothing named *velmora* is left"
fi
for path in /usr/lib/velmora /usr/bin/velmora /usr/bin/velmora-service \
            /usr/lib/systemd/user/velmora-service.service \
            /usr/share/applications/com.velmora.app.desktop; do
  if [ -e "$root$path" ] || [ -L "$root$path" ]; then fail "packaged path $path still present after removal"; fi
done
[ -n "$user_home" ] && note "  (user files under $user_home are the user's own, kept by design)"

echo
if [ "$failures" -eq 0 ]; then note "RESULT: every check passed"; else note "RESULT: $failures check(s) failed"; fi
echo "logs and screenshot: $OUT_DIR"
[ "$failures" -eq 0 ]
