#!/usr/bin/python3
# A stand-in for mdbtools' mdb-tables, mdb-schema and mdb-json (called by those names), for tests:
# no Jet file can be made on Linux, so the "Jet file" is described by a SQLite file named in
# $TW_FAKE_JET_SQLITE and printed in the forms the real tools print. $TW_FAKE_JET_MODE makes a
# run fail ("fail"), hang ("hang") or flood its output ("flood"); $TW_FAKE_JET_LOG records calls.
import json, os, re, sqlite3, sys, time
from datetime import datetime

tool = os.path.basename(sys.argv[0])
args = sys.argv[1:]
mode = os.environ.get("TW_FAKE_JET_MODE", "")
log = os.environ.get("TW_FAKE_JET_LOG")
if log:
    with open(log, "a") as f:
        f.write(tool + " " + " ".join(args) + "\n")
if mode == "fail":
    sys.stderr.write("File not found\n")
    sys.exit(1)
if mode == "hang":
    time.sleep(30)
if mode == "flood":
    sys.stdout.write("x" * 1000000)
    sys.exit(0)

db = sqlite3.connect(os.environ["TW_FAKE_JET_SQLITE"])
tables = [r[0] for r in db.execute(
    "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite%' ORDER BY rowid")]

def access_type(decl):
    d = decl.upper()
    m = re.match(r"TEXT\((\d+)\)", d)
    if m:
        return "Text (%s)" % m.group(1)
    return {"TEXT": "Memo/Hyperlink (255)", "BOOLEAN": "Boolean NOT NULL", "TINYINT": "Byte",
            "SMALLINT": "Integer", "INTEGER": "Long Integer", "DOUBLE": "Double",
            "DATETIME": "DateTime"}.get(d, "Long Integer")

if tool == "mdb-tables":
    print("\n".join(tables) if "-1" in args else " ".join(tables))
elif tool == "mdb-schema":
    print("-- ----------------------------------------------------------")
    print("-- That file uses encoding UTF-8")
    print()
    for t in tables:
        cols = db.execute("SELECT name, type FROM pragma_table_info(?)", (t,)).fetchall()
        print("CREATE TABLE [%s]" % t)
        print(" (")
        print(", \n".join("\t[%s]\t\t\t%s" % (n, access_type(ty)) for n, ty in cols))
        print(");")
        print()
    print("-- CREATE INDEXES ...")
    for name, table in db.execute("SELECT name, tbl_name FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL"):
        cols = [r[0] for r in db.execute("SELECT name FROM pragma_index_info(?)", (name,))]
        print("CREATE INDEX [%s] ON [%s] (%s);" % (name, table, ", ".join("[%s]" % c for c in cols)))
elif tool == "mdb-json":
    fmt = "%m/%d/%y %H:%M:%S"
    if "-T" in args:
        fmt = args[args.index("-T") + 1]
    table = args[-1]
    cols = db.execute("SELECT name, type FROM pragma_table_info(?)", (table,)).fetchall()
    for row in db.execute('SELECT * FROM "%s" ORDER BY rowid' % table):
        out = {}
        for (name, ty), v in zip(cols, row):
            if v is None:
                continue  # the real tool leaves Null fields out
            if ty.upper() == "BOOLEAN":
                v = bool(v)
            elif ty.upper() == "DATETIME":
                v = datetime.strptime(v, "%Y-%m-%d %H:%M:%S").strftime(fmt)
            out[name] = v
        print(json.dumps(out, ensure_ascii=False))
