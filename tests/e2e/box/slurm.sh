# shellcheck shell=bash
# A Slurm cluster in the box (box.sh): a login host, where the tools and Slurm's commands run, a
# controller host with slurmctld, and compute nodes with a slurmd each; every host has a munged of
# its own, all with one key of the box's own. The scheduler keeps Slurm's default settings, as a
# cluster's would; a node that does not answer is taken as down after 5 s rather than 5 minutes,
# and a message given up after 5 s rather than 10, so that a node lost is found within about
# 15 s; and no job is requeued after a node failure, as on many clusters, so that what brings a
# lost shard back is the tool. Slurm's own record of every job that ended, its node included, is
# in $box/slurm/jobcomp.log.
#
#   box_slurm_usable         whether Slurm and munge are installed; box_reason says why not
#   box_slurm_start CPUS...  makes and starts the hosts login and ctl, and a node node1, node2,
#                            ... with each number of CPUs given, and waits, by the clock, up to two
#                            minutes for every node to take jobs; box_reason says why not
#   box_slurm COMMAND...     runs COMMAND on the login host

box_slurm_usable() {
    local command
    for command in munged slurmctld slurmd sbatch squeue sinfo scontrol scancel; do
        command -v "$command" >/dev/null ||
            { box_reason="no $command installed (Debian: munge, slurmctld, slurmd, slurm-client)"; return 1; }
    done
}

box_slurm() { box_login login "$@"; }

# box_slurm_nodes_idle COUNT: whether the controller answers with COUNT nodes, each ready for
# jobs. sinfo goes on trying a controller that does not answer for many seconds: it is cut short.
box_slurm_nodes_idle() {
    local states
    states=$(box_slurm timeout 10 sinfo --Node --noheader --format='%N %T' 2>/dev/null) || return 1
    [ "$(grep -c ' idle$' <<<"$states")" -eq "$1" ]
}

box_slurm_config() {
    local node=0 cpus
    cat <<EOC
ClusterName=box
SlurmctldHost=ctl(${box_address[ctl]})
AuthType=auth/munge
AuthInfo=socket=$box/munge/socket
CredType=cred/munge
SlurmUser=root
SlurmdUser=root
StateSaveLocation=$box/slurm/state
SlurmctldPidFile=$box/slurm/slurmctld.pid
SlurmctldLogFile=$box/slurm/slurmctld.log
SlurmdSpoolDir=$box/slurm/%n
SlurmdPidFile=$box/slurm/%n/slurmd.pid
SlurmdLogFile=$box/slurm/%n/slurmd.log
PlugStackConfig=$box/slurm/plugstack.conf
MailProg=/bin/true
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
JobCompType=jobcomp/filetxt
JobCompLoc=$box/slurm/jobcomp.log
JobRequeue=0
MpiDefault=none
SelectType=select/cons_tres
SelectTypeParameters=CR_Core
SlurmdParameters=config_overrides
SlurmdTimeout=5
MessageTimeout=5
ReturnToService=2
EOC
    for cpus; do
        node=$((node + 1))
        printf 'NodeName=node%d NodeAddr=%s CPUs=%d State=UNKNOWN\n' "$node" "${box_address[node$node]}" "$cpus"
    done
    printf 'PartitionName=box Nodes=ALL Default=YES MaxTime=INFINITE State=UP\n'
}

box_slurm_start() {
    local cpus node=0 name deadline
    box_add login && box_add ctl || return 1
    for cpus; do
        node=$((node + 1))
        box_add "node$node" || return 1
        mkdir -p -m 700 "$box/slurm/node$node"
    done
    mkdir -p -m 700 "$box/slurm/state" "$box/munge"
    head -c 1024 /dev/urandom >"$box/munge.key" && chmod 400 "$box/munge.key"
    : >"$box/slurm/plugstack.conf"
    box_slurm_config "$@" >"$box/slurm.conf"
    export SLURM_CONF=$box/slurm.conf
    local host
    host=$(dirname "${BASH_SOURCE[0]}")/slurm_host.sh
    box_boot login "$host" "$box" login && box_boot ctl "$host" "$box" ctl slurmctld || return 1
    for ((node = 1; node <= $#; ++node)); do box_boot "node$node" "$host" "$box" "node$node" slurmd || return 1; done
    for ((deadline = SECONDS + 120; SECONDS < deadline; )); do
        box_slurm_nodes_idle $# && return 0
        for name in "${box_hosts[@]}"; do
            box_up "$name" || { box_reason="the host $name has ended: $(tail -n 3 "$box/hosts/$name/boot.log")"; return 1; }
        done
        sleep 0.2
    done
    box_reason="the nodes do not all take jobs within two minutes: $(box_slurm timeout 10 sinfo --Node 2>&1 | tail -n 5 | paste -sd ' ')"
    return 1
}
