#!/usr/bin/env python3
"""orvandel-cli set over many saves, interrupted, and beside a game that rewrites its save, counted:

- the run killed (SIGTERM, SIGINT, SIGKILL) while it saves: processes of the run left a second
  later (must be 0), records neither old nor new (must be 0), saves reported but not made (must
  be 0), saves made but not reported (0 but for SIGKILL: at most two per worker), lines that are
  not whole (must be 0), and the exit code;
- `set --wait 2` beside a game that saves by truncating the file and writing it again: how many
  were saved, and how many refused, and why (only "in use", at the limit).

bench/interrupted_batches.py CLI SAVE [SAVES [WAIT_TRIES]]   (SAVE: a saved game, such as demo.sav)
"""
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

DISTANCE = 10806


def record_of(path):
    with open(path, 'rb') as f:
        f.seek(-DISTANCE, os.SEEK_END)
        return f.read(150)


def make_saves(sample, folder, count):
    os.makedirs(folder)
    paths = [os.path.join(folder, f'f{i:05d}.sav') for i in range(count)]
    for path in paths:
        shutil.copyfile(sample, path)
    return paths


def edited_record(cli, sample, folder):
    path = os.path.join(folder, 'edited.sav')
    shutil.copyfile(sample, path)
    subprocess.run([cli, 'set', path, 'hp=7'], check=True, stdout=subprocess.DEVNULL)
    return record_of(path)


def group_alive(pgid):
    try:
        os.killpg(pgid, 0)
        return True
    except ProcessLookupError:
        return False


def count_group(pgid):
    count = 0
    for entry in os.listdir('/proc'):
        if entry.isdigit():
            try:
                with open(f'/proc/{entry}/stat') as f:
                    fields = f.read().rsplit(')', 1)[1].split()
                if int(fields[2]) == pgid and fields[0] != 'Z':
                    count += 1
            except (OSError, IndexError):
                pass
    return count


LINE = re.compile(r'^(.*): File has been saved$')


def start(cli, paths, folder):
    out = open(os.path.join(folder, 'out'), 'w+')
    err = open(os.path.join(folder, 'err'), 'w+')
    run = subprocess.Popen([cli, 'set', *paths, 'hp=7'], stdout=out, stderr=err,
                           process_group=0)
    return run, out, err


def read_back(out, err):
    out.seek(0)
    err.seek(0)
    return out.read(), err.read()


def check_records(paths, old, new):
    made, other = set(), 0
    for path in paths:
        record = record_of(path)
        if record == new:
            made.add(path)
        elif record != old:
            other += 1
    return made, other


def kill_run(cli, sample, work, count, how):
    folder = os.path.join(work, f'run-{how.name}')
    paths = make_saves(sample, folder, count)
    old, new = record_of(sample), edited_record(cli, sample, work)
    run, out, err = start(cli, paths, folder)
    time.sleep(0.4)
    run.send_signal(how)
    code = run.wait()
    time.sleep(1)
    left = count_group(run.pid)
    stdout, stderr = read_back(out, err)
    reported = [LINE.match(line) for line in stdout.splitlines()]
    torn = sum(1 for m in reported if not m)
    reported = {m.group(1) for m in reported if m}
    made, other = check_records(paths, old, new)
    # Let any straggler end before the folder goes.
    while group_alive(run.pid) and count_group(run.pid):
        time.sleep(0.1)
    print(f'  run killed by {how.name:7}: exit {code:3}, {left} processes left after 1 s, '
          f'{len(made):5} of {count} saved, {len(reported):5} reported, '
          f'{len(reported - made)} reported but not made, {len(made - reported)} made but not '
          f'reported, {other} records neither old nor new, {torn} lines not whole')
    last = stderr.strip().splitlines()[-1:] if stderr.strip() else ['(nothing)']
    print(f'    last line of standard error: {last[0]}')


def truncating_game(path, data, stop):
    while not stop.is_set():
        with open(path, 'r+b') as f:
            f.truncate(0)
            time.sleep(0.001)
            f.write(data[:len(data) // 2])
            f.flush()
            time.sleep(0.001)
            f.write(data[len(data) // 2:])
        time.sleep(0.003)


def wait_beside_rewriter(cli, sample, work, tries):
    path = os.path.join(work, 'rewritten.sav')
    shutil.copyfile(sample, path)
    with open(sample, 'rb') as f:
        data = f.read()
    stop = threading.Event()
    game = threading.Thread(target=truncating_game, args=(path, data, stop))
    game.start()
    saved, refusals = 0, {}
    try:
        for _ in range(tries):
            run = subprocess.run([cli, 'set', '--wait', '2', path, 'hp=7'], capture_output=True,
                                 text=True)
            if run.returncode == 0:
                saved += 1
            else:
                reason = run.stderr.strip().split(': ', 2)[-1]
                refusals[reason] = refusals.get(reason, 0) + 1
    finally:
        stop.set()
        game.join()
    print(f'  set --wait 2 beside a game that truncates and rewrites its save: {saved} of {tries} '
          f'saved')
    for reason, count in refusals.items():
        print(f'    {count} refused: {reason}')


def main():
    cli, sample = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    count = int(sys.argv[3]) if len(sys.argv) > 3 else 20000
    tries = int(sys.argv[4]) if len(sys.argv) > 4 else 50
    with tempfile.TemporaryDirectory() as work:
        for how in (signal.SIGTERM, signal.SIGINT, signal.SIGKILL):
            kill_run(cli, sample, work, count, how)
        wait_beside_rewriter(cli, sample, work, tries)


if __name__ == '__main__':
    main()
