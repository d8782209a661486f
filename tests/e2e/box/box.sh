# shellcheck shell=bash
# A cluster in a box, for the end-to-end tests: hosts of their own on this machine, each a network
# namespace with one address on a bridge of the box's own, its own hostname, and its daemons in a
# PID and mount namespace of their own, so that a host killed takes every process of it along.
# The bridge is in a network namespace of its own too, so nothing of the machine's own network,
# its interfaces, addresses and routes, is touched. Every host sees the machine's file system,
# where the box keeps its files and the tests their work directories.
#
# Sourced by a test after harness.sh, as root; box_make sets the traps that remove the box however
# the test ends, and first removes any box that a run killed before its end left behind.
#
#   box_usable              whether a box can be made here; box_reason says why not
#   box_make                makes the box's network, empty, under $scratch/box
#   box_add NAME            adds the host NAME to it; its address is box_address[NAME]
#   box_boot NAME SCRIPT... starts the host: bash SCRIPT... as the first process of its PID
#                           namespace, its hostname set; the host lives while SCRIPT runs
#   box_up NAME             whether the host is running
#   box_login NAME COMMAND... runs COMMAND in the host's network under its hostname, as a user
#                           logged in there would, with the files of the machine
#   box_on NAME COMMAND...  runs COMMAND in every namespace of the host
#   box_processes NAME      prints the PIDs, as this machine numbers them, of the host's processes
#   box_kill NAME           kills every process of the host at once
#   box_cut NAME, box_mend NAME  takes the host's link down, and up again
#   box_remove              removes everything the box made

# The boxes made and not yet removed: a file each, named by the PID of the test that made it and
# holding that process's start time and the box's folder, written before anything else is made.
box_registry=/run/narcissistic-box
declare -A box_address=() box_init=() box_booter=()
box_hosts=() box=''

box_usable() {
    box_reason=''
    [ "$(id -u)" -eq 0 ] || { box_reason="the box's namespaces want root"; return 1; }
    local command
    for command in ip unshare nsenter setpriv; do
        command -v "$command" >/dev/null ||
            { box_reason="no $command installed (Debian: iproute2, util-linux)"; return 1; }
    done
    local probe=nbox-probe-$$
    if ! ip netns add "$probe" 2>/dev/null; then
        box_reason="ip netns add cannot make a network namespace here"
        return 1
    fi
    if ! ip -n "$probe" link add probe type bridge 2>/dev/null ||
        ! ip netns exec "$probe" unshare --uts --pid --mount --fork --mount-proc true 2>/dev/null; then
        box_reason="no bridge, or no UTS, PID and mount namespaces, in a network namespace here"
    fi
    ip netns delete "$probe"
    [ -z "$box_reason" ]
}

