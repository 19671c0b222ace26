#!/usr/bin/env python3
"""check_layers.py SOURCE_DIR | --self-test

Checks the includes of the product's sources (everything but tests/ and bench/) against the
layers of docs/architecture.md:

- a file includes headers of its own folder and of folders in lower layers only; two folders
  side by side in one layer (unlha32 and sfx, tools and archiver) do not
  include each other, they share what they need through a layer below both;
- a folder with an include/ folder publishes what is in it and nothing else (unlha32/include
  holds unlha32.h alone: the library's internals are no one else's);
- only platform/ includes headers of the operating system: above it an include that is not
  one of our headers must be the C or C++ standard library, a compiler intrinsics header or
  Qt. app/win32 is the exception: it is the window drawn with the system's own controls, whose
  toolkit is the OS's window API as Qt is app/'s.

A top-level folder with sources that is not in the table below is an error too, so a new
folder gets its place in the layers when it is made. Prints one line per violation and exits
1 when there is any.
"""
import os
import re
import sys
import tempfile

# Folder -> layer, bottom (0) to top. The platform layer sits on the engine only for its
# header-only UTF-8 codec (lzh/utf8.h); the engine depends on the standard library alone.
LAYERS = {
    "lzh": 0,
    "platform": 1,
    "fs": 2,
    "unlha32": 3,
    "sfx": 3,
    "core": 4,
    "tools": 5,
    "archiver": 5,
    "app": 6,
}
NOT_PRODUCT = {"tests", "bench", "docs", "scripts", "cmake"}
MAY_INCLUDE_OS = ("platform/", "app/win32/")
SOURCE_SUFFIXES = (".h", ".hpp", ".c", ".cc", ".cpp", ".inl")

CXX_HEADERS = set("""
algorithm any array atomic barrier bit bitset charconv chrono codecvt compare complex concepts
condition_variable coroutine deque exception execution expected filesystem format forward_list
fstream functional future initializer_list iomanip ios iosfwd iostream istream iterator latch
limits list locale map memory memory_resource mutex new numbers numeric optional ostream print
queue random ranges ratio regex scoped_allocator semaphore set shared_mutex source_location span
spanstream sstream stack stacktrace stdexcept stop_token streambuf string string_view syncstream
system_error thread tuple type_traits typeindex typeinfo unordered_map unordered_set utility
valarray variant vector version
cassert cctype cerrno cfenv cfloat cinttypes climits clocale cmath csetjmp csignal cstdarg
cstddef cstdint cstdio cstdlib cstring ctime cuchar cwchar cwctype
""".split())
C_HEADERS = set("""
assert.h ctype.h errno.h fenv.h float.h inttypes.h iso646.h limits.h locale.h math.h setjmp.h
signal.h stdalign.h stdarg.h stdbool.h stddef.h stdint.h stdio.h stdlib.h string.h time.h
uchar.h wchar.h wctype.h
""".split())
INTRINSICS = re.compile(r"^([a-z0-9]*intrin|arm_neon|arm_acle)\.h$")
QT = re.compile(r"^Q[A-Za-z0-9]+$|^Qt[A-Za-z]+/")

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


def sources(root):
    for top in sorted(os.listdir(root)):
        path = os.path.join(root, top)
        if not os.path.isdir(path) or top.startswith(".") or top.startswith("build"):
            continue
        if top in NOT_PRODUCT:
            continue
        for folder, dirs, files in os.walk(path):
            dirs.sort()
            for name in sorted(files):
                if name.endswith(SOURCE_SUFFIXES):
                    yield os.path.relpath(os.path.join(folder, name), root)


def header_index(root, paths):
    """Every tail of every header path ("lzh/member.h", "member.h", ...) -> the headers with
    that tail, as (top folder, whether the folder publishes it)."""
    index = {}
    for path in paths:
        parts = path.split(os.sep)
        published = parts[1] == "include" or not os.path.isdir(os.path.join(root, parts[0],
                                                                            "include"))
        for start in range(1, len(parts)):
            index.setdefault("/".join(parts[start:]), set()).add((parts[0], published))
    return index


def is_standard_or_toolkit(name):
    return (name in CXX_HEADERS or name in C_HEADERS or INTRINSICS.match(name) is not None
            or QT.match(name) is not None)


def headers_named(root, path, name, index):
    """The headers `name`, included from `path`, can be (see header_index); empty when it is
    none of ours."""
    beside = os.path.normpath(os.path.join(os.path.dirname(path), name))
    if not beside.startswith("..") and os.path.isfile(os.path.join(root, beside)):
        return {(beside.split(os.sep)[0], True)}
    return index.get(name, set())


