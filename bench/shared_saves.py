#!/usr/bin/env python3
"""orvandel-cli beside other programs that use the same save, as processes, counted:

- exports while a game rewrites the save in place, with no lock, in 4 KB writes, the record
  straddling two of them (a moment between the two halves), then a moment before its next save:
  how many exports print one version whole, how many are refused, how many are torn (must be 0);
- sets while another program opens the save, reads it for half a millisecond and closes it
  again every 2 ms, as an indexer or a sync client does: how many are refused (must be 0);
- a set while another program keeps the save open throughout: how long until it gives up.

bench/shared_saves.py CLI SAVE [EXPORTS [SETS]]   (SAVE: a saved game to copy, such as demo.sav)
"""
import json
import multiprocessing
import os
import random
import statistics
import subprocess
import sys
import time

LENGTH = 59883  # the record at 49077-49226 straddles the 4 KB writes at 45056 and 49152
DISTANCE = 10806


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


def game(path, versions, stop):
    record_chunk = (LENGTH - DISTANCE) // 4096
    round_ = 0
    while not stop.is_set():
        data = versions[round_ % 2]
        fd = os.open(path, os.O_WRONLY)
        for chunk, at in enumerate(range(0, LENGTH, 4096)):
            os.pwrite(fd, data[at:at + 4096], at)
            if chunk == record_chunk:
                time.sleep(0.0002)
        os.close(fd)
        round_ += 1
        time.sleep(0.0005)


def glancer(path, stop):
    while not stop.is_set():
        fd = os.open(path, os.O_RDONLY)
        os.read(fd, LENGTH)
        time.sleep(0.0005)  # reading it, as an indexer or a backup does
        os.close(fd)
        time.sleep(0.002)


def main():
    cli, sample = sys.argv[1], sys.argv[2]
    exports_wanted = int(sys.argv[3]) if len(sys.argv) > 3 else 10000
    sets_wanted = int(sys.argv[4]) if len(sys.argv) > 4 else 1000
    folder = os.path.dirname(os.path.abspath(sample))
    versions, exports = make_versions(cli, sample, folder)
    path = os.path.join(folder, 'shared.sav')
    with open(path, 'wb') as f:
        f.write(versions[0])

    stop = multiprocessing.Event()
    writer = multiprocessing.Process(target=game, args=(path, versions, stop))
    writer.start()
    whole, refused, torn, other = [0, 0], 0, 0, 0
    for _ in range(exports_wanted):
        run = subprocess.run([cli, 'export', path], capture_output=True)
        if run.returncode == 0 and run.stdout in exports:
            whole[exports.index(run.stdout)] += 1
        elif run.returncode == 0:
            torn += 1
        elif b'in use by another program' in run.stderr:
            refused += 1
        else:
            other += 1
    stop.set()
    writer.join()
    print(f'{exports_wanted} exports beside a game rewriting the save in place: '
          f'{whole[0]} + {whole[1]} whole, {refused} refused as in use, {torn} torn, '
          f'{other} other failures')

    stop = multiprocessing.Event()
    reader = multiprocessing.Process(target=glancer, args=(path, stop))
    reader.start()
    failed = 0
    for i in range(sets_wanted):
        run = subprocess.run([cli, 'set', path, f'hp={i}'], capture_output=True)
        failed += run.returncode != 0
    stop.set()
    reader.join()
    print(f'{sets_wanted} sets beside a program opening the save every 2 ms: {failed} refused')

    held = os.open(path, os.O_RDONLY)
    times = []
    for _ in range(5):
        started = time.monotonic()
        run = subprocess.run([cli, 'set', path, 'hp=1'], capture_output=True)
        times.append(time.monotonic() - started)
        assert run.returncode == 1 and b'in use by another program' in run.stderr, run.stderr
    os.close(held)
    print(f'set beside a program holding the save open throughout: refused after '
          f'{statistics.median(times):.3f} s (median of 5; {min(times):.3f}-{max(times):.3f})')


if __name__ == '__main__':
    main()
