#!/usr/bin/env bash
# Shards of one tree run as a Slurm job array add up to a single run.
#
#   tests/cluster/run_slurm_shards.sh [BUILD_FOLDER]     (default: build/default)
#
# Opt-in, as root: it installs Debian's slurm-wlm and munge when they are
# missing and starts a single-node Slurm of its own on the loopback address
# (munged, slurmctld and slurmd, every file of theirs in a scratch folder,
# on ports 16817 and 16818 unless SLURM_TEST_PORT says another first port),
# submits a job array of four shards of grid2asc-batch over one tree of
# grids into one shared output folder, waits for it, and compares the
# outputs and the concatenated reports with those of a single run; then
# runs one task again alone (sbatch --array=2, as a Slurm user reruns a
# task) and compares again. It stops the daemons it started and prints the
# comparisons; exit status 0 when the shards add up both times, 1 when they
# do not, 77 when it cannot run here.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="$(cd "${1:-$root/build/default}" && pwd)"
batch="$build/grid2asc-batch"
gridgen="$build/tools/gridgen/gridgen"
shards=4
port="${SLURM_TEST_PORT:-16817}"

if [ "$(id -u)" != 0 ]; then
  echo "SKIPPED: run as root: this starts munged, slurmctld and slurmd" >&2
  exit 77
fi
for program in "$batch" "$gridgen"; do
  [ -x "$program" ] || { echo "$program: not built; build first (cmake --build --preset default)" >&2; exit 77; }
done
# shellcheck source=../../.ci/packages.sh
source "$root/.ci/packages.sh"
install_missing slurm-wlm munge python3

scratch="$(mktemp -d /tmp/grid2asc-slurm.XXXXXX)"
chmod 755 "$scratch"
mkdir -p "$scratch/munge" "$scratch/state" "$scratch/spool" "$scratch/log" "$scratch/reports"
chmod 755 "$scratch/munge"
export SLURM_CONF="$scratch/slurm.conf"
node="$(hostname -s)"

stop_daemons() {
  scontrol shutdown >/dev/null 2>&1 || true
  for pid_file in "$scratch/slurmd.pid" "$scratch/slurmctld.pid"; do
    for _ in $(seq 50); do
      [ -f "$pid_file" ] && kill -0 "$(cat "$pid_file")" 2>/dev/null || break
      sleep 0.1
    done
    if [ -f "$pid_file" ] && kill -0 "$(cat "$pid_file")" 2>/dev/null; then kill "$(cat "$pid_file")"; fi
  done
  munged -s -S "$scratch/munge/socket" >/dev/null 2>&1 || true
}
trap 'stop_daemons; rm -rf "$scratch"' EXIT

echo "== munge and a single-node Slurm in $scratch"
dd if=/dev/urandom of="$scratch/munge/key" bs=1024 count=1 status=none
chmod 600 "$scratch/munge/key"
munged --force -S "$scratch/munge/socket" --key-file="$scratch/munge/key" \
  --log-file="$scratch/munge/log" --pid-file="$scratch/munge/pid" --seed-file="$scratch/munge/seed"

cat >"$SLURM_CONF" <<CONF
ClusterName=grid2asc
SlurmctldHost=$node(127.0.0.1)
SlurmctldPort=$port
SlurmdPort=$((port + 1))
AuthType=auth/munge
AuthInfo=socket=$scratch/munge/socket
CredType=cred/munge
SlurmUser=root
SlurmdUser=root
StateSaveLocation=$scratch/state
SlurmdSpoolDir=$scratch/spool
SlurmctldPidFile=$scratch/slurmctld.pid
SlurmdPidFile=$scratch/slurmd.pid
SlurmctldLogFile=$scratch/log/slurmctld.log
SlurmdLogFile=$scratch/log/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
MpiDefault=none
ReturnToService=2
NodeName=$node NodeAddr=127.0.0.1 CPUs=$(nproc) State=UNKNOWN
PartitionName=grid2asc Nodes=$node Default=YES MaxTime=INFINITE State=UP
CONF
slurmctld -f "$SLURM_CONF"
slurmd -f "$SLURM_CONF"
for _ in $(seq 100); do
  [ "$(sinfo -h -o %t 2>/dev/null)" = idle ] && break
  sleep 0.2
done
if [ "$(sinfo -h -o %t 2>/dev/null)" != idle ]; then
  echo "Slurm did not come up; its logs:" >&2
  tail -n 20 "$scratch"/log/*.log >&2
  exit 1
fi
sinfo

echo "== the tree, and a single run over it"
cd "$scratch"
python3 "$here/shard_tree.py" make "$gridgen" tree
single_status=0
"$batch" -q -r tree -o single --report single.jsonl || single_status=$?
echo "single run: exit status $single_status"

echo "== a job array of $shards shards"
cat >shard.sh <<JOB
#!/bin/sh
# As the job array of docs/guide.md: the count of shards written here, the
# task's report removed and its share converted again over what is there.
shards=$shards
rm -f "reports/\$SLURM_ARRAY_TASK_ID.jsonl"
exec "$batch" -q --force -r tree -o sharded --shard "\$SLURM_ARRAY_TASK_ID/\$shards" \\
  --report "reports/\$SLURM_ARRAY_TASK_ID.jsonl"
JOB
chmod +x shard.sh
array_status=0
sbatch --wait --array="0-$((shards - 1))" --chdir="$scratch" --output="$scratch/log/shard-%a.out" shard.sh ||
  array_status=$?
echo "job array: sbatch --wait exit status $array_status"
for k in $(seq 0 $((shards - 1))); do
  [ -s "log/shard-$k.out" ] && sed "s/^/shard $k: /" "log/shard-$k.out"
done

echo "== the shards beside the single run"
reports=()
for k in $(seq 0 $((shards - 1))); do reports+=("reports/$k.jsonl"); done
python3 "$here/shard_tree.py" check single single.jsonl sharded "${reports[@]}"

echo "== task 2 run again alone (sbatch --array=2)"
cp reports/2.jsonl first-try-2.jsonl
rerun_status=0
sbatch --wait --array=2 --chdir="$scratch" --output="$scratch/log/rerun-%a.out" shard.sh || rerun_status=$?
[ -s log/rerun-2.out ] && sed "s/^/task 2 again: /" log/rerun-2.out
# The array of one is still shard 2 of 4, and its report the new run's.
if cmp -s reports/2.jsonl first-try-2.jsonl; then
  echo "task 2 again: its report is the first try's (sbatch --wait exit status $rerun_status)"
  exit 1
fi
python3 - reports/2.jsonl "2/$shards" <<'PY'
import json, sys
summary = [json.loads(line) for line in open(sys.argv[1], "rb")][-1]
if summary["type"] != "summary" or summary["shard"] != sys.argv[2]:
    sys.exit(f"task 2 again: the report's summary is {summary}")
PY
python3 "$here/shard_tree.py" check single single.jsonl sharded "${reports[@]}"
