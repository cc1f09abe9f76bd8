#!/usr/bin/env python3
"""The layers of ARCHITECTURE.md, read from what the compiler itself sees.

scan   Runs the preprocessor on one file (the compiler's command after "--") and writes what the
       file itself holds: every file it includes, with the line of the directive, read from the
       preprocessor's line markers (so an include through a macro, behind a comment or split over
       lines counts as the compiler reads it), and what it declares at global scope, read from the
       expanded text (so a namespace opened by a macro counts too). Every file is named by its
       real path: one reached through a symbolic link is judged as the file the link leads to, and
       a name of ours that leads out of the source folder is refused. The compiler writes its
       dependency file as well, so the build scans the file again when it or a header it reads
       changes.
judge  Reads the table of layers and the scans of every file of the programs, and fails naming the
       file and line of every include the table does not allow, every file in no area, every
       namespace that is not its area's, every declaration in the global namespace and every
       #line directive in a file of ours, however spelled.
tree   Scans and judges every .cpp and .h below a folder (the check's own test fixture).
flags  Fails when a scan in the build's ninja file leaves out a flag its file's compile has in
       compile_commands.json (a definition, an optimisation or code flag, the language standard),
       so the scans read what the compile reads.

The rules, which ARCHITECTURE.md states for people:
- A file belongs to the longest area its path starts with, and to that area's ui/ part when a
  folder named ui lies between them. An area uses only itself and the areas its row names, and
  whatever those may use. Logic never includes a ui/ header; <area>/ui may include its own area,
  what the area may use, and their ui/. A row that names <area>/ui makes its own files window code.
- Each area's code lies in the namespace named as its folder, or one below it. A block that only
  declares classes ahead (namespace core { class TableModel; }) may name another area's namespace;
  unnamed namespaces are the file's own. An area that is a single file opens no named namespace.
- Nothing is declared in the global namespace, but for what must lie there: a program's main(), an
  explicit specialisation of one of Qt's templates (template <> struct QMetaTypeId<..>), which C++
  only allows in the template's own namespace, and a class of a library (Qt, SQLite) declared ahead
  (class QWidget;), which adds nothing.
"""
import bisect
import functools
import json
import os
import re
import subprocess
import sys

# --- scan


@functools.lru_cache(maxsize=None)
def _real_folder(path):
    return os.path.realpath(path)


@functools.lru_cache(maxsize=None)
def _real(path):
    """The path with every symbolic link on it followed: what the compiler reads there."""
    folder, name = os.path.split(os.path.abspath(path))
    path = os.path.join(_real_folder(folder), name)
    return os.path.realpath(path) if os.path.islink(path) else path


# The start of a raw string literal, as the compiler reads it: its delimiter is up to 16 of any
# characters but parentheses, a backslash and blanks (a double quote among them). Every reading below
# uses this one, so none takes a string another reads as code.
_raw_start = r'''(?:u8|[uUL])?R"(?P<delim>[^()\\\s]{0,16})\('''

# A literal or a number of the preprocessor's output, or the start of a raw string literal, which
# may go on over lines: a "# N" inside one is text, not a line marker.
_literal = re.compile(r"""
    (?P<raw>""" + _raw_start + r""")
  | (?:u8|[uUL])?"(?:[^"\\]|\\.)*"
  | (?:u8|[uUL])?'(?:[^'\\]|\\.)*'
  | \.?[0-9](?:[eEpP][+-]|[\w.]|'(?=\w))*
  | [A-Za-z_]\w*
""", re.VERBOSE)

# The names the preprocessor gives what the compiler's command line adds (-include, -D) before the
# file itself: GCC's and Clang's.
_command_line = ("<command-line>", "<command line>", "<built-in>")


def _raw_after(line, delim):
    """The delimiter of the raw string literal still open at the end of an output line of the
    preprocessor (None when none is), given the one open at its start."""
    at = 0
    while True:
        if delim is not None:
            end = line.find(")" + delim + '"', at)
            if end < 0:
                return delim
            at, delim = end + len(delim) + 2, None
        m = _literal.search(line, at)
        if not m:
            return None
        at = m.end()
        if m.group("raw") is not None:
            delim = m.group("delim")


