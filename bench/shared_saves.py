#!/usr/bin/env python3
"""orvandel-cli beside other programs that use the same save, as processes, counted on two paths:
where the kernel grants leases (the user's own save) and where it grants none (another user's
save, writable by all: run as `nobody` through setpriv, which needs root; skipped otherwise).

- exports beside four games (in place in 4 KB pieces 1 ms apart, the record across two of them;
  truncated then written so; a new file renamed over the save; one write of the whole save),
  each saving for a quarter of a second, then resting 0.7 s: how many exports print a version
  whole, how many are refused, how many are torn (must be 0);
- sets started part-way through a game's save (truncated, or rewritten in place, in 4 KB pieces
  150 ms apart; the set starts once 12,288 bytes are written): bytes outside the record that
  differ from the game's save afterwards (must be 0);
- the settle time: exports beside a game that pauses P ms between the two pieces that hold the
  record, without leases: torn exports for each P. Below the settle time (0.5 s) none may tear;
  above it a read may fall into the pause, which is the limit of taking a file at rest.

bench/shared_saves.py CLI SAVE [EXPORTS]   (SAVE: a saved game to copy, such as demo.sav)
"""
import collections
import multiprocessing
import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from concurrent.futures import ThreadPoolExecutor

LENGTH = 59883  # the record at 49077-49226 straddles the 4 KB pieces at 45056 and 49152
DISTANCE = 10806
PIECE = 4096
NOBODY = ['setpriv', '--reuid=65534', '--regid=65534', '--clear-groups']


def make_versions(cli, sample, folder):
    with open(sample, 'rb') as f:
        data = f.read()
    record = data[len(data) - DISTANCE:len(data) - DISTANCE + 150]
    rng = random.Random(7)
    save = bytearray(rng.randbytes(LENGTH))
    save[LENGTH - DISTANCE:LENGTH - DISTANCE + 150] = record
    paths = [os.path.join(folder, f'v{i}.sav') for i in (0, 1)]
    for path in paths:
        with open(path, 'wb') as f:
            f.write(save)
    subprocess.run([cli, 'set', paths[1], 'name=Second Version of Her', 'hp=5', 'level=Hero'],
                   check=True, stdout=subprocess.DEVNULL)
    versions = []
    for path in paths:
        with open(path, 'rb') as f:
            versions.append(f.read())
    exports = [subprocess.run([cli, 'export', p], check=True, capture_output=True).stdout
               for p in paths]
    return versions, exports


def write_in_pieces(fd, data, pause, record_pause=None):
    record_piece = (LENGTH - DISTANCE) // PIECE
    for index, at in enumerate(range(0, len(data), PIECE)):
        os.pwrite(fd, data[at:at + PIECE], at)
        time.sleep(record_pause if record_pause is not None and index == record_piece else pause)


def save_in_place(path, data):
    fd = os.open(path, os.O_WRONLY)
    write_in_pieces(fd, data, 0.001)
    os.close(fd)


def save_truncated(path, data):
    fd = os.open(path, os.O_WRONLY | os.O_TRUNC)
    write_in_pieces(fd, data, 0.001)
    os.close(fd)


def save_renamed(path, data):
    with open(path + '.new', 'wb') as f:
        f.write(data)
    os.chmod(path + '.new', 0o666)
    os.rename(path + '.new', path)


def save_at_once(path, data):
    fd = os.open(path, os.O_WRONLY)
    os.pwrite(fd, data, 0)
    os.close(fd)


WRITERS = [('in place, 4 KB pieces 1 ms apart', save_in_place),
           ('truncated, then 4 KB pieces 1 ms apart', save_truncated),
           ('a new file renamed over it', save_renamed),
           ('in place, one write', save_at_once)]


def game(path, versions, save, stop):
    round_ = 0
    while not stop.is_set():
        started = time.monotonic()
        while time.monotonic() - started < 0.25:
            round_ += 1
            save(path, versions[round_ % 2])
        time.sleep(0.7)


def pausing_game(path, versions, record_pause, stop):
    round_ = 0
    while not stop.is_set():
        round_ += 1
        fd = os.open(path, os.O_WRONLY)
        write_in_pieces(fd, versions[round_ % 2], 0.0, record_pause)
        os.close(fd)


