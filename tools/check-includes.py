#!/usr/bin/env python3
"""Include rules of the host (src/ and config/).

Each folder is one layer, and LAYERS lists them lowest first: a file may
include files of its own folder and of lower folders, never of a higher one.
No files include each other around a circle, and no folders do. Only the
shell includes the platform's headers (GTK, GDK, GLib, GIO, WebKit), and every
file of the shell reaches one of them: what needs no platform belongs in a
core folder.

    tools/check-includes.py [ROOT]    exits 1 and names each broken rule
"""

import re
import sys
from pathlib import Path

# Lowest first. The folder of a file is its directory under src/, config/ for
# config/, and "program" for the files directly in src/.
LAYERS = [
    "text",       # UTF-8: validity, decoding, lossy conversion, cuts between characters
    "assets",     # the embedded asset table, Brotli decoding, the asset protocol's answer, .ico images
    "config",     # application configuration, permission table, the page API script
    "bridge",     # invoke key, origin and permission checks, arguments, answers, call order, navigation
    "library",    # the command handler and the model-library commands
    "downloads",  # names of downloads in the download folder, room for them
    "host",       # start-up order, configuration thread, exit codes, what start-up needs of a shell
    "shell",      # the GTK + WebKitGTK application shell
    "program",    # the executables' entry: joins the host, the library and the shell
]
PLATFORM_LAYER = "shell"
# GLib's own headers are included as <glib.h> and <glib-object.h>, the others by folder.
PLATFORM_HEADER = re.compile(r"#\s*include\s*<((gtk|gdk|gdk-pixbuf|glib|gio|webkit2|jsc)/|glib(-object)?\.h>)")
LOCAL_INCLUDE = re.compile(r'#\s*include\s*"([^"]+)"')


def folder_of(path: Path, root: Path) -> str:
    parts = path.relative_to(root).parts
    if parts[0] == "config":
        return "config"
    return parts[1] if len(parts) > 2 else "program"


def host_files(root: Path) -> list[Path]:
    return sorted(p for base in ("src", "config") for p in (root / base).rglob("*")
                  if p.suffix in (".h", ".cpp"))


def resolve(include: str, source: Path, root: Path) -> Path | None:
    # The directories the build searches: the including file's own, src/ and the root.
    for base in (source.parent, root / "src", root):
        candidate = (base / include).resolve()
        if candidate.is_file():
            return candidate
    return None


def circles(graph: dict) -> list[list]:
    """The strongly connected components of more than one node (Tarjan)."""
    index, low, stack, on_stack, found = {}, {}, [], set(), []

    def visit(node):
        index[node] = low[node] = len(index)
        stack.append(node)
        on_stack.add(node)
        for other in graph.get(node, ()):
            if other not in index:
                visit(other)
                low[node] = min(low[node], low[other])
            elif other in on_stack:
                low[node] = min(low[node], index[other])
        if low[node] == index[node]:
            component = []
            while True:
                member = stack.pop()
                on_stack.discard(member)
                component.append(member)
                if member == node:
                    break
            if len(component) > 1:
                found.append(sorted(component))

    for node in sorted(graph):
        if node not in index:
            visit(node)
    return found


def check(root: Path) -> list[str]:
    root = root.resolve()
    problems = []
    files = host_files(root)
    rank = {name: i for i, name in enumerate(LAYERS)}
    file_graph = {f: set() for f in files}
    folder_graph = {}
    platform = set()

    for source in files:
        folder = folder_of(source, root)
        where = source.relative_to(root)
        if folder not in rank:
            problems.append(f"{where}: folder {folder}/ is in no layer of tools/check-includes.py")
            continue
        for number, line in enumerate(source.read_text(encoding="utf-8").splitlines(), 1):
            if PLATFORM_HEADER.match(line.strip()):
                platform.add(source)
                if folder != PLATFORM_LAYER:
                    problems.append(f"{where}:{number}: {folder}/ includes a platform header: {line.strip()}")
            match = LOCAL_INCLUDE.match(line.strip())
            if not match:
                continue
            target = resolve(match.group(1), source, root)
            if target is None or target not in file_graph:
                problems.append(f"{where}:{number}: \"{match.group(1)}\" is no file of src/ or config/")
                continue
            file_graph[source].add(target)
            target_folder = folder_of(target, root)
            if target_folder != folder:
                folder_graph.setdefault(folder, set()).add(target_folder)
                if rank.get(target_folder, -1) > rank[folder]:
                    problems.append(f"{where}:{number}: {folder}/ includes {target.relative_to(root)} "
                                    f"of {target_folder}/, which builds on it")

    for component in circles(file_graph):
        problems.append("files include each other around a circle: "
                        + ", ".join(str(f.relative_to(root)) for f in component))
    for component in circles(folder_graph):
        problems.append("folders include each other around a circle: " + ", ".join(f"{f}/" for f in component))

    # A shell file reaches the platform when it, or a shell file it includes, includes a platform header.
    reaches = set(platform)
    changed = True
    while changed:
        changed = False
        for source, targets in file_graph.items():
            if source not in reaches and folder_of(source, root) == PLATFORM_LAYER and targets & reaches:
                reaches.add(source)
                changed = True
    for source in files:
        if folder_of(source, root) == PLATFORM_LAYER and source not in reaches:
            problems.append(f"{source.relative_to(root)}: reaches no GTK, GDK, GLib or WebKit header; "
                            "platform-neutral code belongs in a core folder")
    return problems


def main() -> int:
    root = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).resolve().parent.parent
    problems = check(root)
    for problem in problems:
        print(problem, file=sys.stderr)
    if problems:
        return 1
    print(f"host includes follow the layers: {' < '.join(LAYERS)}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