def include_problem(top, headers):
    """Why a file in `top` may not include any of `headers`, or None when one of them is
    fine: its own folder's, or published by a lower layer."""
    if any(owner == top for owner, _ in headers):
        return None
    lower = {(o, p) for o, p in headers if LAYERS.get(o, 99) < LAYERS[top]}
    if any(published for _, published in lower):
        return None
    if lower:
        owner = sorted(lower)[0][0]
        return f"internal to {owner}/, which publishes {owner}/include/ only"
    owners = sorted({o for o, _ in headers})
    layer = min(LAYERS.get(o, 99) for o in owners)
    return f"{top}/ (layer {LAYERS[top]}) may not include {'/, '.join(owners)}/ (layer {layer})"


def violations(root):
    paths = list(sources(root))
    index = header_index(root, [p for p in paths if p.endswith((".h", ".hpp", ".inl"))])
    found = []
    unplaced = sorted({p.split(os.sep)[0] for p in paths} - LAYERS.keys())
    for top in unplaced:
        found.append(f"{top}/: a folder with sources that has no layer in tests/layering")
    for path in paths:
        top = path.split(os.sep)[0]
        if top not in LAYERS:
            continue
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as text:
            for number, line in enumerate(text, 1):
                match = INCLUDE.match(line)
                if match is None:
                    continue
                name = match.group(2)
                headers = headers_named(root, path, name, index)
                where = f"{path}:{number}: {match.group(0).strip()}"
                if headers:
                    problem = include_problem(top, headers)
                    if problem:
                        found.append(f"{where}: {problem}")
                elif not path.replace(os.sep, "/").startswith(MAY_INCLUDE_OS) and \
                        not is_standard_or_toolkit(name):
                    found.append(f"{where}: an OS header outside platform/")
    return found


# Each case: files of a small tree (path -> text) and the violations expected, as
# "path:line" prefixes; the product tree's own check is the other test.
SELF_TEST_CASES = [
    ("downward and own includes pass", {
        "lzh/include/lzh/member.h": "#include <cstdint>\n",
        "fs/src/file_io.cpp": '#include "lzh/member.h"\n#include "file_io_detail.h"\n',
        "fs/src/file_io_detail.h": "#include <vector>\n",
        "app/win32/main.cpp": "#include <windows.h>\n#include <QString>\n",
        "platform/src/posix/file_posix.cpp": "#include <unistd.h>\n#include \"../common.h\"\n",
        "platform/src/common.h": "#include <immintrin.h>\n",
    }, []),
    ("a lower layer includes a higher one", {
        "unlha32/include/unlha32.h": "#include <stdint.h>\n",
        "lzh/src/codec.cpp": '#include <string>\n#include "unlha32.h"\n',
    }, ["lzh/src/codec.cpp:2"]),
    ("folders side by side include each other", {
        "sfx/include/sfx/trailer.h": "",
        "unlha32/commands/sfx.cpp": '#include "sfx/trailer.h"\n',
    }, ["unlha32/commands/sfx.cpp:1"]),
    ("OS headers above platform/", {
        "sfx/src/main.cpp": "#include <unistd.h>\n#  include <sys/stat.h>\n#include <string>\n",
        "tools/lzh.cpp": '#include "windows.h"\n',
    }, ["sfx/src/main.cpp:1", "sfx/src/main.cpp:2", "tools/lzh.cpp:1"]),
    ("only what a folder's include/ holds is published", {
        "unlha32/include/unlha32.h": "",
        "unlha32/commands/commands.h": "",
        "tools/lzh.cpp": '#include "unlha32.h"\n#include "commands/commands.h"\n',
        "archiver/component.h": "",
        "app/main.cpp": '#include "component.h"\n',
    }, ["tools/lzh.cpp:2"]),
    ("a folder without a layer", {
        "extras/x.cpp": "#include <string>\n",
    }, ["extras/"]),
    ("tests and bench are not checked", {
        "tests/lzh/t.cpp": '#include <unistd.h>\n#include "unlha32.h"\n',
        "bench/b.cpp": "#include <sys/time.h>\n",
    }, []),
]


def self_test():
    failures = 0
    for title, files, expected in SELF_TEST_CASES:
        with tempfile.TemporaryDirectory() as root:
            for path, text in files.items():
                os.makedirs(os.path.dirname(os.path.join(root, path)), exist_ok=True)
                with open(os.path.join(root, path), "w", encoding="utf-8") as out:
                    out.write(text)
            got = violations(root)
        got_places = sorted(line.split(": ")[0] for line in got)
        if got_places != sorted(expected):
            failures += 1
            print(f"FAIL {title}: expected {sorted(expected)}, got:")
            for line in got:
                print(f"  {line}")
        else:
            print(f"ok   {title}")
    return failures


def main(argv):
    if argv[1:] == ["--self-test"]:
        return 1 if self_test() else 0
    if len(argv) != 2:
        print(__doc__.splitlines()[0], file=sys.stderr)
        return 2
    found = violations(argv[1])
    for line in found:
        print(line)
    if not found:
        print("every include keeps to the layers; no OS header outside platform/")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
