#!/usr/bin/env bash
# README.md's two set-up commands on a fresh Debian machine that has only git
# and sudo: a minimal Debian root made by debootstrap, with git and sudo
# added, a user who may use sudo, and a clone of this checkout's last commit
# in the user's home. The user runs the commands of README.md's first ```sh
# block in turn, as they stand: the first must install the packages that
# are missing and convert the sample grid; the second, with nothing missing
# any more, must say nothing of packages and pass every test.
#
#   tests/setup/run_fresh_machine_check.sh [SUITE]    (default bookworm)
#
# Run it as root (debootstrap, chroot, mount), with a Debian mirror
# reachable: DEBIAN_MIRROR, or else the one this machine's apt uses (the main
# archive of its sources, as tests/setup/apt_mirror.sh finds it). The root is
# made anew in FRESH_ROOT_DIR (default build/fresh-machine) and removed after
# a pass; after a failure it is kept, unmounted, with the logs beside it.
set -euo pipefail

suite="${1:-bookworm}"
repo="$(cd "$(dirname "$0")/../.." && pwd)"
root="${FRESH_ROOT_DIR:-$repo/build/fresh-machine}"
user=newcomer
fail() {
  echo "fresh machine check FAILED: $*" >&2
  exit 1
}
[ "$(id -u)" -eq 0 ] || fail "run it as root: it makes a Debian root with debootstrap and enters it with chroot"
mirror="${DEBIAN_MIRROR:-}"
if [ -z "$mirror" ]; then
  mirror="$(bash "$repo/tests/setup/apt_mirror.sh")" ||
    fail "no Debian main archive in this machine's apt sources: set DEBIAN_MIRROR to the Debian mirror to make the root from"
fi

source "$repo/.ci/packages.sh"
install_missing debootstrap git

# The machine's own /dev is never mounted into the root: it gets a /dev of
# its own, on a tmpfs, with the few devices the build and the tests use and a
# pseudo-terminal instance of its own.
mounted=()
unmount_all() {
  local i
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
    umount "${mounted[i]}" || echo "fresh machine check: could not unmount ${mounted[i]}" >&2
  done
  mounted=()
}
finish() {
  local status=$?
  unmount_all
  if [ "$status" -eq 0 ] && ! grep -q " $root/" /proc/mounts; then
    rm -rf --one-file-system "$root" "$root.logs"
  else
    echo "fresh machine check: root kept in $root, logs in $root.logs" >&2
  fi
}
trap finish EXIT
mount_in_root() {
  local target=$1
  shift
  mkdir -p "$target"
  mount "$@" "$target"
  mounted+=("$target")
}

grep -q " $root/" /proc/mounts && fail "something is still mounted under $root: unmount it first"
rm -rf --one-file-system "$root" "$root.logs"
mkdir -p "$root.logs"
# The mirror as shown: without any user name and password in it.
echo "== debootstrap $suite (minbase, git and sudo) from $(sed 's|//[^/@]*@|//|' <<<"$mirror") into $root"
debootstrap --variant=minbase --include=git,sudo "$suite" "$root" "$mirror" >"$root.logs/debootstrap.log" 2>&1 ||
  fail "debootstrap (log: $root.logs/debootstrap.log)"

mount_in_root "$root/proc" -t proc proc
mount_in_root "$root/dev" -t tmpfs -o mode=0755,nosuid dev
for device in "null 1 3" "zero 1 5" "full 1 7" "random 1 8" "urandom 1 9" "tty 5 0"; do
  read -r name major minor <<<"$device"
  mknod -m 0666 "$root/dev/$name" c "$major" "$minor"
done
mount_in_root "$root/dev/pts" -t devpts -o newinstance,ptmxmode=0666,mode=0620,gid=5 devpts
ln -s pts/ptmx "$root/dev/ptmx"
ln -s /proc/self/fd "$root/dev/fd"
for stream in "stdin 0" "stdout 1" "stderr 2"; do
  read -r name fd <<<"$stream"
  ln -s "/proc/self/fd/$fd" "$root/dev/$name"
done
mount_in_root "$root/dev/shm" -t tmpfs -o mode=1777,nosuid,nodev shm
cp /etc/resolv.conf "$root/etc/resolv.conf"
printf '127.0.1.1 %s\n' "$(hostname)" >>"$root/etc/hosts"

chroot "$root" useradd --create-home --shell /bin/bash "$user"
printf '%s ALL=(ALL) NOPASSWD: ALL\n' "$user" >"$root/etc/sudoers.d/$user"
chmod 0440 "$root/etc/sudoers.d/$user"
clone=/home/$user/grid2asc
git clone --quiet "$repo" "$root$clone"
chroot "$root" chown -R "$user:$user" "$clone"

mapfile -t commands < <(
  awk '/^```sh[[:space:]]*$/ { inside = 1; next }
       inside && /^```/      { exit }
       inside                { print }' "$root$clone/README.md" |
    grep -v -e '^[[:space:]]*#' -e '^[[:space:]]*$' || true)
[ "${#commands[@]}" -eq 2 ] || fail "README.md's first \`\`\`sh block holds ${#commands[@]} commands, not two"

for i in 0 1; do
  command=${commands[i]}
  log=$root.logs/command-$((i + 1)).log
  echo "== as $user, in a clone: $command"
  # su - : a login shell, with the user's own environment, as on a new machine.
  chroot "$root" su - "$user" -c "cd $clone && $command" </dev/null >"$log" 2>&1 ||
    { tail -n 40 "$log" >&2; fail "README.md's command $((i + 1)) failed (log: $log)"; }
  if [ "$i" -eq 0 ]; then
    grep -q '^Installing: ' "$log" || fail "the first command installed nothing on a fresh machine (log: $log)"
    [ -s "$root$clone/build/default/sample/KOLBASCE.94" ] || fail "the first command converted no sample grid"
  else
    ! grep -q '^Installing: ' "$log" || fail "the second command installed packages again (log: $log)"
    grep -E '^100% tests passed' "$log" || fail "the second command did not pass every test (log: $log)"
  fi
done
echo "fresh machine check passed: README.md's two set-up commands on a fresh Debian $suite with only git and sudo"
