#!/bin/sh
# Runs a test program on a private virtual X display, 1600 x 1200 unless $VORN_XVFB_SCREEN names
# another screen ("WxHxDEPTH"). Exits 77 (CTest: skipped) with a message when Xvfb is not
# installed.
if ! command -v xvfb-run >/dev/null 2>&1 || ! command -v Xvfb >/dev/null 2>&1; then
  echo "SKIPPED: Xvfb is not installed (Debian package xvfb); the X11 window tests need it." >&2
  exit 77
fi
exec xvfb-run -a -s "-screen 0 ${VORN_XVFB_SCREEN:-1600x1200x24} -nolisten tcp -noreset" "$@"
