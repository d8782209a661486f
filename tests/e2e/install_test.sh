#!/usr/bin/env bash
# cmake --install puts the program, the shard worker, the merge, the parallel search and Slurm
# tools and their manual pages under the prefix, and the installed tools find the installed worker
# and the owner of its work directory beside them, on PATH or not.
# Usage: install_test.sh PROGRAM CMAKE BUILD_DIR
cmake_command=$2
build=$(realpath "$3")
source "$(dirname "$0")/harness.sh"
export PARALLEL_HOME=$scratch/parallel_home PARALLEL=-j4
unset NARCISSISTIC_SHARD NARCISSISTIC_MERGE NARCISSISTIC_RUN

if ! "$cmake_command" --install "$build" --prefix "$scratch/prefix" >install.log 2>&1; then
    fail "cmake --install" "$(tail -n 3 install.log)"
fi
for installed in bin/narcissistic bin/narcissistic-shard bin/narcissistic-run bin/narcissistic-merge \
    bin/narcissistic-parallel bin/narcissistic-slurm; do
    if [ -x "prefix/$installed" ]; then pass; else fail "$installed is installed"; fi
done
for page in narcissistic narcissistic-shard narcissistic-merge narcissistic-parallel narcissistic-slurm; do
    if [ -n "$(find prefix -path "*/man1/$page.1")" ]; then pass; else fail "the manual page $page.1 is installed"; fi
done

printf '10\n1\n30\n\n' | prefix/bin/narcissistic | sed '1s/^.*<Enter> for console : //' >expected.txt
PATH=$scratch/prefix/bin:$PATH narcissistic-parallel 10 1 30 >out.txt 2>errors.txt
check "the installed tool runs the installed worker from PATH" $? 0 out.txt expected.txt
prefix/bin/narcissistic-parallel 10 1 30 >out.txt 2>errors.txt
check "the installed tool runs the worker installed beside it, off PATH" $? 0 out.txt expected.txt
env -u NARCISSISTIC_RUN prefix/bin/narcissistic-slurm --version >out.txt 2>errors.txt
check "the installed Slurm tool finds narcissistic-run beside it" $? 0 out.txt <(echo "narcissistic-slurm $(prefix/bin/narcissistic-run --version | cut -d' ' -f2)")

finish