def _markers(text, main):
    """Yields (line, text) for the main file's own lines, ("include", includer, line, path, forced)
    for every file any file of the translation unit includes, judged later by the file that
    includes it (so an include a header makes only under its includer's macros, one in a .inc file
    or in a header's second reading of itself counts too; one the compile forces with -include
    counts as the main file's, with no line; forced is whether the includer is such a file, as the
    build's precompiled header is), and ("file", path) for every file the unit reads outside the
    system's folders. Follows the preprocessor's line markers (# N "file" flags); a line inside a
    raw string literal is none, whatever it holds."""
    main = _real(main)
    stack = []  # [path, line, forced by the command line] of the files entered, innermost last
    in_main = False
    in_raw = None  # the delimiter of the raw string literal the text is in
    # Clang counts a raw string literal as one line and makes up the lines it spanned with as many
    # empty ones at its next line end (GCC counts them where they are): those are no lines.
    clang = False
    padding = 0
    spanned = 0
    marker = re.compile(r'^# (\d+) "((?:[^"\\]|\\.)*)"((?: \d)*)$')
    for raw in text.split("\n"):
        if in_raw is None and raw.startswith("# "):
            m = marker.match(raw)
            if m:
                n, path, flags = int(m.group(1)), m.group(2), m.group(3).split()
                clang = clang or (path == "<built-in>" and "1" in flags)
                padding = 0
                if "1" in flags:
                    forced = bool(stack) and stack[-1][0] in _command_line
                    if stack and not stack[-1][0].startswith("<") and not path.startswith("<"):
                        yield ("include", stack[-1][0], stack[-1][1], path, stack[-1][2])
                    elif forced and not path.startswith("<"):
                        yield ("include", main, None, path, False)
                    if "3" not in flags and not path.startswith("<"):
                        yield ("file", path)
                    stack.append([path, n, forced])
                elif "2" in flags and len(stack) > 1:
                    stack.pop()
                    stack[-1][:2] = [path, n]
                elif stack:
                    stack[-1][:2] = [path, n]
                else:
                    stack.append([path, n, False])
                    if not path.startswith("<"):
                        yield ("file", path)
                in_main = len(stack) == 1 and _real(stack[0][0]) == main
                continue
        if not stack:
            continue
        if padding and not raw.strip():
            padding -= 1
            continue
        padding = 0
        directive = in_raw is None and raw.lstrip().startswith("#")  # a #pragma passed on
        was_raw = in_raw is not None
        in_raw = _raw_after(raw, in_raw)
        if in_raw is not None:
            spanned += 1
        elif was_raw:
            padding, spanned = spanned if clang else 0, 0
        if in_main:
            yield (stack[0][1], "" if directive else raw)
        stack[-1][1] += 1


_token = re.compile(r"""
    (?P<space>\s+)
  | (?P<raw>""" + _raw_start + r""".*?(?:\)(?P=delim)"|\Z))
  | (?P<string>(?:u8|u|U|L)?"(?:[^"\\\n]|\\.)*")
  | (?P<char>(?:u8|u|U|L)?'(?:[^'\\\n]|\\.)*')
  | (?P<name>[A-Za-z_][A-Za-z0-9_]*)
  | (?P<number>\.?[0-9](?:[eEpP][+-]|[A-Za-z0-9_.'])*)
  | (?P<scope>::)
  | (?P<punct>.)
""", re.VERBOSE | re.DOTALL)


def _tokens(lines):
    """The tokens of the main file's lines as (line, text)."""
    text = []
    starts = []
    at = 0
    for n, s in lines:
        starts.append((at, n))
        text.append(s)
        at += len(s) + 1
    text = "\n".join(text)
    out = []
    i = 0
    for m in _token.finditer(text):
        kind = m.lastgroup
        if kind == "space":
            continue
        while i + 1 < len(starts) and starts[i + 1][0] <= m.start():
            i += 1
        out.append((starts[i][1] if starts else 0, m.group(0) if kind not in ("string", "raw") else '""'))
    return out


