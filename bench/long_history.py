#!/usr/bin/env python3
"""orvandel-cli history over a full history: a 16 MiB history (the limit past which it is trimmed)
of saves of many distinct files, written as the program writes its lines, then `history FILE`,
`history --json FILE` and `history` (every save) run over it, each timed and its peak memory
measured by /usr/bin/time -v; medians of RUNS.

bench/long_history.py CLI SAVE [DISTINCT_SAVES [HISTORY_BYTES [RUNS]]]
    SAVE: a saved game (such as samples/demo.sav), copied to be the FILE asked about;
    DISTINCT_SAVES 12000, HISTORY_BYTES 16 MiB (16777216), RUNS 5 by default.

Each line records a change of Hit Points to the record of SAVE and names one of DISTINCT_SAVES
saves, in turn, so that every save has about the same
number of entries and a save's entries are spread over the whole history; the FILE asked about is
one of them, in the middle.
"""
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile

DISTANCE = 10806


def record_with_hit_points(record, hit_points):
    """The record with Hit Points (2 bytes at offset 79, little-endian) set, in hex."""
    changed = bytearray(record)
    changed[79:81] = hit_points.to_bytes(2, 'little')
    return changed.hex()


def time_of(milliseconds):
    seconds, ms = divmod(milliseconds, 1000)
    import time
    return time.strftime('%Y-%m-%dT%H:%M:%S', time.gmtime(seconds)) + '.%03dZ' % ms


def write_history(path, folder, asked, distinct, size, length, record):
    # Each save changes Hit Points, as `set hp=N` does: the lines are as long as real ones, and
    # each entry's summary names one change.
    records = [record_with_hit_points(record, 10 + i) for i in range(64)]
    start = 1796000000000  # some December 2026
    lines = 0
    with open(path, 'w') as out:
        written = 0
        while True:
            index = lines % distinct
            save = asked if index == distinct // 2 else '%s/slot-%05d.sav' % (folder, index)
            line = '%s\tcli\t%s\t%d\t%s\t%s\n' % (time_of(start + lines * 50), save, length,
                                                   records[lines % 64], records[(lines + 1) % 64])
            if written + len(line) > size:
                break
            out.write(line)
            written += len(line)
            lines += 1
    return lines


def measure(command, env):
    result = subprocess.run(['/usr/bin/time', '-v'] + command, env=env, stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE, text=True)
    if result.returncode != 0:
        sys.exit('%s failed: %s' % (' '.join(command), result.stderr))
    elapsed = re.search(r'Elapsed \(wall clock\) time.*: (?:(\d+):)?(\d+):([\d.]+)', result.stderr)
    seconds = (int(elapsed.group(1) or 0) * 3600 + int(elapsed.group(2)) * 60 +
               float(elapsed.group(3)))
    kilobytes = int(re.search(r'Maximum resident set size \(kbytes\): (\d+)', result.stderr)
                    .group(1))
    cpu = sum(float(re.search(r'%s time \(seconds\): ([\d.]+)' % kind, result.stderr).group(1))
              for kind in ('User', 'System'))
    return seconds, kilobytes, cpu


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    cli, save = sys.argv[1], sys.argv[2]
    distinct = int(sys.argv[3]) if len(sys.argv) > 3 else 12000
    size = int(sys.argv[4]) if len(sys.argv) > 4 else 16 << 20
    runs = int(sys.argv[5]) if len(sys.argv) > 5 else 5
    work = tempfile.mkdtemp()
    try:
        folder = os.path.join(os.path.realpath(work), 'saves-of-a-long-named-player')
        os.makedirs(folder)
        asked = os.path.join(folder, 'hero.sav')
        shutil.copy(save, asked)
        state = os.path.join(work, 'state')
        os.makedirs(os.path.join(state, 'orvandel'))
        history = os.path.join(state, 'orvandel', 'history')
        with open(asked, 'rb') as f:
            f.seek(-DISTANCE, os.SEEK_END)
            record = f.read(150)
        lines = write_history(history, folder, asked, distinct, size, os.path.getsize(asked),
                              record)
        print('history: %d bytes, %d lines over %d saves (%d of the FILE asked about)' %
              (os.path.getsize(history), lines, distinct, (lines + distinct - 1 - distinct // 2)
               // distinct))
        env = dict(os.environ, XDG_STATE_HOME=state)
        commands = [('history FILE', [cli, 'history', asked]),
                    ('history --json FILE', [cli, 'history', '--json', asked]),
                    ('history (every save)', [cli, 'history'])]
        # CPU time (user and system) as well as wall time: on a shared machine it wanders less.
        print('%-22s %12s %12s %14s' % ('', 'median time', 'CPU time', 'peak memory'))
        for name, command in commands:
            measured = [measure(command, env) for _ in range(runs)]
            print('%-22s %10.3f s %10.3f s %11.1f MB' % (
                name, statistics.median(m[0] for m in measured),
                statistics.median(m[2] for m in measured),
                statistics.median(m[1] for m in measured) / 1000))
    finally:
        shutil.rmtree(work)


if __name__ == '__main__':
    main()
