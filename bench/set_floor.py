#!/usr/bin/env python3
"""The floor for `orvandel-cli set` over many saves in one run: one process that, for each save
named, opens it, reads the 150-byte record that lies 10806 bytes before the end, compares it with
the record it is about to write, writes that (Hit Points, 2 bytes at offset 79, set to 50),
flushes it to the disk (fdatasync), closes the file and reports the save on a line. No locks, no
second open: the least that a save checked and made durable costs."""
import os
import sys

unchanged = 0
for path in sys.argv[1:]:
    descriptor = os.open(path, os.O_RDWR)
    try:
        offset = os.fstat(descriptor).st_size - 10806
        record = os.pread(descriptor, 150, offset)
        if len(record) != 150:
            sys.exit(f'{path}: no record')
        patched = bytearray(record)
        patched[79:81] = (50).to_bytes(2, 'little')
        unchanged += patched == record
        os.pwrite(descriptor, patched, offset)
        os.fdatasync(descriptor)
    finally:
        os.close(descriptor)
    print(f'{path}: File has been saved')
print(f'{unchanged} of {len(sys.argv) - 1} records were already as written', file=sys.stderr)
