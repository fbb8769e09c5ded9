#!/usr/bin/env python3
"""Checks what Windows and IT read from our .exe files: the version information (product,
description, company, version), the manifest (asInvoker, the supported Windows versions),
that symbols are stripped, and the DLLs imported.

Usage: check-windows-exe.py --version 1.2.3 --company NAME [--no-import DLL ...] FILE.exe ...
Exits 1 and names the file and what is missing when a check fails."""
import argparse
import re
import struct
import sys

RT_VERSION = 16
RT_MANIFEST = 24
SUPPORTED_OS = {
    "Windows 7": "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",
    "Windows 8": "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",
    "Windows 8.1": "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",
    "Windows 10 and 11": "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}",
}


class PE:
    def __init__(self, data):
        self.data = data
        if data[:2] != b"MZ":
            raise ValueError("not an MZ executable")
        pe = struct.unpack_from("<I", data, 0x3C)[0]
        if data[pe:pe + 4] != b"PE\0\0":
            raise ValueError("no PE signature")
        (self.machine, sections, _, self.symbol_table, self.symbol_count, optional_size,
         _) = struct.unpack_from("<HHIIIHH", data, pe + 4)
        optional = pe + 24
        magic = struct.unpack_from("<H", data, optional)[0]
        directories = optional + (112 if magic == 0x20B else 96)
        self.directories = [struct.unpack_from("<II", data, directories + 8 * i)
                            for i in range(16)]
        self.sections = []
        first = optional + optional_size
        for i in range(sections):
            name, vsize, vaddr, rsize, raw = struct.unpack_from("<8sIIII", data, first + 40 * i)
            self.sections.append((name.rstrip(b"\0"), vaddr, max(vsize, rsize), raw))

    def at(self, rva):
        for _, vaddr, size, raw in self.sections:
            if vaddr <= rva < vaddr + size:
                return raw + rva - vaddr
        raise ValueError("address %#x is in no section" % rva)

    def resources(self):
        """{(type, id): bytes} for every resource, ids at the first level below the type."""
        rva, size = self.directories[2]
        if rva == 0:
            return {}
        base = self.at(rva)
        found = {}

        def entries(offset):
            named, ids = struct.unpack_from("<HH", self.data, base + offset + 12)
            for i in range(named + ids):
                yield struct.unpack_from("<II", self.data, base + offset + 16 + 8 * i)

        def leaf(offset):
            while offset & 0x80000000:
                offset = next(entries(offset & 0x7FFFFFFF))[1]
            data_rva, data_size = struct.unpack_from("<II", self.data, base + offset)
            start = self.at(data_rva)
            return self.data[start:start + data_size]

        for rtype, sub in entries(0):
            if not sub & 0x80000000:
                continue
            for rid, item in entries(sub & 0x7FFFFFFF):
                found[(rtype, rid)] = leaf(item)
        return found

    def imported_dlls(self):
        rva, _ = self.directories[1]
        names = []
        offset = self.at(rva) if rva else None
        while offset is not None:
            name_rva = struct.unpack_from("<I", self.data, offset + 12)[0]
            if name_rva == 0:
                break
            start = self.at(name_rva)
            names.append(self.data[start:self.data.index(b"\0", start)].decode().lower())
            offset += 20
        return names

    def imported_names(self):
        """Every function imported by name, from all DLLs."""
        rva, _ = self.directories[1]
        names = set()
        offset = self.at(rva) if rva else None
        while offset is not None:
            lookup, _, _, name_rva, thunks = struct.unpack_from("<IIIII", self.data, offset)
            if name_rva == 0:
                break
            entry = self.at(lookup or thunks)
            while True:
                value = struct.unpack_from("<Q", self.data, entry)[0]
                if value == 0:
                    break
                if not value & (1 << 63):
                    start = self.at(value & 0x7FFFFFFF) + 2
                    names.add(self.data[start:self.data.index(b"\0", start)].decode())
                entry += 8
            offset += 20
        return names


def version_strings(block):
    """The StringFileInfo values of a VS_VERSIONINFO block, as {name: value}."""
    text = block.decode("utf-16-le", errors="replace")
    values = {}
    for name in ("CompanyName", "FileDescription", "FileVersion", "ProductName",
                 "ProductVersion", "OriginalFilename"):
        match = re.search(name + r"\x00+([^\x00]+)", text)
        if match:
            values[name] = match.group(1)
    return values


def check(path, args):
    problems = []
    with open(path, "rb") as f:
        pe = PE(f.read())
    if pe.machine != 0x8664:
        problems.append("not an x86-64 program")
    if pe.symbol_table or pe.symbol_count:
        problems.append("symbols are not stripped")
    resources = pe.resources()
    version = next((v for (t, _), v in resources.items() if t == RT_VERSION), None)
    manifest = resources.get((RT_MANIFEST, 1))
    if version is None:
        problems.append("no version information")
    else:
        values = version_strings(version)
        want = {"ProductName": "Lorvane", "CompanyName": args.company,
                "FileVersion": args.version, "ProductVersion": args.version}
        for name, value in want.items():
            if values.get(name) != value:
                problems.append("%s is %r, not %r" % (name, values.get(name), value))
        if not values.get("FileDescription"):
            problems.append("no FileDescription")
        # The fixed part: FILEVERSION as four 16-bit numbers.
        fixed = version.find(struct.pack("<I", 0xFEEF04BD))
        numbers = [int(n) for n in args.version.split(".")] + [0]
        if fixed < 0 or struct.unpack_from("<HHHH", version, fixed + 8) != (
                numbers[1], numbers[0], numbers[3], numbers[2]):
            problems.append("the fixed file version is not " + args.version)
    if manifest is None:
        problems.append("no manifest (RT_MANIFEST 1)")
    else:
        text = manifest.decode("utf-8", errors="replace")
        if not re.search(r'requestedExecutionLevel\s+level="asInvoker"', text):
            problems.append("the manifest does not ask for asInvoker")
        for system, guid in SUPPORTED_OS.items():
            if guid not in text:
                problems.append("the manifest does not name " + system)
    dlls = pe.imported_dlls()
    for dll in args.no_import:
        if dll.lower() in dlls:
            problems.append("imports " + dll)
    for function in args.no_function:
        if function in pe.imported_names():
            problems.append("imports " + function)
    return problems


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--version", required=True)
    parser.add_argument("--company", required=True)
    parser.add_argument("--no-import", action="append", default=[],
                        help="a DLL the programs must not load at start")
    parser.add_argument("--no-function", action="append", default=[],
                        help="a function the programs must not import (newer than the minimum)")
    parser.add_argument("files", nargs="+")
    args = parser.parse_args()
    failed = False
    for path in args.files:
        try:
            problems = check(path, args)
        except (OSError, ValueError, struct.error) as error:
            problems = [str(error)]
        for problem in problems:
            print("%s: %s" % (path, problem))
        failed = failed or bool(problems)
        if not problems:
            print("%s: version information, manifest and imports as expected" % path)
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