def _skip_block(toks, i):
    """Given toks[i] == "{", the index past its matching "}"."""
    depth = 0
    while i < len(toks):
        t = toks[i][1]
        if t == "{":
            depth += 1
        elif t == "}":
            depth -= 1
            if depth == 0:
                return i + 1
        i += 1
    return i


_ahead = re.compile(r"^(?:(?:class|struct|union) [A-Za-z_]\w* ;|enum (?:class |struct )?[A-Za-z_]\w* : [\w: ]+ ;)$")


def _only_ahead(toks):
    """Whether a block's tokens only declare classes or enums ahead (class TableModel;)."""
    stmt = []
    for _, t in toks:
        stmt.append(t)
        if t == ";":
            if not _ahead.match(" ".join(stmt)):
                return False
            stmt = []
    return not stmt


def _global_scope(toks):
    """What the file declares at global scope: namespaces opened (name, line, only declared ahead)
    and other declarations (line, first words). extern "C" blocks are walked into."""
    opened = []
    loose = []
    unbalanced = []
    i = 0
    linkage = 0  # open extern "C" { blocks
    while i < len(toks):
        line, t = toks[i]
        if t == ";":
            i += 1
            continue
        if t == "}":
            if linkage:
                linkage -= 1
            else:
                unbalanced.append(line)
            i += 1
            continue
        if t == "extern" and i + 2 < len(toks) and toks[i + 1][1] == '""' and toks[i + 2][1] == "{":
            linkage += 1
            i += 3
            continue
        j = i
        if toks[j][1] == "inline":
            j += 1
        if j < len(toks) and toks[j][1] == "namespace":
            j += 1
            name = []
            while j < len(toks) and toks[j][1] not in ("{", "=", ";"):
                if toks[j][1] == "[":  # an attribute
                    while j < len(toks) and toks[j][1] != "]":
                        j += 1
                    j += 1 if j < len(toks) and toks[j][1] == "]" else 0
                    j += 1
                    continue
                if toks[j][1] != "inline":
                    name.append(toks[j][1])
                j += 1
            if j < len(toks) and toks[j][1] == "{":
                end = _skip_block(toks, j)
                opened.append({"name": "".join(name), "line": line,
                               "ahead": _only_ahead(toks[j + 1:end - 1])})
                i = end
                continue
            if j < len(toks) and toks[j][1] == "=":
                loose.append({"line": line, "what": "namespace " + "".join(name) + " ="})
        # Any other declaration: up to its ";" or the end of its body.
        words = []
        j = i
        depth = 0
        while j < len(toks):
            t = toks[j][1]
            if len(words) < 8:
                words.append(t)
            if t in ("(", "["):
                depth += 1
            elif t in (")", "]"):
                depth -= 1
            elif t == "{" and depth <= 0:
                j = _skip_block(toks, j)
                if j < len(toks) and toks[j][1] == ";":
                    j += 1
                break
            elif t == ";" and depth <= 0:
                j += 1
                break
            j += 1
        loose.append({"line": line, "what": " ".join(words)})
        i = j
    if linkage:
        unbalanced.append(toks[-1][0] if toks else 0)
    return opened, loose, unbalanced


