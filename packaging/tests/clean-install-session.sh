#!/bin/bash
# Runs inside the clean-install chroot, as root, in a network and pid namespace of its own
# (see clean-install.sh). Creates an ordinary user and, as that user, starts the local
# service and the desktop host under Xvfb with a private D-Bus session, checks both and the
# voice engine the host starts, takes a screenshot, then stops the host with SIGTERM and
# checks its engine went with it. Results: /velmora-test/out/session-summary.txt.
set -uo pipefail

out=/velmora-test/out
summary=$out/session-summary.txt
: >"$summary"
failures=0
note() { echo "$*" | tee -a "$summary"; }
pass() { note "PASS  $*"; }
fail() { note "FAIL  $*"; failures=$((failures + 1)); }
RUN_SECONDS=${RUN_SECONDS:-20}

user=candidate
useradd --create-home --shell /bin/bash "$user"
uid=$(id -u "$user")
home=$(getent passwd "$user" | cut -d: -f6)
# No logind here: make the runtime directory a login would.
install -d -m 0700 -o "$user" -g "$user" "/run/user/$uid"
chown "$user:" "$out"

as_user() {
  runuser -u "$user" -- env -i PATH=/usr/local/bin:/usr/bin:/bin HOME="$home" USER="$user" \
    LOGNAME="$user" LANG=C.UTF-8 XDG_RUNTIME_DIR="/run/user/$uid" "$@"
}

# wait_for SECONDS COMMAND...: true once COMMAND succeeds.
wait_for() {
  local deadline=$((SECONDS + $1)); shift
  until "$@" >/dev/null 2>&1; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.5
  done
}

# No systemd in a chroot, so the user unit cannot run here: start the service by hand, as
# docs/install.md tells people without systemd to do.
note "NOTE  user unit not exercised (systemd does not run as init in a chroot); velmora-service started by hand"
as_user sh -c 'exec velmora-service' >"$out/service.log" 2>&1 &
service_pid=$!
if wait_for 15 curl -fsS http://localhost:8750/v1/client-config; then
  pass "service answers GET http://localhost:8750/v1/client-config: $(curl -sS http://localhost:8750/v1/client-config)"
else
  fail "service does not answer on 8750 (service.log: $(tail -n 3 "$out/service.log" | tr '\n' ' '))"
fi
site_status=$(curl -s -o /dev/null -w '%{http_code}' http://localhost:8751/ || true)
if [ "$site_status" = 200 ]; then pass "web site answers http://localhost:8751/ (200)"; else fail "web site http://localhost:8751/ answered '$site_status'"; fi

# The host under a virtual display and a private session bus, as a desktop session has.
as_user xvfb-run --server-num=99 --auth-file="$home/.Xauthority" \
  --server-args='-screen 0 1280x800x24 -nolisten tcp' \
  dbus-run-session -- velmora >"$out/host.log" 2>&1 &
run_pid=$!

host_pid() { pgrep -u "$user" -x velmora | head -n1; }
engine_pids() { pgrep -u "$user" -f '^/usr/lib/velmora/engine/velmora-engine' || true; }

if wait_for 60 grep -q 'start page loaded' "$out/host.log"; then
  pass "host log: $(grep -m1 'start page loaded' "$out/host.log")"
else
  fail "host log never said the start page loaded (last lines: $(tail -n 5 "$out/host.log" | tr '\n' ' '))"
fi
hpid=$(host_pid)
if [ -n "$hpid" ]; then pass "host process running (pid $hpid, $(readlink "/proc/$hpid/exe"))"; else fail "no host process"; fi

if wait_for 20 sh -c "pgrep -u $user -f '^/usr/lib/velmora/engine/velmora-engine' >/dev/null"; then
  epid=$(engine_pids | head -n1)
  eppid=$(ps -o ppid= -p "$epid" | tr -d ' ')
  if [ -n "$hpid" ] && [ "$eppid" = "$hpid" ]; then
    pass "engine running as the host's child (pid $epid, parent $eppid): $(ps -o args= -p "$epid")"
  else
    fail "engine running (pid $epid) but its parent is $eppid, not the host ($hpid)"
  fi
else
  fail "no /usr/lib/velmora/engine/velmora-engine process"
fi
if wait_for 10 curl -fsS http://localhost:12393/health; then
  pass "engine answers GET http://localhost:12393/health: $(curl -sS http://localhost:12393/health)"
else
  fail "engine does not answer http://localhost:12393/health"
fi

# Let the page settle (it checks the service and the engine after load), then look at it.
sleep "$RUN_SECONDS"
if as_user env DISPLAY=:99 XAUTHORITY="$home/.Xauthority" import -window root "$out/screenshot.png"; then
  pass "screenshot taken: screenshot.png"
  # Read the screen as a person would: the release build has no automation hook to ask.
  # Grey and doubled, the white-on-black button reads reliably too; spaces are not compared.
  convert "$out/screenshot.png" -colorspace Gray -resize 200% /tmp/ocr-input.png
  tesseract /tmp/ocr-input.png "$out/screenshot" >/dev/null 2>&1
  screen_text=$(tr -s '[:space:]' ' ' <"$out/screenshot.txt" 2>/dev/null)
  squeeze() { tr -d '[:space:]' | tr '[:upper:]' '[:lower:]'; }
  screen_squeezed=$(squeeze <<<"$screen_text")
  missing_texts=""
  for text in "Your interview, on your time." "Join an interview" "Sign in"; do
    [[ "$screen_squeezed" == *"$(squeeze <<<"$text")"* ]] || missing_texts+=" \"$text\""
  done
  if [ -z "$missing_texts" ]; then
    pass "the screen shows the start page (\"Your interview, on your time.\", Join an interview, Sign in)"
  else
    fail "the screen lacks$missing_texts; it reads: $(head -c 300 <<<"$screen_text")"
  fi
else
  fail "screenshot failed"
fi
ps -u "$user" -o pid,ppid,rss,args >"$out/processes.txt"

hpid=$(host_pid)
if [ -n "$hpid" ]; then
  kill -TERM "$hpid"
  if wait_for 15 sh -c "! kill -0 $hpid"; then pass "host exited after SIGTERM"; else fail "host still running 15 s after SIGTERM"; fi
  if wait_for 10 sh -c "! pgrep -u $user -f '^/usr/lib/velmora/engine/velmora-engine'"; then
    pass "engine gone after the host quit"
  else
    fail "engine still running after the host quit: $(engine_pids | tr '\n' ' ')"
  fi
else
  fail "host was no longer running before SIGTERM"
fi
wait "$run_pid" 2>/dev/null
note "INFO  xvfb-run exit status: $?"

spid=$(pgrep -u "$user" -x velmora-service | head -n1)
if [ -n "$spid" ]; then
  kill -TERM "$spid"
  if wait_for 10 sh -c "! kill -0 $spid"; then
    wait "$service_pid" 2>/dev/null
    pass "service exited after SIGTERM (status $?)"
  else
    fail "service still running 10 s after SIGTERM"
  fi
else
  fail "service was no longer running at the end"
fi
note "INFO  what the run left in the user's home (three levels):"
find "$home" -mindepth 1 -maxdepth 3 -not -name .Xauthority -not -path '*/mesa_shader_cache/*' \
  -printf '        ~/%P\n' | sort | tee -a "$summary"

[ "$failures" -eq 0 ]
