# Sourced by the test and fuzz commands. vorn_run_tmpdir NAME BUILD points TMPDIR at a folder for
# this run's temporary files (test homes, test folders, the fuzz targets' folders), made empty: a
# program ended by a time-out or a kill removes nothing, and what it left goes with the next run.
# The folder lies in $TMPDIR (/tmp when unset) and is named after the build folder, so that two
# checkouts running their tests at the same time keep apart. When the shell ends, the folder goes
# if nothing was left in it. Others may pass through it (not list it), as the permission tests'
# other user must to reach a folder of theirs inside.
vorn_run_tmpdir() {
  local folder
  folder="${TMPDIR:-/tmp}/$1_$(printf '%s' "$2" | cksum | cut -d ' ' -f 1)"
  rm -rf "$folder" && mkdir -m 711 "$folder" || return
  export TMPDIR="$folder"
  trap 'rmdir "$TMPDIR" 2>/dev/null || true' EXIT
}
