#!/usr/bin/env python3
"""Checks the rules of cmake/symbol_rules.txt on the object code: each rule names the symbols of a
concept that lives in one place, and the files whose object files may refer to them. What an object
file refers to is what its source calls as the compiler read it, however the call is spelled
(through a pointer, a constant's alias, a macro, over several lines), and what the inline functions
of the headers it uses call.

  tw_symbol_check.py --rules FILE --source-dir DIR --objects LIST [--nm NM] [--stamp FILE]

LIST holds a line per target: its object folder (CMakeFiles/<target>.dir), its source folder and
its object files, separated by tabs. An object file's source is its path below the object folder
without ".o" ("__/" standing for ".."), below the source folder.

An allow line holding *, ? or [ is a pattern of paths (fnmatch: * also spans folders).
"""
import fnmatch
import os
import re
import subprocess
import sys


def read_rules(path):
    rules = []
    with open(path) as f:
        for n, line in enumerate(f, 1):
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            word, _, rest = line.partition(" ")
            rest = rest.strip()
            if word == "rule":
                name, _, what = rest.partition(" ")
                rules.append({"name": name, "what": what.strip(), "symbols": [], "allow": set(), "allow_like": []})
            elif word in ("symbol", "allow") and rules and rest:
                if word == "symbol":
                    try:
                        re.compile(rest)
                    except re.error as e:
                        sys.exit(f"{path}:{n}: cannot read this expression: {e}")
                    rules[-1]["symbols"].append(rest)
                elif any(c in rest for c in "*?["):
                    rules[-1]["allow_like"].append(rest)
                else:
                    rules[-1]["allow"].add(os.path.normpath(rest))
            else:
                sys.exit(f"{path}:{n}: cannot read this line")
    for r in rules:
        # One expression a rule, so each symbol is matched once a rule.
        r["symbols"] = re.compile("|".join(f"(?:{s})" for s in r["symbols"]) or "(?!)")
    return rules


def objects_of(listing, source_dir):
    """(object file, its source relative to source_dir, or None when it lies elsewhere). A source
    is named by its real path: one compiled through a symbolic link is judged as the file it leads
    to; one that leads out of the source folder is named as "outside:" and its path."""
    real_dir = os.path.realpath(source_dir)
    out = []
    with open(listing) as f:
        for line in f:
            fields = line.rstrip("\n").split("\t")
            if len(fields) < 2:
                continue
            objdir, srcdir = os.path.normpath(fields[0]), fields[1]
            for obj in fields[2:]:
                if not obj:
                    continue
                obj = os.path.normpath(obj)
                rel = obj[len(objdir) + 1:] if obj.startswith(objdir + "/") else os.path.basename(obj)
                rel = re.sub(r"\.(o|obj)$", "", rel).replace("__/", "../")
                src = os.path.normpath(os.path.join(srcdir, rel))
                if not src.startswith(source_dir + "/") or not os.path.exists(src):  # moc's
                    out.append((obj, None))
                    continue
                real = os.path.realpath(src)
                out.append((obj, os.path.relpath(real, real_dir) if real.startswith(real_dir + "/")
                            else "outside:" + os.path.relpath(src, source_dir)))
    return out


def allowed(rule, src):
    return src in rule["allow"] or any(fnmatch.fnmatchcase(src, p) for p in rule["allow_like"])


def main(argv):
    opts = {}
    args = argv[1:]
    while args:
        a = args.pop(0)
        if not a.startswith("--") or not args:
            sys.exit(f"tw_symbol_check.py: cannot read {a}")
        opts[a[2:]] = args.pop(0)
    rules = read_rules(opts["rules"])
    source_dir = os.path.normpath(os.path.abspath(opts["source-dir"]))
    objects = [(o, s) for o, s in objects_of(opts["objects"], source_dir) if s is not None]
    outside = sorted({s[len("outside:"):] for _, s in objects if s.startswith("outside:")})
    if outside:
        sys.exit("These sources are symbolic links to files outside the source folder, which no rule can "
                 "name:\n  " + "\n  ".join(outside))
    if not objects:
        sys.exit(f"{opts['objects']} lists no object file of {source_dir}")
    run = subprocess.run([opts.get("nm", "nm"), "-A", "-C", "--undefined-only"] + [o for o, _ in objects],
                         stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, errors="replace")
    if run.returncode != 0:
        sys.stderr.write(run.stderr)
        sys.exit("nm cannot read the object files")
    source_of = dict(objects)
    # The rules each file may break, found once a file.
    rules_of = {src: [r for r in rules if not allowed(r, src)] for src in set(source_of.values())}
    found = {}
    for line in run.stdout.split("\n"):
        m = re.match(r"^(.*?):\s+U (.+)$", line)
        if not m or m.group(1) not in source_of:
            continue
        src, sym = source_of[m.group(1)], m.group(2)
        for r in rules_of[src]:
            if r["symbols"].search(sym):
                found.setdefault((src, r["name"]), (r, []))[1].append(sym)
    if found:
        lines = []
        for (src, _), (r, syms) in sorted(found.items()):
            lines.append(f"{src}: {r['what']} ({', '.join(sorted(set(syms)))})")
        sys.stderr.write(f"These files call what has its one place elsewhere ({opts['rules']}; a call "
                         "may also come from an inline function of a header the file uses):\n  "
                         + "\n  ".join(lines) + "\n")
        return 1
    if "stamp" in opts:
        with open(opts["stamp"], "w"):
            pass
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
