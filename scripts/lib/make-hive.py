#!/usr/bin/env python3
"""Writes a large settings hive for the benchmarks, in the hive file's own
layout (four blanks per level, one element a line).

  make-hive.py FILE MEGABYTES [SEED]

The program's own settings key (Software\\KIVAPX\\Settings, loadable as the
program reads it) comes first; then vendor keys, each with a few sub keys of
small values (DWORD, text, a short binary) and binary values of 256 bytes to
16 KiB, now and then one of 1 MiB, written as hex, until the file holds
MEGABYTES (10^6 bytes). Deterministic for a seed.
"""

import random
import sys


def value(depth, name, kind, payload):
    pad = "    " * depth
    if kind == 1:
        return f'{pad}<Value Name="{name}" Type="1" Text="{payload}" Terminated="1" />\n'
    return f'{pad}<Value Name="{name}" Type="{kind}" Hex="{payload.hex().upper()}" />\n'


def main(arguments):
    if len(arguments) not in (2, 3):
        sys.exit(__doc__)
    path, target = arguments[0], int(float(arguments[1]) * 1000 * 1000)
    generator = random.Random(int(arguments[2]) if len(arguments) > 2 else 1)
    parts = ["<Registry>\n", '    <Key Name="Software">\n', '        <Key Name="KIVAPX">\n',
             '            <Key Name="Settings">\n',
             value(4, "Language", 1, "en"),
             value(4, "DebugLog", 4, (0).to_bytes(4, "little")),
             value(4, "ShowPhysicalDevices", 4, (1).to_bytes(4, "little")),
             "            </Key>\n", "        </Key>\n"]
    size = sum(len(part) for part in parts)
    vendor = 0
    while size < target:
        vendor += 1
        block = [f'        <Key Name="Vendor {vendor:05d}">\n']
        for sub in range(generator.randint(2, 6)):
            block.append(f'            <Key Name="Item {sub}">\n')
            block.append(value(4, "Version", 4, generator.getrandbits(32).to_bytes(4, "little")))
            block.append(value(4, "Path", 1, f"/opt/vendor{vendor}/item{sub}/data &amp; more"))
            block.append(value(4, "Flags", 3, generator.randbytes(8)))
            for entry in range(generator.randint(0, 3)):
                length = 1 << 20 if generator.random() < 0.002 else generator.randint(256, 16384)
                block.append(value(4, f"Blob {entry}", 3, generator.randbytes(length)))
            block.append("            </Key>\n")
        block.append("        </Key>\n")
        size += sum(len(part) for part in block)
        parts.extend(block)
    parts.extend(["    </Key>\n", "</Registry>\n"])
    with open(path, "w", encoding="ascii") as out:
        out.writelines(parts)


if __name__ == "__main__":
    main(sys.argv[1:])