# The preprocessing tokens a directive is told by, as the compiler reads the text once lines joined
# by a backslash are one: comments, literals (a "#" inside one is no directive), line ends, "#" and
# its digraph "%:", and the name or number after it. The rest is passed over in runs.
_pp_token = re.compile(r"""
    (?P<nl>\n)
  | [ \t\f\v\r]+
  | (?P<comment>//[^\n]*|/\*.*?(?:\*/|\Z))
  | (?P<hash>\#\#?|%:(?:%:)?)
  | """ + _raw_start + r""".*?(?:\)(?P=delim)"|\Z)
  | (?:u8|[uUL])?"(?:[^"\\\n]|\\.)*"?
  | (?:u8|[uUL])?'(?:[^'\\\n]|\\.)*'?
  | (?P<word>\.?[0-9](?:[eEpP][+-]|[\w.]|'(?=\w))*|[A-Za-z_]\w*)
  | [^\n \t\f\v\r/#%"'\w.]+
  | .
""", re.VERBOSE | re.DOTALL)
_splice = re.compile(r"\\[ \t]*\r?\n")
# What every #line directive holds once lines are joined: most files hold none of it, and are not
# read token by token.
_maybe_directive = re.compile(r"(?:#|%:)[ \t\f\v\r]*(?:/\*|line|[0-9])")


def _line_directives(path):
    """The lines of a file that hold a #line directive (or its short form # N "file"): after one,
    the preprocessor names a file and line that are not what it reads, so the edges read from its
    markers could not be trusted. Read as the preprocessor reads it, so the directive counts
    however it is spelled: "%:line", a comment between "#" and "line" (over lines too), the name
    split by a backslash at the line's end."""
    try:
        with open(path, "rb") as f:
            data = f.read()
    except OSError:
        return []
    # A byte order mark before the first line is no token: the compiler reads past it.
    text = data.removeprefix(b"\xef\xbb\xbf").decode("utf-8", errors="replace")
    # Lines joined by a backslash: where each join was, to count the lines of the file.
    joins = []
    if "\\" in text:
        parts = _splice.split(text)
        at = 0
        for part in parts[:-1]:
            at += len(part)
            joins.append(at)
        text = "".join(parts)
    if not _maybe_directive.search(text):
        return []
    found = []
    line_start = True  # nothing but blanks and comments since the last line end
    directive = None  # the position of a "#" that starts a line, until the next token
    for m in _pp_token.finditer(text):
        kind = m.lastgroup
        if kind is None or kind == "delim":
            if m.group(0)[0] in " \t\f\v\r":
                continue
            kind = "other"
        if kind == "nl":
            line_start, directive = True, None
            continue
        if kind == "comment":
            if "\n" in m.group(0) and directive is None:
                line_start = True
            continue
        if directive is not None and kind == "word" and (m.group(0) == "line" or m.group(0)[0].isdigit()):
            found.append(text.count("\n", 0, directive) + bisect.bisect_right(joins, directive) + 1)
        directive = m.start() if line_start and m.group(0) in ("#", "%:") else None
        line_start = False
    return found


def scan(source, out, command, root=None):
    run = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                         errors="replace")
    if run.returncode != 0:
        sys.stderr.write(run.stderr)
        sys.stderr.write(f"{source}: the preprocessor failed, so its layers cannot be checked\n")
        return 1
    includes = []
    lines = []
    read = []
    links = []  # names of ours the compiler read a file through that lies outside the source folder
    named_root = None
    if root is not None:
        named_root = os.path.normpath(os.path.abspath(root))
        root = _real(named_root)

    def ours(path):
        # A relative path in a marker is relative to where the preprocessor ran: here. A file is
        # judged by what it is, not by a symbolic link's name it was reached through.
        named = os.path.normpath(os.path.abspath(path))
        real = _real(named)
        if root is None or real.startswith(root + "/"):
            return real
        if named.startswith(named_root + "/") and named not in links:
            links.append(named)
        return None

    for item in _markers(run.stdout, source):
        if item[0] == "include":
            includer = ours(item[1])
            if includer is not None or item[4]:
                includes.append({"from": includer or _real(item[1]), "line": item[2],
                                 "path": ours(item[3]) or _real(item[3]), "forced": item[4]})
        elif item[0] == "file":
            path = ours(item[1])
            if path is not None and path not in read:
                read.append(path)
        else:
            lines.append(item)
    directives = [{"file": f, "line": n} for f in read for n in _line_directives(f)]
    opened, loose, unbalanced = _global_scope(_tokens(lines))
    facts = {"file": _real(os.path.abspath(source)), "includes": includes,
             "namespaces": opened, "global": loose, "unbalanced": unbalanced,
             "line_directives": directives, "links_out": links}
    tmp = out + ".tmp"
    with open(tmp, "w") as f:
        json.dump(facts, f)
    os.replace(tmp, out)
    return 0


