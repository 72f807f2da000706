#!/usr/bin/env python3
"""Where a window program's start goes, up to its first frame, in instructions.

    first_frame_profile.py PROGRAM...

Runs each FLTK program under callgrind on the current X display, takes the profile at the end
of its first window flush (the first frame drawn and handed to the X server), then stops it.
Prints, per program, the instructions executed by the program and every library it loads, split
into what the start of any FLTK program does and what is left. Instruction counts do not wander
with the load of the machine, as times do; they leave out the kernel and the X server.
"""
import os
import re
import subprocess
import sys
import tempfile
import time

# Inclusive counts of these functions; each phase's functions run apart from the others'.
PHASES = [
    ("loading", ["_dl_start", "_dl_init"]),  # mapping and relocating the shared libraries
    ("input method", ["XOpenIM"]),  # Xlib reads the locale's compose table
    ("font setup", ["FcInit"]),  # fontconfig parses its XML configuration
]
FONT_OPEN = "Fl_Font_Descriptor::Fl_Font_Descriptor(char const*, int, int)"


def profile(program, folder):
    out = os.path.join(folder, os.path.basename(program) + ".callgrind")
    child = subprocess.Popen(
        ["valgrind", "--tool=callgrind", "--dump-after=Fl_Double_Window::flush*",
         "--dump-after=Fl_Window::flush*", "--callgrind-out-file=" + out, program],
        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    first = out + ".1"
    deadline = time.monotonic() + 120
    size = -1
    while time.monotonic() < deadline:
        if os.path.exists(first) and os.path.getsize(first) == size and size > 0:
            break
        size = os.path.getsize(first) if os.path.exists(first) else -1
        time.sleep(0.2)
    child.terminate()
    child.wait()
    if size <= 0:
        sys.exit(f"first_frame_profile: {program} drew no frame within 120 s")
    return first


def inclusive_counts(dump):
    text = subprocess.run(["callgrind_annotate", "--inclusive=yes", "--threshold=100", dump],
                          capture_output=True, text=True, check=True).stdout
    counts = {}
    for line in text.splitlines():
        match = re.match(r"\s*([\d,]+) \(\s*[\d.]+%\)\s+(.*?) \[", line)
        if match:
            name = match.group(2).split(":", 1)[-1]
            counts[name] = counts.get(name, 0) + int(match.group(1).replace(",", ""))
        elif "PROGRAM TOTALS" in line:
            counts["total"] = int(line.split()[0].replace(",", ""))
    return counts


def call_count(dump, function):
    """How many times `function` was called, from the dump's call records."""
    names, current, calls = {}, None, 0
    with open(dump) as lines:
        for line in lines:
            if line.startswith("cfn="):
                match = re.match(r"cfn=\((\d+)\)(?: (.*))?", line.rstrip("\n"))
                if match.group(2):
                    names[match.group(1)] = match.group(2)
                current = names.get(match.group(1))
            elif line.startswith("fn="):
                match = re.match(r"fn=\((\d+)\)(?: (.*))?", line.rstrip("\n"))
                if match and match.group(2):
                    names[match.group(1)] = match.group(2)
            elif line.startswith("calls=") and current == function:
                calls += int(line.split()[0][len("calls="):])
    return calls


def mega(count):
    return f"{count / 1e6:.1f} M"


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    print(f'{"":>27}{"total":>12}' + "".join(f"{name:>14}" for name, _ in PHASES)
          + f'{"fonts opened":>20}{"the rest":>12}')
    with tempfile.TemporaryDirectory() as folder:
        for program in sys.argv[1:]:
            dump = profile(program, folder)
            counts = inclusive_counts(dump)
            total = counts["total"]
            phases = [sum(counts.get(f, 0) for f in functions) for _, functions in PHASES]
            fonts = counts.get(FONT_OPEN, 0) - counts.get("FcInit", 0)
            rest = total - sum(phases) - fonts
            print(f"{os.path.basename(program):>27}{mega(total):>12}"
                  + "".join(f"{mega(n):>14}" for n in phases)
                  + f"{call_count(dump, FONT_OPEN):>8} {mega(fonts):>11}{mega(rest):>12}")


if __name__ == "__main__":
    main()
