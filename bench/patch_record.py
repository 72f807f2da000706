#!/usr/bin/env python3
"""The floor for `orvandel-cli set`: for each save named, read the 150-byte record that lies
10806 bytes before the end, set Hit Points (2 bytes at offset 79) and write the record back.
No checks, no locks."""
import os
import sys

for path in sys.argv[1:]:
    with open(path, 'r+b') as save:
        save.seek(-10806, os.SEEK_END)
        record = bytearray(save.read(150))
        record[79:81] = (50).to_bytes(2, 'little')
        save.seek(-10806, os.SEEK_END)
        save.write(record)
