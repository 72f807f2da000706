#!/usr/bin/env python3
"""Reads an strace log (strace -f -o LOG ...) and prints, for each time the save was opened, the
system calls made on it from its open to its close, e.g. "openat fcntl newfstatat pread64 close",
followed by how many calls the whole process made.

    save_calls.py LOG SAVE_PATH
"""
import re
import sys

log, save = sys.argv[1], sys.argv[2]
call = re.compile(r'^(?:\d+\s+)?(\w+)\((.*)\)\s+=\s+(-?\d+)')
sessions, current, descriptor, total = [], None, None, 0
for line in open(log):
    match = call.match(line)
    if not match:
        continue
    total += 1
    name, arguments, result = match.groups()
    if current is None:
        if name in ('open', 'openat') and f'"{save}"' in arguments and int(result) >= 0:
            current, descriptor = [name], result
        continue
    first = arguments.split(',')[0].strip()
    if first == descriptor:
        current.append(name)
        if name == 'close':
            sessions.append(current)
            current = None
for session in sessions:
    print(f'{len(session)} calls on the save: {" ".join(session)}')
print(f'{total} calls in all')
