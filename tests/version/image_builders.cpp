/*
 * Builds version blocks and the smallest PE and ELF files that can carry them, as byte arrays the
 * tests write to disk or damage first. makeBlock turns a BlockSpec into a tree of nodes and writes
 * it recursively; makePe and makeElf wrap the finished block in headers. Fields whose value is
 * known only later are first written as zero and then set in place. The returned offsets count
 * from the start of the file, so a test can alter one field without searching for it.
 */
#include "image_builders.h"

namespace imgtest {

void putLe16(QByteArray& b, std::uint32_t v)
{
    b.append(char(v & 0xFF));
    b.append(char((v >> 8) & 0xFF));
}

void putLe32(QByteArray& b, std::uint32_t v)
{
    putLe16(b, v & 0xFFFF);
    putLe16(b, v >> 16);
}

// Overwrites in place and does not extend the array: both at and at + 1 must already exist.
void setLe16(QByteArray& b, qsizetype at, std::uint32_t v)
{
    b[at] = char(v & 0xFF);
    b[at + 1] = char((v >> 8) & 0xFF);
}

void setLe32(QByteArray& b, qsizetype at, std::uint32_t v)
{
    setLe16(b, at, v & 0xFFFF);
    setLe16(b, at + 2, v >> 16);
}

namespace {

// Pads relative to the start of the array, so b has to begin where the aligned structure begins.
void align4(QByteArray& b)
{
    while (b.size() % 4)
        b.append('\0');
}

// One entry of the version block. The length is kept apart from the value because its unit depends
// on the type: characters with the closing zero for text (type 1), bytes for binary data (type 0).
struct Node {
    Node(const QString& k = {}, const QByteArray& v = {}, std::uint16_t vl = 0, std::uint16_t t = 1)
        : key(k), value(v), valueLength(vl), type(t)
    {
    }
    QString key;
    QByteArray value;
    std::uint16_t valueLength = 0;
    std::uint16_t type = 1;
    QList<Node> children;
};

// Writes header, key, value and children, then fills in the length. Padding comes before an entry,
// so it counts for the parent but not for the entry itself. FileVersion with "1.0" takes 6 + 24 =
// 30 bytes, padded to 32, plus 8 for the value: length 40.
void write(QByteArray& out, const Node& n)
{
    align4(out);
    const qsizetype start = out.size();
    putLe16(out, 0);
    putLe16(out, n.valueLength);
    putLe16(out, n.type);
    for (QChar c : n.key)
        putLe16(out, c.unicode());
    putLe16(out, 0);
    align4(out);
    out += n.value;
    for (const Node& c : n.children)
        write(out, c);
    // The field has 16 bits, so an entry must stay below 65536 bytes.
    setLe16(out, start, std::uint32_t(out.size() - start));
}

Node text(const QString& key, const QString& value)
{
    Node n{key};
    for (QChar c : value)
        putLe16(n.value, c.unicode());
    putLe16(n.value, 0);
    n.valueLength = std::uint16_t(value.size() + 1);
    return n;
}

}  // namespace

QByteArray makeBlock(const BlockSpec& spec)
{
    Node root{QStringLiteral("VS_VERSION_INFO")};
    root.type = 0;
    QByteArray fixed;
    for (std::uint32_t v : spec.fixed)
        putLe32(fixed, v);
    // Fewer bytes than the full 52 cut the fixed part short; the length is taken from the result,
    // so header and data still agree.
    root.value = fixed.left(spec.fixedBytes);
    root.valueLength = std::uint16_t(root.value.size());

    Node stringInfo{QStringLiteral("StringFileInfo")};
    for (const auto& [key, strings] : spec.tables) {
        Node table{key};
        for (const auto& [name, value] : strings)
            table.children.append(text(name, value));
        stringInfo.children.append(table);
    }
    root.children.append(stringInfo);

    if (!spec.translations.isEmpty()) {
        Node var{QStringLiteral("Translation"), spec.translations, std::uint16_t(spec.translations.size()), 0};
        Node varInfo{QStringLiteral("VarFileInfo")};
        varInfo.children.append(var);
        root.children.append(varInfo);
    }
    QByteArray out;
    write(out, root);
    return out;
}

// Assembles headers, one section table entry and the resource section. The block comes last
// without padding, so cutting off even one byte damages it.
PeFile makePe(const QByteArray& block, bool pe32plus)
{
    PeFile f;
    QByteArray& b = f.bytes;
    // DOS header: "MZ", the rest zero but for the offset of the PE header.
    b = QByteArray(64, '\0');
    b[0] = 'M';
    b[1] = 'Z';
    setLe32(b, 0x3C, 0x40);

    b += QByteArray("PE\0\0", 4);
    f.coff = b.size();
    // The fixed part of the optional header plus 16 data directories of 8 bytes: 240 bytes for
    // PE32+, 224 for PE32.
    const std::uint32_t optionalSize = pe32plus ? 112 + 16 * 8 : 96 + 16 * 8;
    putLe16(b, pe32plus ? 0x8664 : 0x14C);  // machine
    putLe16(b, 1);  // sections
    putLe32(b, 0);  // time stamp
    putLe32(b, 0);  // symbol table
    putLe32(b, 0);  // symbols
    putLe16(b, optionalSize);
    putLe16(b, 0x0102);  // executable image, 32-bit machine

    f.optional = b.size();
    QByteArray opt(optionalSize, '\0');
    setLe16(opt, 0, pe32plus ? 0x20B : 0x10B);
    const int dirs = pe32plus ? 112 : 96;
    setLe32(opt, dirs - 4, 16);  // number of data directories
    f.dataDirs = f.optional + dirs;
    b += opt;

    f.sectionTable = b.size();
    b += QByteArray(40, '\0');
    while (b.size() % 0x200)
        b.append('\0');
    f.resources = b.size();

    // The resource section: type directory (an icon type first, then RT_VERSION), name
    // directory, language directory, data entry, block.
    const std::uint32_t rva = 0x1000;
    // Each directory has a 16-byte header and 8 bytes per entry. The type directory with two
    // entries fills 0x00 to 0x20, the empty icon directory follows up to 0x30, and the data entry
    // ends at 0x70.
    const std::uint32_t typeDir = 0x00, iconDir = 0x20, nameDir = 0x30, langDir = 0x48, dataEntry = 0x60,
                        blockAt = 0x70;
    QByteArray r(blockAt, '\0');
    setLe16(r, typeDir + 14, 2);
    setLe32(r, typeDir + 16, 3);
    // The high bit marks an offset to a further directory; the language entry lacks it and so
    // leads to the data entry.
    setLe32(r, typeDir + 20, 0x80000000u | iconDir);
    setLe32(r, typeDir + 24, 16);
    setLe32(r, typeDir + 28, 0x80000000u | nameDir);
    setLe16(r, nameDir + 14, 1);
    setLe32(r, nameDir + 16, 1);
    setLe32(r, nameDir + 20, 0x80000000u | langDir);
    setLe16(r, langDir + 14, 1);
    setLe32(r, langDir + 16, 0x0409);
    setLe32(r, langDir + 20, dataEntry);
    // Directory offsets count from the start of the section, but this address counts from the
    // image base, hence the added rva.
    setLe32(r, dataEntry, rva + blockAt);
    setLe32(r, dataEntry + 4, std::uint32_t(block.size()));
    r += block;

    // The resource directory is the third of the data directories, 2 * 8 = 16 bytes in.
    setLe32(b, f.dataDirs + 16, rva);
    setLe32(b, f.dataDirs + 20, std::uint32_t(r.size()));
    b.replace(f.sectionTable, 6, ".rsrc\0", 6);
    setLe32(b, f.sectionTable + 8, std::uint32_t(r.size()));  // virtual size
    setLe32(b, f.sectionTable + 12, rva);  // virtual address
    setLe32(b, f.sectionTable + 16, std::uint32_t(r.size()));  // raw size
    setLe32(b, f.sectionTable + 20, std::uint32_t(f.resources));
    setLe32(b, f.sectionTable + 36, 0x40000040);  // initialised data, readable
    b += r;

    f.typeDir = f.resources + typeDir;
    f.nameDir = f.resources + nameDir;
    f.langDir = f.resources + langDir;
    f.dataEntry = f.resources + dataEntry;
    f.block = f.resources + blockAt;
    return f;
}

namespace {

// Collects numbers in either byte order. For 0x1234 in two bytes the shifts are 8, 0 in big-endian
// order, giving 12 34, and 0, 8 in little-endian order, giving 34 12.
struct Writer {
    bool bigEndian;
    QByteArray b;
    void put(int width, std::uint64_t v)
    {
        for (int i = 0; i < width; ++i) {
            const int shift = 8 * (bigEndian ? width - 1 - i : i);
            b.append(char((v >> shift) & 0xFF));
        }
    }
};

}  // namespace

// Lays out the header, zeros up to 0x100, the note and three section headers. Address-sized fields
// take 4 or 8 bytes by class.
ElfFile makeElf(const QByteArray& block, bool is64, bool bigEndian)
{
    const int word = is64 ? 8 : 4;
    Writer w{bigEndian, {}};
    w.b = QByteArray("\x7F"
                     "ELF",
                     4);
    w.b.append(char(is64 ? 2 : 1));
    w.b.append(char(bigEndian ? 2 : 1));
    w.b.append(char(1));
    w.b += QByteArray(9, '\0');
    const std::uint64_t noteAt = 0x100;
    QByteArray note;
    {
        Writer n{bigEndian, {}};
        n.put(4, 8);
        // The size without the padding added below, so a reader gets back exactly the block.
        n.put(4, std::uint64_t(block.size()));
        n.put(4, 1);
        n.b += QByteArray("Corvane\0", 8);
        n.b += block;
        while (n.b.size() % 4)
            n.b.append('\0');
        note = n.b;
    }
    const std::uint64_t shoff = noteAt + std::uint64_t(note.size());
    w.put(2, 2);  // executable
    w.put(2, is64 ? 62 : 3);  // machine
    w.put(4, 1);  // version
    w.put(word, 0);  // entry
    w.put(word, 0);  // program headers
    w.put(word, shoff);  // section headers
    w.put(4, 0);  // flags
    w.put(2, is64 ? 64 : 52);  // header size
    w.put(2, 0);  // program header entry size
    w.put(2, 0);  // program headers
    w.put(2, is64 ? 64 : 40);  // section header entry size
    w.put(2, 3);  // sections
    w.put(2, 0);  // section name table
    w.b += QByteArray(int(noteAt) - w.b.size(), '\0');
    w.b += note;

    // The fields have the same order in both classes, so one routine serves for 40-byte and
    // 64-byte headers. The number of calls must match the count of 3 in the file header.
    const auto section = [&](std::uint32_t type, std::uint64_t flags, std::uint64_t offset, std::uint64_t size) {
        w.put(4, 0);  // name
        w.put(4, type);
        w.put(word, flags);
        w.put(word, 0);  // address
        w.put(word, offset);
        w.put(word, size);
        w.put(4, 0);  // link
        w.put(4, 0);  // info
        w.put(word, 4);  // alignment
        w.put(word, 0);  // entry size
    };
    section(0, 0, 0, 0);
    section(1, 2, 0, 0x40);
    section(7, 2, noteAt, std::uint64_t(note.size()));
    return {w.b, qsizetype(noteAt)};
}

}  // namespace imgtest
