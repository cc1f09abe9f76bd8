#pragma once
// The text form of a hive file (REGEDIT4), which other programs read and write as well:
//
//   REGEDIT4
//
//   [HKEY_LOCAL_MACHINE\SOFTWARE\Corvane\Transfer\Messages\17]
//   "Ready"=dword:00000001
//   "Message"="Server \"db1\" is down"
//
// - A section names a key's full path; a key exists when its section does (a section also makes
//   the levels above it). Values follow their section: "name"="text", "name"=dword:<8 hex digits>;
//   @ stands for the unnamed value.
// - In quoted names and texts a backslash escapes: \\ and \" for backslash and double quote, and
//   \n, \r, \0 for line feed, carriage return and the zero character, which could not stand in a
//   line otherwise. Any other backslash is taken as it stands.
// - Other value types (hex:..., hex(2):..., possibly continued over lines ending in a backslash)
//   are kept as they are spelled and read as no value. A continuation never crosses a section
//   line: one left open by a write cut short ends there, and a rewrite puts a blank line after
//   such a value before anything that follows it.
// - The file is in the system's single-byte code page (Windows-1252), as Windows programs write
//   it. A line that is valid UTF-8 is read as UTF-8 (files written before, other Linux programs),
//   and a line whose text the code page cannot hold whole is written in UTF-8
//   (platform::encode_text_file), so every text reads back as it was written; in a file whose lines
//   beyond ASCII are all UTF-8, the lines written are UTF-8 too. Lines that fit none of these
//   forms (a damaged value, a comment), values before the first section, and damaged sections or
//   sections of another root with the lines under them are not read, but kept as they stand and
//   written back where they stood (see reg_tree.h): a damaged file loses nothing, and neither does
//   another program's text. Blank lines only separate.
// - A rewrite changes only the lines the change concerns: every other line (the header, section
//   lines, values, blank lines) is written back byte for byte as it was read, and the lines
//   written take the file's line end (that of its first line; a line feed for a new file). Keys
//   are written in name order, so the sections of a file that had them in another order move,
//   each with its lines.
// - A section deeper than kMaxKeyDepth levels below its root is not read either: it is kept with
//   its lines as a damaged section is.
// - A key is written with its section when it has values, no subkeys, or a section of its own in
//   the text it was read from; the levels above a section need none, as they exist by it.
#include "platform/registry/reg_tree.h"

#include <QByteArray>

namespace platform::reg {

// What a rewrite keeps of the file's form beyond its keys.
struct HiveLayout {
    QByteArray head;  // the header line and what stood around it, as read; empty: "REGEDIT4"
    QByteArray lineEnd = "\n";
    bool utf8 = false;  // the lines written are UTF-8 (else as platform::encode_text_file writes them)
    qsizetype sizeHint = 0;  // the size of the text read: a rewrite is made in a buffer of about that size
};

struct ParsedHive {
    KeyNode root;
    HiveLayout layout;
    int foreignLines = 0;  // lines kept as they stand without being read
    QString tooDeep;  // the first section kept because it is too deep (its start), if any
};

ParsedHive parseHive(const QByteArray& text, Root root);
QByteArray writeHive(const KeyNode& top, Root root, const HiveLayout& layout = {});

// A name or a text in its quoted, escaped form.
QString quote(const QString& s);

}  // namespace platform::reg
