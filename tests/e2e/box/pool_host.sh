# shellcheck shell=bash
# The first process of a host of the box's ssh pool (pool.sh): its own home mounted on root's,
# and its sshd, in the foreground, listening on its address alone.
# Usage: pool_host.sh BOX NAME SSHD
box=$1 name=$2 sshd=$3
mount --bind "$box/hosts/$name/home" /root || exit 1
address=$(ip -4 -o address show dev eth0 | awk '{ print $4 }')
exec "$sshd" -D -e -f /dev/null -o ListenAddress="${address%/*}" -o HostKey="$box/ssh/${name}_key" \
    -o AuthorizedKeysFile="$box/ssh/authorized_keys" -o PidFile=none -o StrictModes=no \
    -o PasswordAuthentication=no -o KbdInteractiveAuthentication=no -o UsePAM=no \
    -o PermitRootLogin=prohibit-password -o MaxStartups=100:30:200 -o MaxSessions=100
