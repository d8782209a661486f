#!/usr/bin/env bash
# The parallel search tool over ssh, against an sshd of its own on a free port of 127.0.0.1 with
# throwaway keys: two logins, each with a directory of its own, give the bytes of one run of the
# program, and the worker copied to them is removed again. Skipped, saying why, when no sshd can
# be started here.
# Usage: parallel_ssh_test.sh PROGRAM WORKER TOOL
worker=$(realpath "$2")
tool=$(realpath "$3")
source "$(dirname "$0")/harness.sh"
export PARALLEL_HOME=$scratch/parallel_home
export NARCISSISTIC_SHARD=$worker

sshd_pid=''
made_privilege_directory=''
cleanup() {
    [ -z "$sshd_pid" ] || kill "$sshd_pid" 2>/dev/null
    [ -z "$made_privilege_directory" ] || rmdir /run/sshd
    chmod -R u+w "$scratch"
    rm -rf "$scratch"
}
trap cleanup EXIT

# start_sshd: starts sshd on a free port of 127.0.0.1, its port in port; fails, with the reason
# in reason, when it cannot.
start_sshd() {
    local sshd tries
    sshd=$(command -v sshd || echo /usr/sbin/sshd)
    [ -x "$sshd" ] || { reason="no sshd installed (Debian: openssh-server)"; return 1; }
    # As root, sshd wants its privilege separation directory, which its service would make.
    if [ "$(id -u)" -eq 0 ] && [ ! -d /run/sshd ]; then
        mkdir -m 755 /run/sshd || { reason="cannot make /run/sshd"; return 1; }
        made_privilege_directory=1
    fi
    mkdir -p ssh alpha beta
    ssh-keygen -q -t ed25519 -N '' -f ssh/host_key && ssh-keygen -q -t ed25519 -N '' -f ssh/alpha_key &&
        ssh-keygen -q -t ed25519 -N '' -f ssh/beta_key || { reason="ssh-keygen fails"; return 1; }
    # Each login's commands run in a directory of its own, as on two machines.
    for login in alpha beta; do
        printf 'command="cd %s && eval \\"$SSH_ORIGINAL_COMMAND\\"" %s\n' "$scratch/$login" "$(cat "ssh/${login}_key.pub")"
    done >ssh/authorized_keys
    for ((tries = 0; tries < 10; ++tries)); do
        port=$((20000 + RANDOM % 40000))
        "$sshd" -D -e -f /dev/null -p "$port" -o ListenAddress=127.0.0.1 -o HostKey="$scratch/ssh/host_key" \
            -o AuthorizedKeysFile="$scratch/ssh/authorized_keys" -o PidFile=none -o StrictModes=no \
            -o PasswordAuthentication=no -o KbdInteractiveAuthentication=no -o UsePAM=no \
            -o PermitRootLogin=prohibit-password 2>ssh/sshd.log &
        sshd_pid=$!
        printf '[127.0.0.1]:%s %s\n' "$port" "$(cut -d' ' -f1,2 ssh/host_key.pub)" >ssh/known_hosts
        cat >ssh/config <<EOF
Host alpha beta
    HostName 127.0.0.1
    Port $port
    User $(id -un)
    IdentitiesOnly yes
    UserKnownHostsFile $scratch/ssh/known_hosts
    BatchMode yes
    LogLevel ERROR
Host alpha
    IdentityFile $scratch/ssh/alpha_key
Host gamma
    HostName 127.0.0.1
    Port 1
Host beta
    IdentityFile $scratch/ssh/beta_key
EOF
        for ((wait = 0; wait < 30; ++wait)); do
            [ "$(ssh -F ssh/config alpha pwd 2>/dev/null)" = "$scratch/alpha" ] && return 0
            kill -0 "$sshd_pid" 2>/dev/null || break
            sleep 0.1
        done
        kill "$sshd_pid" 2>/dev/null
        wait "$sshd_pid"
        sshd_pid=''
    done
    reason="sshd does not start or take logins: $(tail -n 1 ssh/sshd.log)"
    return 1
}

if ! start_sshd; then
    skip "the tool over ssh" "$reason"
    finish
    exit
fi
export PARALLEL_SSH="ssh -F $scratch/ssh/config"

printf '10\n1\n30\n\n' | "$program" | sed '1s/^.*<Enter> for console : //' >expected.txt
"$tool" -s 2 -S 2/alpha,2/beta -d work 10 1 30 >out.txt 2>errors.txt
status=$?
if [ "$status" -eq 0 ] && cmp -s out.txt expected.txt; then
    pass
else
    fail "two logins over ssh give the lines of one run" "status $status" "$(head -n 5 errors.txt)"
fi
# The second column of the job log is the login that ran the job.
if [ "$(cut -f2 work/joblog | sort -u | paste -sd' ')" = "Host alpha beta" ]; then
    pass
else
    fail "both logins run jobs" "$(cut -f2 work/joblog | sort | uniq -c | paste -sd' ')"
fi
leftovers=$(find alpha beta -mindepth 1 | head -n 3)
if [ -z "$leftovers" ]; then pass; else fail "the worker copied to the logins is removed again" "$leftovers"; fi

# A login that refuses every connection is named once and left out; its jobs go to the other.
"$tool" -s 2 -S 1/alpha,1/gamma -d dead 10 1 30 >out.txt 2>errors.txt
status=$?
if [ "$status" -eq 0 ] && cmp -s out.txt expected.txt && [ "$(grep -c gamma errors.txt)" -eq 1 ] &&
    ! grep -q '@' errors.txt; then
    pass
else
    fail "a dead login is named once and its jobs go to the others" "status $status" "$(head -n 5 errors.txt)"
fi
leftovers=$(find alpha beta -mindepth 1 | head -n 3)
if [ -z "$leftovers" ]; then pass; else fail "the worker copied to a live login is removed again" "$leftovers"; fi

finish
