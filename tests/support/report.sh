# shellcheck shell=bash
# The report of a test script that runs many checks and goes on after a
# failure: a line for each check, passed or failed, and a summary at the end.
#
#   source "$root/tests/support/report.sh" NAME    (NAME begins the verdicts)
#
#   section TITLE          a heading
#   pass WHAT              one check passed
#   fail WHAT [DETAILS]    one check failed, DETAILS indented beneath it
#   die WHY                a failure after which nothing can be checked: exit 1
#   report_summary         the failures listed and counted; status 0 when none
#
# The count of checks passed is in $passed, the checks failed in ${failed[@]}.

report_name=${1:?"report.sh: the name of the report is missing"}
passed=0
failed=()

section() { printf '\n== %s\n' "$*"; }
pass() {
  passed=$((passed + 1))
  printf '  ok    %s\n' "$1"
}
fail() {
  failed+=("$1")
  printf '  FAIL  %s\n' "$1"
  if [ $# -gt 1 ] && [ -n "$2" ]; then printf '%s\n' "$2" | sed 's/^/          /'; fi
}
die() {
  printf '\n%s: FAILED: %s\n' "$report_name" "$*"
  exit 1
}
report_summary() {
  section "summary"
  if [ "${#failed[@]}" -gt 0 ]; then
    printf 'failed:\n'
    printf '  %s\n' "${failed[@]}"
  fi
  printf '%s: %d passed, %d failed\n' "$report_name" "$passed" "${#failed[@]}"
  [ "${#failed[@]}" -eq 0 ]
}
