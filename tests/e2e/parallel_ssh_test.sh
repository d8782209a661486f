#!/usr/bin/env bash
# The parallel search tool over ssh, against an sshd of its own on a free port of 127.0.0.1 with
# throwaway keys: two logins, each with a directory of its own, give the bytes of one run of the
# program, each running the jobs at a time it was given, and the worker copied to them is removed
# again, from a login lost during a run at the next run; a login that does not answer is named
# once, with ssh's reason; a pool's plan cuts no shard under 4 s. Skipped, saying why, when no
# sshd can be started here.
# Usage: parallel_ssh_test.sh PROGRAM WORKER TOOL
worker=$(realpath "$2")
tool=$(realpath "$3")
source "$(dirname "$0")/harness.sh"
export PARALLEL_HOME=$scratch/parallel_home
export NARCISSISTIC_SHARD=$worker

sshd_pid=''
cleanup() {
    [ -z "$sshd_pid" ] || kill "$sshd_pid" 2>/dev/null
    chmod -R u+w "$scratch"
    rm -rf "$scratch"
}
trap cleanup EXIT

# start_sshd: starts sshd on two free ports of 127.0.0.1, port and the next, one for each login,
# so that no ssh connection is shared between them; fails, with the reason in reason, when it
# cannot.
start_sshd() {
    local sshd tries
    sshd=$(command -v sshd || echo /usr/sbin/sshd)
    [ -x "$sshd" ] || { reason="no sshd installed (Debian: openssh-server)"; return 1; }
    # As root, sshd wants its privilege separation directory, which its service would make. Once
    # made it stays: another sshd may have started meanwhile and be using it, which the test
    # cannot know.
    if [ "$(id -u)" -eq 0 ] && [ ! -d /run/sshd ]; then
        mkdir -m 755 /run/sshd || { reason="cannot make /run/sshd"; return 1; }
    fi
    mkdir -p ssh alpha beta
    for key in host alpha beta delta; do
        ssh-keygen -q -t ed25519 -N '' -f "ssh/${key}_key" || { reason="ssh-keygen fails"; return 1; }
    done
    # Each login's commands run in a directory of its own, as on two machines, while no file
    # LOGIN.lost says it is lost. Delta's key is not taken.
    for login in alpha beta; do
        printf 'command="[ ! -e %s.lost ] && cd %s && eval \\"$SSH_ORIGINAL_COMMAND\\"" %s\n' \
            "$scratch/$login" "$scratch/$login" "$(cat "ssh/${login}_key.pub")"
    done >ssh/authorized_keys
    for ((tries = 0; tries < 10; ++tries)); do
        port=$((20000 + RANDOM % 40000))
        "$sshd" -D -e -f /dev/null -p "$port" -p $((port + 1)) -o ListenAddress=127.0.0.1 -o HostKey="$scratch/ssh/host_key" \
            -o AuthorizedKeysFile="$scratch/ssh/authorized_keys" -o PidFile=none -o StrictModes=no \
            -o PasswordAuthentication=no -o KbdInteractiveAuthentication=no -o UsePAM=no \
            -o PermitRootLogin=prohibit-password -o MaxStartups=100:30:200 -o MaxSessions=100 2>ssh/sshd.log &
        sshd_pid=$!
        for listening in "$port" $((port + 1)); do
            printf '[127.0.0.1]:%s %s\n' "$listening" "$(cut -d' ' -f1,2 ssh/host_key.pub)"
        done >ssh/known_hosts
        cat >ssh/config <<EOF
Host alpha
    Port $port
    IdentityFile $scratch/ssh/alpha_key
Host beta
    Port $((port + 1))
    IdentityFile $scratch/ssh/beta_key
Host delta
    Port $port
    IdentityFile $scratch/ssh/delta_key
Host alpha beta delta
    HostName 127.0.0.1
    User $(id -un)
    IdentitiesOnly yes
    UserKnownHostsFile $scratch/ssh/known_hosts
    BatchMode yes
    LogLevel ERROR
Host gamma
    HostName 127.0.0.1
    Port 1
EOF
        for ((wait = 0; wait < 30; ++wait)); do
            [ "$(ssh -F ssh/config alpha pwd 2>/dev/null)" = "$scratch/alpha" ] &&
                [ "$(ssh -F ssh/config beta pwd 2>/dev/null)" = "$scratch/beta" ] && return 0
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

# The worker as the logins run it: a stand-in that adds to running.LOGIN.most how many shards run
# on its login when it has started, each for a while with a file slow, and with a file
# LOGIN.doomed, makes its login lost once it has searched a shard.
cat >stand_in <<EOF
#!/usr/bin/env bash
login=\${PWD%/*}
login=\${login##*/}
if [ "\$1" = --sealed ]; then
    running=$scratch/running.\$login
    mkdir -p "\$running"
    : >"\$running/\$\$"
    ls "\$running" | wc -l >>"\$running.most"
    [ ! -e "$scratch/slow" ] || sleep 0.3
    rm "\$running/\$\$"
    [ ! -e "$scratch/\$login.doomed" ] || : >"$scratch/\$login.lost"
fi
exec '$worker' "\$@"
EOF
chmod +x stand_in
export NARCISSISTIC_SHARD=$scratch/stand_in

# summed_up: errors.txt holds one line alone, the one that sums up a run that wrote every count.
summed_up() {
    [ "$(wc -l <errors.txt)" -eq 1 ] &&
        grep -Eq "^${tool##*/}: base [0-9]+: ([0-9]+) of \1 counts written, [0-9]+ numbers?, ([0-9]+) of \2 shards done, [0-9]+:[0-9]{2}\$" errors.txt
}
# most_at_once LOGIN: the most shards that ran at once on the login.
most_at_once() { sort -n "running.$1.most" | tail -n 1; }
# copies_left: what the runs left in the logins' directories.
copies_left() { find alpha beta -mindepth 1 | head -n 3; }

printf '10\n1\n30\n\n' | "$program" | sed '1s/^.*<Enter> for console : //' >expected.txt
: >slow
"$tool" -s 2 -S 2/alpha,2/beta -d work 10 1 30 >out.txt 2>errors.txt
status=$?
rm slow
if [ "$status" -eq 0 ] && cmp -s out.txt expected.txt && summed_up; then
    pass
else
    fail "two logins over ssh give the lines of one run, and one line on standard error" "status $status" "$(head -n 5 errors.txt)"
fi
# The second column of the job log is the login that ran the job.
if [ "$(cut -f2 work/joblog | sort -u | paste -sd' ')" = "Host alpha beta" ]; then
    pass
else
    fail "both logins run jobs" "$(cut -f2 work/joblog | sort | uniq -c | paste -sd' ')"
fi
for login in alpha beta; do
    [ "$(most_at_once "$login")" -le 2 ] || fail "2/$login runs at most 2 jobs at a time" "$(most_at_once "$login")"
done
leftovers=$(copies_left)
if [ -z "$leftovers" ]; then pass; else fail "the worker copied to the logins is removed again" "$leftovers"; fi

# The plan of a pool cuts no shard under 4 s, what a job's start over ssh asks for: base 13 at 45
# digits, about 4 s by the plan, is one shard, where a run on 4 cores of this machine cuts it in 4.
"$tool" -S 2/alpha,2/beta -d floor 13 45 45 >out.txt 2>errors.txt
status=$?
if [ "$status" -eq 0 ] && summed_up && awk 'NR > 1 && $2 > 1 && $3 < 4 { short = 1 } END { exit short || NR < 2 }' floor/plan; then
    pass
else
    fail "a pool's plan cuts no shard under 4 seconds" "status $status" "$(cat floor/plan)" "$(head -n 5 errors.txt)"
fi

# A login that does not answer is named once, with ssh's reason, and left out; its jobs go to the
# other; with no other, the run stops.
while read -r login reason; do
    "$tool" -s 1 -S "2/alpha,1/$login" -d "dead-$login" 10 1 30 >out.txt 2>errors.txt
    status=$?
    if [ "$status" -eq 0 ] && cmp -s out.txt expected.txt && [ "$(grep -c "$login" errors.txt)" -eq 1 ] &&
        grep "$login" errors.txt | grep -q "$reason" && ! grep -q -e 'found a bug' -e '^parallel:' errors.txt; then
        pass
    else
        fail "a login that does not answer ($login) is named once, with ssh's reason, and its jobs go to the others" \
            "status $status" "$(head -n 5 errors.txt)"
    fi
done <<'EOF'
gamma Connection refused
delta Permission denied
EOF
"$tool" -s 1 -S 1/gamma -d dead-all 10 1 30 >out.txt 2>errors.txt
status=$?
if [ "$status" -eq 1 ] && [ ! -s out.txt ] && grep -q 'no login is left' errors.txt; then
    pass
else
    fail "with no login that answers, the run stops" "status $status" "$(head -n 5 errors.txt)"
fi
leftovers=$(copies_left)
if [ -z "$leftovers" ]; then pass; else fail "the worker copied to a live login is removed again" "$leftovers"; fi

# A login lost during a run keeps the worker's copy; the next run on the same work directory,
# with the login back, removes it, though it has nothing left to search.
: >alpha.doomed
"$tool" -s 1 -S 1/alpha,1/beta -d lost 10 1 30 >out.txt 2>errors.txt
status=$?
rm alpha.doomed
if [ "$status" -eq 0 ] && cmp -s out.txt expected.txt && [ -e alpha.lost ] && [ -n "$(find alpha -mindepth 1)" ]; then
    pass
else
    fail "a login lost during a run: its jobs go to the other, its copy stays" "status $status" "$(head -n 5 errors.txt)"
fi
rm -f alpha.lost
"$tool" -s 1 -S 1/alpha,1/beta -d lost 10 1 30 >out.txt 2>errors.txt
status=$?
leftovers=$(copies_left)
if [ "$status" -eq 0 ] && [ -z "$leftovers" ]; then
    pass
else
    fail "the next run removes the copy a lost login kept" "status $status" "$leftovers"
fi

# An id planted with a blank in it never reaches a login's shell: it is refused before any login
# is asked, and nothing of the login's is touched.
"$NARCISSISTIC_RUN" init -s 1 planted 10 1 3 && printf '0000000000 Xdata\n' >planted/id
mkdir alpha/Xdata && : >alpha/Xdata/kept
"$tool" -s 1 -S 1/alpha -d planted 10 1 3 >out.txt 2>errors.txt
status=$?
if [ "$status" -eq 1 ] && [ -e alpha/Xdata/kept ] && grep -q "has a damaged id" errors.txt; then
    pass
else
    fail "an id with a blank is refused and the login's folder of that name kept" "status $status" "$(head -n 3 errors.txt)"
fi
rm -rf alpha/Xdata

finish
