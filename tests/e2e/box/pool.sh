# shellcheck shell=bash
# An ssh pool in the box (box.sh): a login host, where the tool runs, and hosts pool1, pool2, ...,
# each with an sshd of its own on its own address, with its own host key and its own home: a
# folder of the box mounted on root's home in the host's mount namespace, so that what a login
# leaves in its home is on that host alone. One client key of the box's own logs in to them all.
#
#   box_pool_start COUNT   makes and starts the hosts login and pool1 to poolCOUNT, and waits, by
#                          the clock, up to a minute for each to take a login; box_reason says why
#                          not
#   box_pool_ssh           prints the ssh command that reaches them by name, for PARALLEL_SSH
#   box_pool_home NAME     prints the host's home folder as the machine sees it

box_pool_ssh() { printf 'ssh -F %s' "$box/ssh/config"; }
box_pool_home() { printf '%s' "$box/hosts/$1/home"; }

box_pool_start() {
    local sshd index name deadline
    sshd=$(command -v sshd || echo /usr/sbin/sshd)
    [ -x "$sshd" ] || { box_reason="no sshd installed (Debian: openssh-server)"; return 1; }
    # As root, sshd wants its privilege separation directory, which its service would make. Once
    # made it stays: another sshd may have started meanwhile and be using it.
    [ -d /run/sshd ] || mkdir -m 755 /run/sshd || { box_reason="cannot make /run/sshd"; return 1; }
    mkdir -p "$box/ssh"
    ssh-keygen -q -t ed25519 -N '' -f "$box/ssh/client_key" || { box_reason="ssh-keygen fails"; return 1; }
    cp "$box/ssh/client_key.pub" "$box/ssh/authorized_keys"
    cat >"$box/ssh/config" <<EOC
Host pool*
    User root
    IdentityFile $box/ssh/client_key
    IdentitiesOnly yes
    UserKnownHostsFile $box/ssh/known_hosts
    BatchMode yes
    LogLevel ERROR
EOC
    printf 'exec sleep infinity\n' >"$box/idle.sh"
    box_add login && box_boot login "$box/idle.sh" || return 1
    for ((index = 1; index <= $1; ++index)); do
        name=pool$index
        box_add "$name" || return 1
        mkdir -p -m 700 "$(box_pool_home "$name")"
        ssh-keygen -q -t ed25519 -N '' -f "$box/ssh/${name}_key" || { box_reason="ssh-keygen fails"; return 1; }
        printf '%s %s\n' "${box_address[$name]}" "$(cut -d' ' -f1,2 "$box/ssh/${name}_key.pub")" >>"$box/ssh/known_hosts"
        printf 'Host %s\n    HostName %s\n' "$name" "${box_address[$name]}" >>"$box/ssh/config"
        box_boot "$name" "$(dirname "${BASH_SOURCE[0]}")/pool_host.sh" "$box" "$name" "$sshd" || return 1
    done
    for ((index = 1; index <= $1; ++index)); do
        for ((deadline = SECONDS + 60; SECONDS < deadline; )); do
            [ "$(box_login login ssh -F "$box/ssh/config" "pool$index" 'hostname; pwd' 2>/dev/null | paste -sd ' ')" = "pool$index /root" ] &&
                break
            box_up "pool$index" || deadline=0
            sleep 0.2
        done
        ((SECONDS < deadline)) ||
            { box_reason="pool$index takes no login: $(tail -n 2 "$box/hosts/pool$index/boot.log")"; return 1; }
    done
}