# box_start_time PID: the start time of process PID, in clock ticks since boot; fails when it
# has ended, even when it is not yet reaped.
box_start_time() {
    local stat
    stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
    stat=${stat##*) }
    read -ra stat <<<"$stat"
    [ "${stat[0]}" != Z ] && printf '%s' "${stat[19]}"
}

# box_remove_id ID FOLDER: removes box ID: ends every process of its namespaces, then removes the
# namespaces (their links and bridge go with them), FOLDER and its entry.
box_remove_id() {
    local id=$1 folder=$2 namespace pid tries
    for namespace in $(ip netns list | awk -v prefix="nbox-$id-" 'index($1, prefix) == 1 { print $1 }'); do
        # A process may be starting more as they end: asked a few times.
        for ((tries = 0; tries < 20; ++tries)); do
            pids=$(ip netns pids "$namespace" 2>/dev/null)
            [ -n "$pids" ] || break
            for pid in $pids; do kill -KILL "$pid" 2>/dev/null; done
            sleep 0.05
        done
        ip netns delete "$namespace" 2>/dev/null
    done
    [ -z "$folder" ] || [ ! -d "$folder" ] || rm -rf -- "$folder"
    rm -f -- "$box_registry/$id"
}

# box_remove_stale: removes the boxes whose test has ended, and namespaces of a box that has no
# entry (its test ended while it made or removed it).
box_remove_stale() {
    local entry id started folder namespace
    for entry in "$box_registry"/*; do
        [ -f "$entry" ] || continue
        id=${entry##*/}
        read -r started folder _ <"$entry" || continue
        [ "$(box_start_time "$id")" = "$started" ] && continue
        box_remove_id "$id" "$folder"
    done
    for namespace in $(ip netns list | awk '$1 ~ /^nbox-[0-9]+-/ { print $1 }'); do
        id=${namespace#nbox-}
        id=${id%%-*}
        [ -e "$box_registry/$id" ] || box_remove_id "$id" ''
    done
}

# box_subnet: prints the first three parts of a /24 of 10.200.0.0/16 that no address or route of
# this machine, nor another box, uses.
box_subnet() {
    local third used
    used=$(ip -4 address show; ip -4 route show table all; cat "$box_registry"/* 2>/dev/null)
    for ((third = 0; third < 256; ++third)); do
        grep -q "10\.200\.$third\." <<<"$used" || { printf '10.200.%d' "$third"; return 0; }
    done
    return 1
}

box_make() {
    mkdir -p "$box_registry"
    box_remove_stale
    box=$scratch/box
    box_id=$$
    box_switch=nbox-$box_id-switch
    mkdir -p "$box/hosts"
    # Under the registry's lock, so that two boxes made at once take two ranges.
    {
        flock 9
        box_net=$(box_subnet) && printf '%s %s %s.0/24\n' "$(box_start_time $$)" "$box" "$box_net" >"$box_registry/$box_id"
    } 9<"$box_registry" || { box_reason="no /24 of 10.200.0.0/16 free here"; return 1; }
    trap 'box_remove; chmod -R u+w "$scratch"; rm -rf "$scratch"' EXIT
    trap 'exit 129' HUP
    trap 'exit 130' INT
    trap 'exit 143' TERM
    ip netns add "$box_switch" &&
        ip -n "$box_switch" link add bridge type bridge &&
        ip -n "$box_switch" link set bridge up || { box_reason="cannot make the box's bridge"; return 1; }
}

box_add() {
    local name=$1 namespace=nbox-$box_id-$1
    local address=$box_net.$((11 + ${#box_hosts[@]}))
    # Made in the namespaces themselves: no link of the box is ever in the machine's own.
    ip netns add "$namespace" &&
        ip -n "$box_switch" link add "$name" type veth peer name eth0 netns "$namespace" &&
        ip -n "$box_switch" link set "$name" master bridge up &&
        ip -n "$namespace" address add "$address/24" dev eth0 &&
        ip -n "$namespace" link set eth0 up &&
        ip -n "$namespace" link set lo up || { box_reason="cannot add the host $name"; return 1; }
    box_hosts+=("$name")
    box_address[$name]=$address
    mkdir -p "$box/hosts/$name"
}

# Not in a subshell: the host is bound to the life of the shell that boots it.
box_boot() {
    local name=$1 deadline child=''
    shift
    # The kernel kills the host's first process, and so every process of its PID namespace, when
    # unshare dies, and unshare when this shell dies, even by kill -9.
    # nsenter rather than ip netns exec, which mounts a /sys of its own, without the cgroups
    # that slurmd looks for.
    setpriv --pdeathsig KILL nsenter --net="/run/netns/nbox-$box_id-$name" \
        unshare --uts --pid --mount --fork --mount-proc --kill-child \
        bash -c 'hostname "$0" && exec bash "$@"' "$name" "$@" >>"$box/hosts/$name/boot.log" 2>&1 &
    box_booter[$name]=$!
    for ((deadline = SECONDS + 30; SECONDS < deadline; )); do
        read -r child _ <"/proc/$!/task/$!/children" 2>/dev/null
        [ -z "$child" ] || break
        kill -0 "$!" 2>/dev/null || break
        sleep 0.05
    done
    [ -n "$child" ] || { box_reason="the host $name does not start: $(tail -n 2 "$box/hosts/$name/boot.log")"; return 1; }
    box_init[$name]=$child
}

box_up() { [ -n "${box_init[$1]:-}" ] && kill -0 "${box_init[$1]}" 2>/dev/null; }

box_login() {
    local name=$1
    shift
    nsenter --target "${box_init[$name]}" --net --uts -- "$@"
}

box_on() {
    local name=$1
    shift
    nsenter --target "${box_init[$name]}" --net --uts --mount --pid -- "$@"
}

box_processes() { ip netns pids "nbox-$box_id-$1" 2>/dev/null; }

box_kill() {
    local name=$1
    [ -n "${box_init[$name]:-}" ] || return 0
    kill -KILL "${box_init[$name]}" 2>/dev/null
    wait "${box_booter[$name]}" 2>/dev/null
    box_init[$name]=''
}

box_cut() { ip -n "$box_switch" link set "$1" down; }
box_mend() { ip -n "$box_switch" link set "$1" up; }

box_remove() {
    [ -n "$box" ] || return 0
    local name
    for name in "${box_hosts[@]}"; do box_kill "$name"; done
    box_remove_id "$box_id" "$box"
    box=''
}