# --- judge


def read_table(path):
    errors = []
    areas = []
    uses = {}
    windows = set()
    in_layers = False
    row = re.compile(r"^\|[ \t]*`([^`]+)`[ \t]*\|(.*)\|[ \t]*$")
    with open(path) as f:
        for line in f.read().split("\n"):
            if line.startswith("## "):
                in_layers = line.strip() == "## Layers"
                continue
            m = row.match(line)
            if not in_layers or not m:
                continue
            area = m.group(1)
            used = re.findall(r"`([^`]+)`", m.group(2))
            if any(u.endswith("/ui") for u in used):
                windows.add(area)
                used = [u[:-3] if u.endswith("/ui") else u for u in used]
            areas.append(area)
            uses[area] = used
    if not areas:
        sys.exit(f'{path} has no table of layers under "## Layers"')
    for a in areas:
        for u in uses[a]:
            if u not in uses:
                errors.append(f"{path}: the row of {a} names {u}, which has no row")
    reach = {}
    for a in areas:
        todo = list(uses[a])
        seen = []
        while todo:
            u = todo.pop(0)
            if u in seen:
                continue
            seen.append(u)
            todo.extend(uses.get(u, []))
        reach[a] = seen
        if a in seen:
            errors.append(f"{path}: {a} may use itself through its row: the layers form a cycle")
    return areas, reach, windows, errors


def _may_be_global(decl):
    """What must lie in the global namespace: a program's main(), an explicit specialisation of one
    of Qt's templates and a library's class declared ahead (see the rules above)."""
    return (re.search(r"(^|\s)main \(", decl) is not None
            or re.match(r"^template < > (?:struct|class) Q[A-Za-z]* <", decl) is not None
            or re.match(r"^(?:class|struct) [A-Za-z_]\w* ;$", decl) is not None)


def area_of(areas, rel):
    best = ""
    rest = ""
    for a in areas:
        if rel == a:
            r = ""
        elif rel.startswith(a + "/"):
            r = rel[len(a) + 1:]
        else:
            continue
        if len(a) > len(best):
            best, rest = a, r
    if best and re.search(r"(^|/)ui/", rest):
        best += "/ui"
    return best


