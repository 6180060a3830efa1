"""A one-shot send of one frame to a pseudo-terminal: kalden send beside tio
and beside a shell's stty + printf, in the same run; and beside them a
program of Qt Core that only makes its application object, the least that
kalden costs while it is a Qt program.

Each round runs the four once, in a shuffled order, after one round that
is not counted (it warms the page cache). Each program's processor time
(user + system, with the children it waited for: the shell's stty and
printf) and peak memory come from wait4() in bench_spawn_usage. Every run
must deliver the frame whole, or the figures would be of a failure.

Usage: one_shot.py BENCH_SPAWN_USAGE KALDEN BENCH_CORE_MAIN ROUNDS
Prints one line per program: name, median processor ms, median peak KiB.
"""
import os
import random
import select
import shutil
import statistics
import subprocess
import sys
import tempfile
import tty

FRAME = bytes.fromhex("FF D0 02 00 32 00 FA FD")


def spawn(launcher, argv, stdin, env):
    result = subprocess.run([launcher] + argv, stdin=stdin, stdout=subprocess.PIPE, env=env, check=True)
    status, cpu, kib = result.stdout.split()
    if int(status) != 0:
        sys.exit(f"one_shot.py: {argv[0]} ended with {int(status)}")
    return float(cpu), int(kib)


def drain(master):
    got = b""
    while len(got) < len(FRAME) and select.select([master], [], [], 5)[0]:
        got += os.read(master, 64)
    while select.select([master], [], [], 0)[0]:
        got += os.read(master, 64)
    return got


def main():
    launcher, kalden, core, rounds = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
    tio = shutil.which("tio")
    sh = shutil.which("sh")
    if not tio:
        sys.exit("one_shot.py: tio is not installed")
    master, slave = os.openpty()
    tty.setraw(master)
    device = os.ttyname(slave)
    state = tempfile.mkdtemp()
    env = dict(os.environ, XDG_STATE_HOME=state)
    with tempfile.NamedTemporaryFile() as frame:
        frame.write(FRAME)
        frame.flush()
        programs = {
            "kalden": [kalden, "send", "--device", device, "--cause-only"],
            "tio": [tio, "-b", "2400", "-d", "8", "-p", "none", "-s", "1", "--mute", device],
            "shell": [sh, "-c", 'stty -F "$1" 2400 cs8 -parenb -cstopb raw && '
                      'printf "\\377\\320\\002\\000\\062\\000\\372\\375" > "$1"', "sh", device],
            "core": [core],
        }
        figures = {name: [] for name in programs}
        for n in range(rounds + 1):
            order = list(programs)
            random.shuffle(order)
            for name in order:
                with open(frame.name, "rb") as stdin:
                    cpu, kib = spawn(launcher, programs[name], stdin, env)
                got = drain(master) if name != "core" else FRAME
                if got != FRAME:
                    sys.exit(f"one_shot.py: {name} delivered {got.hex(' ')}")
                if n > 0:
                    figures[name].append((cpu, kib))
    shutil.rmtree(state, ignore_errors=True)
    for name, runs in figures.items():
        print(name, statistics.median(c for c, _ in runs), statistics.median(k for _, k in runs))


if __name__ == "__main__":
    main()
