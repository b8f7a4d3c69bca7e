# The Debian packages a script needs, installed when missing. Sourced by
# .ci/run, .ci/release_check.sh and the Windows and cross-build test scripts:
#
#   missing_packages PACKAGE...   each of them not installed, a line each
#   install_missing PACKAGE...    installs those missing with apt-get (the
#                                 package lists updated once per script);
#                                 fails when apt-get does
missing_packages() {
  local package
  for package in "$@"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || printf '%s\n' "$package"
  done
}

install_missing() {
  local missing=()
  mapfile -t missing < <(missing_packages "$@")
  [ "${#missing[@]}" -gt 0 ] || return 0
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  if [ "${packages_updated:-no}" = no ]; then
    apt-get update -qq </dev/null >/dev/null || return 1
    packages_updated=yes
  fi
  apt-get install -y -qq --no-install-recommends "${missing[@]}" </dev/null >/dev/null
}
