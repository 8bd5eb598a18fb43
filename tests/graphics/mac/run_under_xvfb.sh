#!/bin/sh
# Runs a test program on a private virtual X display, 1600 x 1200 unless $VORN_XVFB_SCREEN names
# another screen ("WxHxDEPTH"). Exits 77 (CTest: skipped) with a message when Xvfb is not
# installed; otherwise with the program's status (128 + the signal's number when one ended it).
#
# The X server and the program end with this script however it ends, a time-out's SIGKILL
# included: each starts with a parent-death signal (setpriv), then checks that this script is
# still its parent (it may have ended in between) before it becomes the real program. The server
# writes to a log of its own, never to the test runner's output, which an orphaned server would
# otherwise hold open; the log is shown when the server does not start.
#
# The program's temporary folders (its home, its tests' folders) go in a folder of this run, its
# TMPDIR, which goes with the run however it ends: a time-out's SIGKILL included, which CTest sends
# to every process of the test and which leaves nobody there to remove anything, and a signal to
# the whole process group (timeout(1), a closing terminal's SIGHUP, a SIGKILL to the group). So a
# cleaner outside the test's processes and in a session of its own (its parent ends at once, and no
# signal to the test's group reaches it) waits until the script, the server and the program have
# all gone, and removes the folder then: they hold the writing end of a pipe, the cleaner its
# reading end, and its read ends when the last of them has gone; then the cleaner ends too. It
# holds none of the runner's output (CTest would wait for it). The folder stays only when the
# cleaner itself is killed (a SIGKILL to every process, as when the machine or container stops),
# or when the script is killed in the instant between making the folder and starting the cleaner.
if ! command -v Xvfb >/dev/null 2>&1; then
  echo "SKIPPED: Xvfb is not installed (Debian package xvfb); the X11 window tests need it." >&2
  exit 77
fi
if ! command -v setpriv >/dev/null 2>&1 || ! command -v setsid >/dev/null 2>&1; then
  echo "run_under_xvfb.sh: setpriv and setsid (util-linux) are needed to tie the X server to the test" >&2
  exit 1
fi

script=$$
# $0 is this script's id; the fourth field of /proc/PID/stat the parent's.
tied='read -r _ _ _ parent _ </proc/$$/stat; [ "$parent" = "$0" ] || exit 126; exec "$@"'

work=$(mktemp -d "${TMPDIR:-/tmp}/vorn_xvfb_XXXXXX") || exit 1
mkdir "$work/tmp" && mkfifo "$work/display" "$work/alive" || { rm -rf "$work"; exit 1; }
# Descriptor 8 reads the pipe, 9 writes it (opened both ways first, so that neither open waits for
# the other end); children inherit 9. The cleaner takes 8 as it starts, so it cannot miss the end.
exec 9<>"$work/alive" 8<"$work/alive" 9>"$work/alive"
setsid -f /bin/sh -c 'read -r _; rm -rf "$1"' vorn_xvfb_cleaner "$work" <&8 >/dev/null 2>&1 8<&- 9>&-
exec 8<&-
rm -f "$work/alive"
# The server writes its display number to descriptor 3 once it accepts connections (or closes it
# by ending: then the number read is empty).
setpriv --pdeathsig TERM -- /bin/sh -c "$tied" "$script" \
  Xvfb -displayfd 3 -screen 0 "${VORN_XVFB_SCREEN:-1600x1200x24}" -nolisten tcp -noreset \
  3>"$work/display" >"$work/log" 2>&1 &
server=$!
number=
read -r number <"$work/display"
if [ -z "$number" ]; then
  echo "run_under_xvfb.sh: Xvfb did not start:" >&2
  cat "$work/log" >&2
  kill -TERM "$server" 2>/dev/null
  wait "$server"
  rm -rf "$work"
  exit 1
fi
# The server keeps its log open; the names go now.
rm -f "$work/log" "$work/display"

DISPLAY=":$number" TMPDIR="$work/tmp" setpriv --pdeathsig KILL -- /bin/sh -c "$tied" "$script" "$@"
status=$?
kill -TERM "$server" 2>/dev/null
wait "$server"
rm -rf "$work"
exit "$status"