def exports_beside(cli, path, as_user, exports_wanted, versions, exports, game_target, *args):
    with open(path, 'wb') as f:
        f.write(versions[1])
    os.chmod(path, 0o666)
    stop = multiprocessing.Event()
    writer = multiprocessing.Process(target=game_target, args=(path, versions, *args, stop))
    writer.start()
    counts = {'whole': 0, 'refused': 0, 'torn': 0, 'other': 0}
    reasons = collections.Counter()  # what the others said
    times = []

    def one(_):
        started = time.monotonic()
        run = subprocess.run(as_user + [cli, 'export', path], capture_output=True)
        return run, time.monotonic() - started

    with ThreadPoolExecutor(max_workers=20) as pool:
        for run, took in pool.map(one, range(exports_wanted)):
            times.append(took)
            if run.returncode == 0 and run.stdout in exports:
                counts['whole'] += 1
            elif run.returncode == 0:
                counts['torn'] += 1
            elif b'being written by another program' in run.stderr:
                counts['refused'] += 1
            else:
                counts['other'] += 1
                reasons[run.stderr.decode(errors='replace').strip().split(': ', 2)[-1]] += 1
    stop.set()
    writer.join()
    counts['reasons'] = reasons
    return counts, statistics.median(times)


def set_during_save(cli, path, as_user, before, games_save, truncates):
    with open(path, 'wb') as f:
        f.write(before)
    os.chmod(path, 0o666)
    halfway = multiprocessing.Event()

    def play():
        fd = os.open(path, os.O_WRONLY | (os.O_TRUNC if truncates else 0))
        for at in range(0, len(games_save), PIECE):
            os.write(fd, games_save[at:at + PIECE])
            if at + PIECE == 3 * PIECE:
                halfway.set()
            time.sleep(0.15)
        os.close(fd)

    player = multiprocessing.Process(target=play)
    player.start()
    halfway.wait()
    run = subprocess.run(as_user + [cli, 'set', path, 'hp=5'], capture_output=True)
    player.join()
    with open(path, 'rb') as f:
        after = f.read()
    at = len(games_save) - DISTANCE
    outside = sum(1 for i in range(max(len(after), len(games_save)))
                  if not at <= i < at + 150 and
                  (i >= len(after) or i >= len(games_save) or after[i] != games_save[i]))
    return run.returncode, outside


def main():
    cli, sample = os.path.abspath(sys.argv[1]), sys.argv[2]
    exports_wanted = int(sys.argv[3]) if len(sys.argv) > 3 else 300
    folder = tempfile.mkdtemp(prefix='orvandel-shared-')
    os.chmod(folder, 0o777)
    versions, exports = make_versions(cli, sample, folder)
    path = os.path.join(folder, 'shared.sav')
    paths = [('with leases (own save)', [])]
    if os.geteuid() == 0 and shutil.which('setpriv'):
        paths.append(('without leases (as another user)', NOBODY))

    for name, as_user in paths:
        for what, save in WRITERS:
            counts, median = exports_beside(cli, path, as_user, exports_wanted, versions,
                                            exports, game, save)
            print(f'{name}, {what}: {exports_wanted} exports: {counts["whole"]} whole, '
                  f'{counts["refused"]} refused as being written, {counts["torn"]} torn, '
                  f'{counts["other"]} other; median {median:.3f} s')
            for reason, times in counts['reasons'].most_common(3):
                print(f'    other: {times} x {reason}')

    before, games_save = versions[0], bytes(reversed(versions[1]))
    games_save = games_save[:LENGTH - DISTANCE] + versions[1][LENGTH - DISTANCE:LENGTH - DISTANCE + 150] \
        + games_save[LENGTH - DISTANCE + 150:]
    for name, as_user in paths:
        for truncates in (True, False):
            runs = [set_during_save(cli, path, as_user, before, games_save, truncates)
                    for _ in range(5)]
            saved = sum(1 for code, _ in runs if code == 0)
            outside = sum(changed for _, changed in runs)
            print(f'{name}, set during a game\'s {"truncate-and-rewrite" if truncates else "in-place rewrite"}'
                  f' (4 KB every 150 ms): {len(runs)} runs, {saved} saved, {len(runs) - saved} '
                  f'refused, {outside} bytes outside the record changed')

    if len(paths) > 1:
        name, as_user = paths[1]
        for pause in (0.001, 0.15, 0.3, 0.45, 0.6, 0.8):
            counts, median = exports_beside(cli, path, as_user, 60, versions, exports,
                                            pausing_game, pause)
            print(f'{name}, a game pausing {pause * 1000:.0f} ms inside the record: 60 exports: '
                  f'{counts["whole"]} whole, {counts["refused"]} refused, {counts["torn"]} torn; '
                  f'median {median:.3f} s')
    shutil.rmtree(folder)


if __name__ == '__main__':
    main()
