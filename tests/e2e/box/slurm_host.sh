# shellcheck shell=bash
# The first process of a host of the box's Slurm (slurm.sh): its munged, and then its Slurm daemon,
# if it has one, in the foreground, as its children.
# Usage: slurm_host.sh BOX NAME [slurmctld | slurmd]
box=$1 name=$2 daemon=${3:-}
here=$box/hosts/$name
# Each host's munged has its own socket, where the configuration names it: the host's own folder
# stands there, but for the login's, which is the folder itself.
if [ -n "$daemon" ]; then
    mkdir -p -m 700 "$here/munge" && mount --bind "$here/munge" "$box/munge" || exit 1
fi
munged --foreground --force --socket="$box/munge/socket" --key-file="$box/munge.key" \
    --pid-file="$here/munged.pid" --log-file="$here/munged.log" --seed-file="$here/munged.seed" &
for ((deadline = SECONDS + 30; SECONDS < deadline; )); do
    [ -S "$box/munge/socket" ] && break
    sleep 0.1
done
case $daemon in
    slurmctld) slurmctld -D -i -f "$box/slurm.conf" & ;;
    slurmd) slurmd -D -N "$name" -f "$box/slurm.conf" & ;;
esac
wait
