# The Debian packages a script needs, installed when missing. Sourced by
# .ci/run, .ci/release_check.sh and the Windows and cross-build test scripts:
#
#   missing_packages PACKAGE...   each of them not installed, a line each
#   install_missing PACKAGE...    installs those missing with apt-get (the
#                                 package lists updated once per script),
#                                 through sudo when not run as root; says
#                                 nothing when none is missing; fails when
#                                 apt-get does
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
  # env sets DEBIAN_FRONTEND for apt-get alone, and through sudo, which
  # passes on none of our environment.
  local as_root=(env)
  if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null; then
      echo "Missing Debian packages: ${missing[*]}; install them as root (apt-get install ${missing[*]})" >&2
      return 1
    fi
    as_root=(sudo env)
  fi
  echo "Installing: ${missing[*]}"
  if [ "${packages_updated:-no}" = no ]; then
    "${as_root[@]}" DEBIAN_FRONTEND=noninteractive apt-get update -qq </dev/null >/dev/null || return 1
    packages_updated=yes
  fi
  "${as_root[@]}" DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" \
    </dev/null >/dev/null
}