def judge(source_dir, table, facts_files, exclude):
    areas, reach, windows, errors = read_table(table)
    # Scans name files by their real paths: so must the folders they are judged against.
    named_dir = os.path.normpath(os.path.abspath(source_dir))
    source_dir = _real(named_dir)
    named_exclude = [os.path.normpath(os.path.abspath(e)) for e in exclude]
    exclude = [_real(e) for e in named_exclude]

    def ours(path):
        """The path relative to the source folder, or None for a system or generated file."""
        path = os.path.normpath(path)
        if not path.startswith(source_dir + "/"):
            return None
        if any(path == e or path.startswith(e + "/") for e in exclude):
            return None
        return path[len(source_dir) + 1:]

    def areas_of(rel):
        """The area of a file of ours and its base area (without /ui), or None when it lies in none."""
        frm = area_of(areas, rel)
        if not frm:
            return None
        return frm, frm[:-3] if frm.endswith("/ui") else frm

    def judge_include(includer, line, target):
        frm, base = areas_of(includer)
        to = area_of(areas, target)
        to_base = to[:-3] if to.endswith("/ui") else to
        ok = bool(to) and (to_base == base or to_base in reach[base])
        if ok and to.endswith("/ui") and not frm.endswith("/ui") and base not in windows:
            ok = False
        # An include with no line is one the compile's -include forces before the file's first.
        where = f"{includer}:{line}: includes {target}" if line is not None \
            else f"{includer}: includes {target} (-include in its compile)"
        if not to:
            return f"{where}, which lies in no area of the table"
        if not ok:
            return f"{where}: {frm} may not use {to}"
        return None

    for ff in sorted(facts_files):
        with open(ff) as f:
            facts = json.load(f)
        # What a name of ours reaches outside the folder is no file of ours, and its includes go
        # unjudged: the name is refused.
        for name in facts.get("links_out", []):
            if name.startswith(named_dir + "/") and not any(name == e or name.startswith(e + "/") for e in named_exclude):
                errors.append(f"{name[len(named_dir) + 1:]}: is a symbolic link to a file outside the source folder, "
                              "which lies in no area of the table")
        rel = ours(facts["file"])
        if rel is None:
            continue
        for d in facts.get("line_directives", []):
            at = ours(d["file"])
            if at is not None:
                errors.append(f"{at}:{d['line']}: a #line directive makes the compiler name another file or "
                              "line than it reads, so what the file includes cannot be told")
        # Every include the translation unit makes, judged by the file that makes it: a header's
        # include under its includer's macros, or in a .inc file, counts where it is written.
        for inc in facts["includes"]:
            includer = ours(inc["from"])
            line = inc["line"]
            target = ours(inc["path"])
            if includer is None and inc.get("forced"):
                # A generated header the compile forces (CMake's precompiled header) includes on
                # the file's behalf.
                includer, line = rel, None
            if includer is None or target is None:
                continue
            if areas_of(includer) is None:
                errors.append(f"{includer}: lies in no area of the table")
                continue
            e = judge_include(includer, line, target)
            if e:
                errors.append(e)
        if areas_of(rel) is None:
            errors.append(f"{rel}: lies in no area of the table")
            continue
        frm, base = areas_of(rel)
        own = os.path.basename(base)
        if "." in own:
            own = ""
        for ns in facts["namespaces"]:
            name = ns["name"]
            if not name or ns["ahead"] or (own and (name == own or name.startswith(own + "::"))):
                continue
            if own:
                errors.append(f"{rel}:{ns['line']}: opens namespace {name}, which is not its area's ({own})")
            else:
                errors.append(f"{rel}:{ns['line']}: opens namespace {name}, but {base} opens no named namespace")
        for g in facts["global"]:
            if _may_be_global(g["what"]):
                continue
            errors.append(f"{rel}:{g['line']}: declares in the global namespace: {g['what']}")
        for line in facts["unbalanced"]:
            errors.append(f"{rel}:{line}: its braces do not pair at global scope once macros are expanded")
    errors = list(dict.fromkeys(errors))
    if errors:
        sys.stderr.write(f"These includes or declarations go against the layers of {table} (move the code "
                         "to the lowest area that needs it, or change the table):\n  "
                         + "\n  ".join(errors) + "\n")
        return 1
    return 0


# The options that name what the preprocessor reads, each taking a value (joined or as the next
# argument): the folders searched, then the files read before the main file, as GCC and Clang
# spell them. A long form is the short one's.
_path_options = {"-I": "-I", "-isystem": "-I", "-iquote": "-I", "-idirafter": "-I",
                 "--include-directory": "-I", "--include-directory-after": "-I",
                 "-include": "-include", "--include": "-include", "-imacros": "-imacros",
                 "--imacros": "-imacros"}


