#!/usr/bin/env python3
"""The stored and shown texts of plan kinds and statuses are written in one file of core.

Usage: texts_in_one_place.py SRC_DIR MAPPING_FILE
Looks at the string literals (comments aside) of every .h and .cpp file under SRC_DIR/core and
prints each literal outside MAPPING_FILE (relative to SRC_DIR) that holds one of those texts.
Exits 1 when it finds one.
"""
import pathlib
import re
import sys

TEXTS = ["一次性定时播放", "每天定时播放", "每周定时播放", "每月定时播放",
         "已启用", "已禁用", "等待播放", "正在播放", "成功完成", "用户终止播放",
         "播放失败", "错过播放", "无限制"]

# Comments and literals in one pass, so that a quote inside a comment or a comment marker
# inside a literal is read as what it is.
TOKEN = re.compile(r'//[^\n]*|/\*.*?\*/|"(?:\\.|[^"\\\n])*"', re.S)


def literals(text):
    for match in TOKEN.finditer(text):
        token = match.group(0)
        if token.startswith('"'):
            yield text.count("\n", 0, match.start()) + 1, token


def main():
    src = pathlib.Path(sys.argv[1])
    mapping = src / sys.argv[2]
    found = []
    for path in sorted((src / "core").rglob("*")):
        if path.suffix not in (".h", ".cpp") or path == mapping:
            continue
        for line, literal in literals(path.read_text(encoding="utf-8")):
            if any(t in literal for t in TEXTS):
                found.append(f"{path.relative_to(src)}:{line}: {literal}")
    for f in found:
        print("kind or status text outside the mapping:", f)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
