#!/usr/bin/env python3
"""Checks JSON lines against tavterm's result schema (docs/tavterm-result.schema.json).

check_results.py [--progress] < LINES: every non-empty line of standard input must be one JSON
object that the schema takes (with --progress, the progress lines' part of it). Prints what is
wrong with the first line that fails and exits 1; exits 0 when every line passes.
"""
import json
import pathlib
import sys

import jsonschema

SCHEMA = pathlib.Path(__file__).resolve().parents[2] / "docs" / "tavterm-result.schema.json"


def validator(progress=False):
    schema = json.loads(SCHEMA.read_text())
    jsonschema.Draft202012Validator.check_schema(schema)
    if progress:
        schema = {"$ref": "#/$defs/progress", "$defs": schema["$defs"]}
    return jsonschema.Draft202012Validator(schema)


def main():
    check = validator("--progress" in sys.argv[1:])
    lines = [line for line in sys.stdin.read().splitlines() if line.strip()]
    if not lines:
        print("check_results: no JSON line came", file=sys.stderr)
        return 1
    for number, line in enumerate(lines, 1):
        try:
            value = json.loads(line)
        except json.JSONDecodeError as e:
            print(f"check_results: line {number} is no JSON ({e}): {line[:200]}", file=sys.stderr)
            return 1
        errors = sorted(check.iter_errors(value), key=lambda e: list(e.path))
        if errors:
            for e in errors[:3]:
                where = "/".join(str(p) for p in e.path)
                print(f"check_results: line {number} at /{where}: {e.message[:300]}",
                      file=sys.stderr)
            return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