def _told(args, folder=""):
    """What a compile's arguments tell its preprocessor, one string each: every -D, -U, -O, -f, -m
    and -std=, every folder searched for includes (a system folder as any other) and every file
    forced before the main file (-include, -imacros), however its value is given: joined, as the
    next argument, after "=", or passed on through Clang's -Xclang. A relative path is taken from
    the folder the command runs in."""
    told = []
    i = 0

    def next_arg():
        nonlocal i
        i += 1
        if i < len(args) and args[i] == "-Xclang" and args[i - 2] == "-Xclang":
            i += 1
        return args[i] if i < len(args) else ""

    while i < len(args):
        a = args[i]
        if a == "-Xclang" and i + 1 < len(args):
            i += 1
            a = args[i]
        for option in sorted(_path_options, key=len, reverse=True):
            if a == option:
                value = next_arg()
            elif a.startswith(option + "=") and option.startswith("--"):
                value = a[len(option) + 1:]
            elif a.startswith(option) and not option.startswith("--"):
                value = a[len(option):]
            else:
                continue
            told.append(_path_options[option] + os.path.normpath(os.path.join(folder, value)))
            break
        else:
            if re.match(r"^-(D|U|O|f|m|std=)", a):
                told.append(a)
        i += 1
    return told


def same_flags(commands, ninja):
    """Every -D, -U, -O, -f, -m, -std=, include folder and forced file of each compile is in the
    scan of its file."""
    import shlex
    with open(commands) as f:
        compiles = {os.path.normpath(e["file"]): (e["directory"], shlex.split(e["command"])) for e in json.load(f)}
    missing = []
    seen = 0
    with open(ninja) as f:
        for line in f:
            if "tw_layer_check.py scan --source " not in line:
                continue
            args = shlex.split(line.split("=", 1)[1].split(" && ")[1])
            source = os.path.normpath(args[args.index("--source") + 1])
            if source not in compiles:
                continue  # a header: scanned with its target's flags
            seen += 1
            folder, compile_args = compiles[source]
            scanned = set(_told(args[args.index("--") + 1:]))
            lost = [a for a in _told(compile_args, folder) if a not in scanned]
            if lost:
                missing.append(f"{source}: {' '.join(lost)}")
    if not seen:
        sys.stderr.write(f"{ninja} holds no scan of a compiled file\n")
        return 1
    if missing:
        sys.stderr.write("The layer check reads these files without flags their compile has:\n  "
                         + "\n  ".join(missing) + "\n")
        return 1
    return 0


def main(argv):
    if len(argv) < 2:
        sys.exit("usage: tw_layer_check.py scan|judge|tree ...")
    mode, args = argv[1], argv[2:]
    opts = {}
    rest = []
    while args:
        a = args.pop(0)
        if a == "--":
            rest = args
            break
        if a.startswith("--") and args:
            opts.setdefault(a[2:], []).append(args.pop(0))
        else:
            sys.exit(f"tw_layer_check.py: cannot read {a}")
    if mode == "scan":
        root = opts.get("source-dir")
        return scan(opts["source"][0], opts["out"][0], rest, root[0] if root else None)
    if mode == "judge":
        with open(opts["facts-list"][0]) as f:
            facts = [line for line in f.read().split("\n") if line]
        result = judge(opts["source-dir"][0], opts["table"][0], facts, opts.get("exclude", []))
        if result == 0 and "stamp" in opts:
            with open(opts["stamp"][0], "w"):
                pass
        return result
    if mode == "flags":
        return same_flags(opts["compile-commands"][0], opts["ninja"][0])
    if mode == "tree":
        # Every .cpp and .h below the folder, preprocessed with the folder on the include path.
        root = os.path.abspath(opts["source-dir"][0])
        work = os.path.abspath(opts["work"][0])
        os.makedirs(work, exist_ok=True)
        facts = []
        for d, _, names in sorted(os.walk(root)):
            for n in sorted(names):
                if not n.endswith((".cpp", ".h")):
                    continue
                src = os.path.join(d, n)
                out = os.path.join(work, os.path.relpath(src, root).replace("/", "_") + ".json")
                cmd = rest + [f"-I{root}", "-E", "-x", "c++", src]
                if scan(src, out, cmd, root) != 0:
                    return 1
                facts.append(out)
        return judge(root, opts["table"][0], facts, [])
    sys.exit(f"tw_layer_check.py: no mode {mode}")


if __name__ == "__main__":
    sys.exit(main(sys.argv))
