#pragma once
// Test images written byte by byte from the published formats, independently of the code under
// test and of the build-time generator: a version block, a PE file carrying it as a resource and
// an ELF file carrying it as a note.
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <array>
#include <cstdint>

namespace imgtest {

void putLe16(QByteArray& b, std::uint32_t v);
void putLe32(QByteArray& b, std::uint32_t v);
void setLe16(QByteArray& b, qsizetype at, std::uint32_t v);
void setLe32(QByteArray& b, qsizetype at, std::uint32_t v);

using Strings = QList<QPair<QString, QString>>;

struct BlockSpec {
    // String tables in order; the first one's key normally matches the first translation.
    QList<QPair<QString, Strings>> tables{{QStringLiteral("040904B0"), {}}};
    // Translation list bytes; empty means no VarFileInfo at all.
    QByteArray translations = QByteArray::fromHex("0904b004");
    // signature, structure version, file version MS/LS, product version MS/LS, flags mask, flags,
    // OS, type, subtype, date MS/LS
    std::array<std::uint32_t, 13> fixed{0xFEEF04BD, 0x10000, 0x50000, 0x20000, 0x50000, 0x20000, 0x3F,
                                        0,          0x40004, 1,       0,       0,       0};
    int fixedBytes = 52;  // how much of `fixed` the root's value holds
};

QByteArray makeBlock(const BlockSpec& spec);

// A PE file whose only section holds a resource directory with one RT_VERSION resource; the
// block is the last thing in the file. Offsets of interest for corrupting it:
struct PeFile {
    QByteArray bytes;
    qsizetype coff = 0;  // the COFF header (after "PE\0\0")
    qsizetype optional = 0;  // the optional header
    qsizetype dataDirs = 0;  // the data directories
    qsizetype sectionTable = 0;
    qsizetype resources = 0;  // the resource section in the file
    qsizetype typeDir = 0, nameDir = 0, langDir = 0, dataEntry = 0, block = 0;  // in the file
};
PeFile makePe(const QByteArray& block, bool pe32plus);

// An ELF file with one note section holding our note; the section headers come last.
struct ElfFile {
    QByteArray bytes;
    qsizetype note = 0;  // the note's header in the file
};
ElfFile makeElf(const QByteArray& block, bool is64, bool bigEndian);

}  // namespace imgtest
