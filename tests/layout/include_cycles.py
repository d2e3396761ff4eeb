#!/usr/bin/env python3
"""Fails when the units or the subfolders of a source folder include each other in a circle.

A unit is a header and its source file (Foo.h + Foo.cpp). Unit A depends on unit B when either
file of A includes B's header. A circle among units means neither can be read, built or tested
without the other. The subfolders (core/storage, core/model, ...) must form no circle either, so
that they can be read from the bottom up; a unit at the folder's top counts on its own. The check
prints every circle it finds and exits with 1.

usage: include_cycles.py <src root> <folder under it>     e.g. include_cycles.py src core
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)


def units(root, folder):
    """Maps each unit (path under root without extension) to the units it includes."""
    graph = {}
    base = os.path.join(root, folder)
    for dirpath, _, files in os.walk(base):
        for name in files:
            stem, ext = os.path.splitext(name)
            if ext not in ('.h', '.cpp'):
                continue
            path = os.path.join(dirpath, name)
            unit = os.path.relpath(os.path.join(dirpath, stem), root)
            deps = graph.setdefault(unit, set())
            with open(path, encoding='utf-8') as f:
                for inc in INCLUDE.findall(f.read()):
                    target = os.path.splitext(inc)[0]
                    if target != unit and target.startswith(folder + '/'):
                        deps.add(target)
    return graph


def circles(graph):
    """Strongly connected components with more than one unit (Tarjan)."""
    index, low, stack, on_stack, found = {}, {}, [], set(), []
    counter = [0]

    def visit(v):
        index[v] = low[v] = counter[0]
        counter[0] += 1
        stack.append(v)
        on_stack.add(v)
        for w in sorted(graph.get(v, ())):
            if w not in index:
                visit(w)
                low[v] = min(low[v], low[w])
            elif w in on_stack:
                low[v] = min(low[v], index[w])
        if low[v] == index[v]:
            component = []
            while True:
                w = stack.pop()
                on_stack.discard(w)
                component.append(w)
                if w == v:
                    break
            if len(component) > 1:
                found.append(sorted(component))

    sys.setrecursionlimit(10000)
    for v in sorted(graph):
        if v not in index:
            visit(v)
    return found


def folders(graph, folder):
    """The graph between subfolders: core/storage/X -> core/storage; core/Engine stays itself."""
    def group(unit):
        parts = unit.split('/')
        return unit if len(parts) == len(folder.split('/')) + 1 else '/'.join(parts[:-1])
    result = {}
    for unit, deps in graph.items():
        node = result.setdefault(group(unit), set())
        node.update(group(d) for d in deps if group(d) != group(unit))
    return result


def report(graph, found, what):
    for component in found:
        print(f'include circle among {what}: ' + ', '.join(component))
        print('  e.g. ' + ' -> '.join(one_path(graph, component)))
        for node in component:
            inside = sorted(d for d in graph[node] if d in component)
            print(f'  {node} includes {", ".join(inside)}')


def one_path(graph, members):
    """A readable circle through the component: follow edges inside it back to the start."""
    members = set(members)
    start = min(members)
    path, seen = [start], {start}
    while True:
        nxt = sorted(d for d in graph[path[-1]] if d in members)
        back = [d for d in nxt if d == start]
        if back and len(path) > 1:
            return path + [start]
        fresh = [d for d in nxt if d not in seen]
        if not fresh:
            return path + [nxt[0]]
        path.append(fresh[0])
        seen.add(fresh[0])


def main():
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    root, folder = sys.argv[1], sys.argv[2].strip('/')
    graph = units(root, folder)
    if not graph:
        print(f'no sources under {os.path.join(root, folder)}')
        return 2
    found = circles(graph)
    report(graph, found, 'units')
    groups = folders(graph, folder)
    found_groups = circles(groups) if len(groups) < len(graph) else []
    report(groups, found_groups, 'folders')
    print(f'{len(graph)} units in {len(groups)} folders and top-level units of {folder}: '
          f'{len(found)} unit circle(s), {len(found_groups)} folder circle(s)')
    return 1 if found or found_groups else 0


if __name__ == '__main__':
    sys.exit(main())
