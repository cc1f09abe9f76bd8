/*
 * Checks the reader of version information against the project's built programs and against PE and
 * ELF images assembled in memory. The tests write an image to a temporary folder, read it through
 * VersionInfo and compare texts, numbers or the failure. An object in Raise mode throws at the
 * first failing step, and raiseNumber turns that into a number; a quiet object goes on and answers
 * with empty values. The damage tests cut or patch a good image and expect a defined failure
 * rather than a crash.
 */
#include "common/version_info.h"
#include "image_builders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>

using namespace imgtest;

namespace {

// Truncate matters because the cut tests write shorter and longer contents to the same path. An
// ASSERT leaves only this function, so the caller goes on after a failed write.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// A function that returns a value cannot use ASSERT, so a file that does not open is reported here
// and then read as empty.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    return f.readAll();
}

// The number a Raise-mode read fails with, or 0 when it succeeds.
int raiseNumber(const QString& path)
{
    // A new object for each read, so nothing from an earlier file can influence the result.
    common::VersionInfo vi(common::VersionInfo::OnFailure::Raise);
    try {
        vi.setFileName(path);
    } catch (const common::VersionInfoError& e) {
        return e.number();
    }
    // Zero cannot be mistaken for a failure, since the failure numbers are negative, as checked
    // further below.
    return 0;
}

// The values all differ, so a getter that returns a neighbouring field's text is noticed.
const Strings kStrings{{"CompanyName", "Corvane"},
                       {"FileDescription", "Pager gateway"},
                       {"FileVersion", "4.1.0.7"},
                       {"InternalName", "gate"},
                       {"LegalCopyright", "(c) Corvane"},
                       {"OriginalFileName", "gate.exe"},
                       {"ProductName", "Tidewell Pro"},
                       {"ProductVersion", "4.1"},
                       {"LegalTrademarks", "TM"},
                       {"LegalTrademarks1", "TM1"},
                       {"LegalTrademarks2", "TM2"},
                       {"Comments", "none"},
                       {"PrivateBuild", "pb"},
                       {"SpecialBuild", "sb"}};

// The table key fits the default translation bytes 09 04 b0 04: read as little-endian words they
// are 0409 and 04B0, together "040904B0".
BlockSpec standardSpec()
{
    BlockSpec s;
    s.tables = {{QStringLiteral("040904B0"), kStrings}};
    return s;
}

// Gives each test its own temporary folder. Writing the same name twice replaces the first file,
// so tests that need several files at once give them different names.
class VersionFiles : public ::testing::Test {
protected:
    QString put(const QString& name, const QByteArray& bytes)
    {
        const QString path = dir.filePath(name);
        writeFile(path, bytes);
        return path;
    }
    // Builds the 32-bit form; tests that cover PE32+ call makePe themselves.
    QString putPe(const BlockSpec& spec, const QString& name = QStringLiteral("gate.exe"))
    {
        return put(name, makePe(makeBlock(spec), false).bytes);
    }
    QTemporaryDir dir;
};

}  // namespace

// --- our own programs -------------------------------------------------------------------------

struct OwnProgram {
    const char* path;  // below the build folder
    // Expected both as the internal name and as the original file name.
    const char* fileName;
    const char* description;
};

// GoogleTest finds this by argument type and uses it to name the parameter; without it the raw
// bytes of the structure would be printed.
void PrintTo(const OwnProgram& p, std::ostream* os) { *os << p.fileName; }

class OwnPrograms : public ::testing::TestWithParam<OwnProgram> {};

// Reads the real build results, so the three programs must have been built beforehand.
TEST_P(OwnPrograms, CarryTheirVersionBlock)
{
    const OwnProgram p = GetParam();
    common::VersionInfo vi(common::VersionInfo::OnFailure::Raise);
    ASSERT_NO_THROW(vi.setFileName(QStringLiteral(TW_BUILD_DIR "/") + p.path));
    EXPECT_EQ(vi.CompanyName(), "Corvane");
    EXPECT_EQ(vi.ProductName(), "Tidewell Pro");
    EXPECT_EQ(vi.FileDescription(), p.description);
    EXPECT_EQ(vi.InternalName(), p.fileName);
    EXPECT_EQ(vi.OriginalFileName(), p.fileName);
    EXPECT_EQ(vi.FileVersion(), "5.0.2.0");
    EXPECT_EQ(vi.ProductVersion(), "5.0.2.0");
    EXPECT_EQ(vi.translation(), "040904B0");
    // The translation in numbers: 0x0409 is 1033 and 0x04B0 is 1200.
    EXPECT_EQ(vi.Language(), 1033);
    EXPECT_EQ(vi.CodePage(), 1200);
    EXPECT_EQ(vi.fixed_info().signature, 0xFEEF04BDu);
    // Each 32-bit word holds two parts of the version, the higher one first: 5.0 gives 0x00050000
    // and 2.0 gives 0x00020000.
    EXPECT_EQ(vi.fixed_info().fileVersionMS, 0x00050000u);
    EXPECT_EQ(vi.fixed_info().fileVersionLS, 0x00020000u);
    EXPECT_EQ(vi.fixed_info().productVersionMS, 0x00050000u);
    EXPECT_EQ(vi.FileType(), "Application");
    EXPECT_EQ(vi.FileFlags(), "");
    // A text the block does not carry is answered as empty, without a failure even in Raise mode.
    EXPECT_EQ(vi.LegalTrademarks(), "");
}

INSTANTIATE_TEST_SUITE_P(Built, OwnPrograms,
                         ::testing::Values(OwnProgram{"twp/twp", "twp", "Tidewell Pro main program"},
                                           OwnProgram{"twpdial/twpdial", "twpdial", "Tidewell Pro delivery engine"},
                                           OwnProgram{"stampview/stampview", "stampview",
                                                      "Tidewell Pro file version viewer"}));

// Damages a copy of a real program. Whatever is cut or patched, the read has to end with one of
// the two numbers for missing version information.
TEST(OwnProgramsDamaged, TruncatedOrCorruptedProgramHasNoVersion)
{
    const QByteArray good = readFile(QStringLiteral(TW_BUILD_DIR "/twpdial/twpdial"));
    // Keeps the cuts measured from the end inside the file, where the largest distance is 4095.
    ASSERT_GT(good.size(), 4096);
    // The owner name with its closing zero marks the note. The search takes the first match in the
    // file.
    const qsizetype owner = good.indexOf(QByteArray("Corvane\0", 8));
    ASSERT_GT(owner, 12);
    // Three 4-byte words stand before the owner name: name size, data size and type.
    const qsizetype note = owner - 12;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("twpdial"));

    // Cut points at the start, around the note and through the section headers at the end.
    QList<qsizetype> cuts{0, 1, 4, 15, 16, 51, 52, 63, 64, 65, good.size() / 2};
    // The step of 7 is odd, so the cuts fall on aligned and unaligned positions alike.
    for (qsizetype d = -16; d < 700; d += 7)
        cuts.append(note + d);
    // Distances from the end of 1, 3, 7, 15 and so on up to 4095: dense near the end, sparse
    // further in.
    for (qsizetype d = 1; d < 4096; d = d * 2 + 1)
        cuts.append(good.size() - d);
    for (qsizetype cut : cuts) {
        writeFile(path, good.left(cut));
        const int n = raiseNumber(path);
        // Both numbers are accepted, without fixing which cut leads to which.
        EXPECT_TRUE(n == common::VersionInfo::NoVersionInfoSize || n == common::VersionInfo::NoVersionInfo)
            << "cut at " << cut << " gave " << n;
    }

    // The offset of the section headers in a 64-bit ELF file, read in the byte order of the
    // machine running the test. It is taken from the undamaged bytes, so an earlier patch cannot
    // change it.
    const auto shoff = [&] { return qsizetype(*reinterpret_cast<const quint64*>(good.constData() + 0x28)); };
    struct Patch {
        const char* what;
        std::function<void(QByteArray&)> apply;
    };
    const Patch patches[] = {
        {"section headers beyond the end",
         [](QByteArray& b) {
             // The two halves together make 0x7FFFFFFFFFFFFFF0, still positive as a signed 64-bit
             // number, so a check for negative offsets alone would not catch it.
             setLe32(b, 0x28, 0xFFFFFFF0);
             setLe32(b, 0x2C, 0x7FFFFFFF);
         }},
        {"section count huge", [](QByteArray& b) { setLe16(b, 0x3C, 0xFFFF); }},
        {"section entry size too small", [](QByteArray& b) { setLe16(b, 0x3A, 8); }},
        {"note name size huge", [&](QByteArray& b) { setLe32(b, note, 0xFFFFFFFF); }},
        {"note size huge", [&](QByteArray& b) { setLe32(b, note + 4, 0xFFFFFFF0); }},
        {"note size one past the section", [&](QByteArray& b) { setLe32(b, note + 4, 0x10000); }},
        {"every section offset huge",
         [&](QByteArray& b) {
             const qsizetype sh = shoff();
             const int count = *reinterpret_cast<const quint16*>(b.constData() + 0x3C);
             for (int i = 0; i < count; ++i) {
                 // Section headers are 64 bytes apart and hold the file offset at byte 24. The
                 // halves give 0xFFFFFFFFFFFFFF00, where adding a size can wrap past zero.
                 setLe32(b, sh + i * 64 + 24, 0xFFFFFF00);
                 setLe32(b, sh + i * 64 + 28, 0xFFFFFFFF);
             }
         }},
    };
    for (const Patch& p : patches) {
        // Starts from the good bytes each time, so the damages do not add up.
        QByteArray bad = good;
        p.apply(bad);
        writeFile(path, bad);
        const int n = raiseNumber(path);
        EXPECT_TRUE(n == common::VersionInfo::NoVersionInfoSize || n == common::VersionInfo::NoVersionInfo)
            << p.what << " gave " << n;
        // The same file in quiet mode must not throw, and gives an empty text instead.
        common::VersionInfo quiet;
        quiet.setFileName(path);
        EXPECT_EQ(quiet.FileVersion(), "") << p.what;
    }
}

// --- Windows PE files and ELF files assembled here -------------------------------------------

TEST_F(VersionFiles, ReadsEveryFieldOfAPeResource)
{
    // The two forms differ in the length of the optional header and so in the place of the data
    // directories; the answers must be the same.
    for (const bool pe32plus : {false, true}) {
        const QString path = put(QStringLiteral("gate.exe"), makePe(makeBlock(standardSpec()), pe32plus).bytes);
        common::VersionInfo vi(common::VersionInfo::OnFailure::Raise);
        ASSERT_NO_THROW(vi.setFileName(path)) << pe32plus;
        EXPECT_EQ(vi.FileName(), path);
        EXPECT_EQ(vi.CompanyName(), "Corvane");
        EXPECT_EQ(vi.FileDescription(), "Pager gateway");
        EXPECT_EQ(vi.FileVersion(), "4.1.0.7");
        EXPECT_EQ(vi.InternalName(), "gate");
        EXPECT_EQ(vi.LegalCopyright(), "(c) Corvane");
        EXPECT_EQ(vi.OriginalFileName(), "gate.exe");
        EXPECT_EQ(vi.ProductName(), "Tidewell Pro");
        EXPECT_EQ(vi.ProductVersion(), "4.1");
        EXPECT_EQ(vi.LegalTrademarks(), "TM");
        EXPECT_EQ(vi.LegalTrademarks1(), "TM1");
        EXPECT_EQ(vi.LegalTrademarks2(), "TM2");
        EXPECT_EQ(vi.Comments(), "none");
        EXPECT_EQ(vi.PrivateBuild(), "pb");
        EXPECT_EQ(vi.SpecialBuild(), "sb");
        EXPECT_EQ(vi.translation(), "040904B0");
        EXPECT_EQ(vi.Language(), 1033);
        EXPECT_EQ(vi.CodePage(), 1200);
        // From the default 0x40004 in the fixed part: the high half names the system, the low half
        // the API.
        EXPECT_EQ(vi.FileOS(), "Win32 API on Windows NT");
        EXPECT_EQ(vi.FileType(), "Application");
        EXPECT_EQ(vi.fixed_info().fileVersionMS, 0x50000u);
        // The raw block comes back byte for byte, without headers or padding of the file around
        // it.
        EXPECT_EQ(vi.version_data(), makeBlock(standardSpec()));
    }
}

TEST_F(VersionFiles, ReadsTheNoteOfElfFilesOfEitherClassAndByteOrder)
{
    for (const bool is64 : {false, true})
        for (const bool bigEndian : {false, true}) {
            const ElfFile elf = makeElf(makeBlock(standardSpec()), is64, bigEndian);
            const QString path = put(QStringLiteral("prog"), elf.bytes);
            common::VersionInfo vi(common::VersionInfo::OnFailure::Raise);
            ASSERT_NO_THROW(vi.setFileName(path)) << is64 << bigEndian;
            EXPECT_EQ(vi.FileVersion(), "4.1.0.7");
            EXPECT_EQ(vi.CompanyName(), "Corvane");
            // Tries each length short of the whole file. The section headers stand last, so even a
            // cut of one byte, with the note itself intact, must count as no version information.
            for (qsizetype cut = 0; cut < elf.bytes.size(); ++cut) {
                writeFile(path, elf.bytes.left(cut));
                EXPECT_EQ(raiseNumber(path), common::VersionInfo::NoVersionInfoSize) << "cut at " << cut;
            }
        }
}

TEST_F(VersionFiles, TranslationRules)
{
    // The first translation picks the string table; 0/0 stands for U.S. English, Western European.
    BlockSpec s = standardSpec();
    // The pair 0/0 is replaced by 0409 and 04E4, so the texts are looked up under "040904E4";
    // 0x04E4 is 1252.
    s.translations = QByteArray::fromHex("00000000");
    s.tables = {{QStringLiteral("040904E4"), {{"FileVersion", "1.0"}}}};
    common::VersionInfo zero;
    zero.setFileName(putPe(s));
    EXPECT_EQ(zero.translation(), "040904E4");
    EXPECT_EQ(zero.Language(), 1033);
    EXPECT_EQ(zero.CodePage(), 1252);
    EXPECT_EQ(zero.FileVersion(), "1.0");

    // A value only under the second translation is not found; table keys ignore case.
    s = standardSpec();
    // Two pairs, 0407/04E4 and 0409/04B0. The order decides: the first is used although the table
    // for the second stands first in the block.
    s.translations = QByteArray::fromHex("0704e404"
                                         "0904b004");
    s.tables = {{QStringLiteral("040904b0"), {{"FileVersion", "2.0"}}},
                {QStringLiteral("040704e4"), {{"Comments", "Deutsch"}}}};
    common::VersionInfo second;
    second.setFileName(putPe(s));
    EXPECT_EQ(second.translation(), "040704E4");
    EXPECT_EQ(second.Language(), 0x0407);
    EXPECT_EQ(second.Comments(), "Deutsch");
    // FileVersion exists only in the table for the second pair, and the reader must not fall back
    // to it.
    EXPECT_EQ(second.FileVersion(), "");

    // A text ends at its first zero character.
    s = standardSpec();
    // The stored length covers the hidden rest too: "3.1", a zero and "junk" are 8 characters, 9
    // with the closing zero. The reader therefore has to stop at the zero rather than trust the
    // length.
    s.tables = {
        {QStringLiteral("040904B0"),
         {{"FileVersion", QStringLiteral("3.1") + QChar(0) + "junk"}, {"Comments", QString(QChar(0)) + "hidden"}}}};
    common::VersionInfo nul;
    nul.setFileName(putPe(s));
    EXPECT_EQ(nul.FileVersion(), "3.1");
    EXPECT_EQ(nul.Comments(), "");
}

// Raw numbers for the fixed part of the block, followed by the words expected for them.
struct FixedCase {
    std::uint32_t flagsMask, flags, os, type, subtype;
    const char *flagsText, *osText, *typeText, *subtypeText;
};

void PrintTo(const FixedCase& c, std::ostream* os)
{
    *os << "type " << c.type << " subtype " << c.subtype << " OS " << c.os;
}

// Takes the folder and putPe from VersionFiles, which is a plain fixture, and adds the parameter
// through the interface class.
class FixedTexts : public VersionFiles, public ::testing::WithParamInterface<FixedCase> {};

TEST_P(FixedTexts, WordsOfTheFixedPart)
{
    const FixedCase c = GetParam();
    BlockSpec s = standardSpec();
    // The indexes follow the order given at BlockSpec::fixed: 6 is the flags mask, 7 the flags, 8
    // the system, 9 the type and 10 the subtype.
    s.fixed[6] = c.flagsMask;
    s.fixed[7] = c.flags;
    s.fixed[8] = c.os;
    s.fixed[9] = c.type;
    s.fixed[10] = c.subtype;
    common::VersionInfo vi;
    vi.setFileName(putPe(s));
    // Only flags allowed by the mask count: mask 0x01 with flags 0x3F leaves 1, which reads "Debug
    // ".
    EXPECT_EQ(vi.FileFlagsRaw(), std::int32_t(c.flags & c.flagsMask));
    EXPECT_EQ(vi.FileFlags(), c.flagsText);
    EXPECT_EQ(vi.FileOSRaw(), std::int32_t(c.os));
    EXPECT_EQ(vi.FileOS(), c.osText);
    EXPECT_EQ(vi.FileTypeRaw(), std::int32_t(c.type));
    EXPECT_EQ(vi.FileType(), c.typeText);
    EXPECT_EQ(vi.FileSubTypeRaw(), std::int32_t(c.subtype));
    EXPECT_EQ(vi.FileSubType(), c.subtypeText);
}

// Each flag word ends in a blank, and bit 0x10 has no word. A subtype is named only for drivers
// and fonts; for a VXD it is shown as a signed number, so 0x27 gives "39" and 0xFFFFFFFF gives
// "-1". Types 6 and 8 give an empty text, unlike a subtype that is not known.
INSTANTIATE_TEST_SUITE_P(
    Table, FixedTexts,
    ::testing::Values(FixedCase{0x3F, 0x3F, 0x40004, 1, 0, "Debug Patched Pre-release Private Special ",
                                "Win32 API on Windows NT", "Application", "Unknown"},
                      FixedCase{0x01, 0x3F, 0x10001, 2, 0, "Debug ", "Win16 API on DOS", "DLL", "Unknown"},
                      FixedCase{0x3F, 0x03, 0x40000, 3, 4, "Debug Pre-release ", "Unknown API on Windows NT", "Driver",
                                "Display"},
                      FixedCase{0x3F, 0x10, 0, 3, 11, "", "Unknown API", "Driver", "Input Method"},
                      FixedCase{0x3F, 0x00, 0x20002, 3, 12, "", "PM16 API on OS2/16", "Driver", "Unknown"},
                      FixedCase{0x3F, 0x00, 0x30003, 4, 3, "", "PM32 API on OS2/32", "Font", "TrueType"},
                      FixedCase{0x3F, 0x00, 0x50004, 4, 0, "", "Win32 API", "Font", "Unknown"},
                      FixedCase{0x3F, 0x00, 4, 5, 0x27, "", "Win32 API", "VXD", "39"},
                      FixedCase{0x3F, 0x00, 4, 5, 0xFFFFFFFF, "", "Win32 API", "VXD", "-1"},
                      FixedCase{0x3F, 0x00, 4, 6, 1, "", "Win32 API", "", "Unknown"},
                      FixedCase{0x3F, 0x00, 4, 7, 1, "", "Win32 API", "Static-link library", "Unknown"},
                      FixedCase{0x3F, 0x00, 4, 8, 1, "", "Win32 API", "", "Unknown"}));

// --- failures ---------------------------------------------------------------------------------

TEST(VersionInfoObject, NewObjectAnswersEmpty)
{
    // Nothing has been read yet, so the fixed part counts as zero and its words are the ones for
    // zero, not empty texts.
    common::VersionInfo vi;
    EXPECT_EQ(vi.FileName(), "");
    EXPECT_EQ(vi.CompanyName(), "");
    EXPECT_EQ(vi.Language(), 0);
    EXPECT_EQ(vi.CodePage(), 0);
    EXPECT_EQ(vi.FileFlagsRaw(), 0);
    EXPECT_EQ(vi.FileFlags(), "");
    EXPECT_EQ(vi.FileOS(), "Unknown API");
    EXPECT_EQ(vi.FileType(), "Unknown");
    EXPECT_EQ(vi.FileSubType(), "Unknown");
    // An empty name is a failure of its own in Raise mode; here it leaves the object unchanged.
    vi.setFileName(QString());  // quietly nothing
    EXPECT_TRUE(vi.version_data().isEmpty());
    EXPECT_EQ(vi.FileOS(), "Unknown API");
}

TEST_F(VersionFiles, EachFailureHasItsNumberWhenRaised)
{
    BlockSpec noTranslation = standardSpec();
    noTranslation.translations.clear();
    BlockSpec shortTranslation = standardSpec();
    // Two bytes are half a translation, one word where a pair is needed.
    shortTranslation.translations = QByteArray::fromHex("0904");
    BlockSpec shortFixed = standardSpec();
    // One 32-bit word short of the 52 bytes of a complete fixed part.
    shortFixed.fixedBytes = 48;

    // The files are written while this list is built, before the loop reads the first one, so they
    // need different names. The folder and the test program itself stand for paths that exist but
    // carry no version block.
    struct Case {
        QString name;
        int number;
    } cases[] = {
        {QString(), common::VersionInfo::NoFileName},
        {dir.filePath("missing.exe"), common::VersionInfo::NoVersionInfoSize},
        {put("notes.txt", "no version here"), common::VersionInfo::NoVersionInfoSize},
        {dir.path(), common::VersionInfo::NoVersionInfoSize},
        {QCoreApplication::applicationFilePath(), common::VersionInfo::NoVersionInfoSize},
        {putPe(noTranslation, "a.exe"), common::VersionInfo::NoTranslation},
        {putPe(shortTranslation, "b.exe"), common::VersionInfo::NoTranslation},
        {putPe(shortFixed, "c.exe"), common::VersionInfo::NoFixedInfo},
    };
    for (const Case& c : cases) {
        common::VersionInfo vi(common::VersionInfo::OnFailure::Raise);
        try {
            vi.setFileName(c.name);
            // Reached only when no exception came; without it a read that wrongly succeeds would
            // pass unnoticed.
            ADD_FAILURE() << "no failure for " << c.name.toStdString();
        } catch (const common::VersionInfoError& e) {
            EXPECT_EQ(e.number(), c.number) << c.name.toStdString();
            EXPECT_LT(e.number(), 0);
            EXPECT_FALSE(e.description().isEmpty());
            EXPECT_EQ(e.source(), "VersionInfo");
        }
    }
}

// Compares the two modes on the same damage, which also shows the order of the steps: block,
// translation, then fixed part.
TEST_F(VersionFiles, QuietModeReadsWhatItCan)
{
    // No translation list: no texts, but the fixed part is still read.
    BlockSpec s = standardSpec();
    s.translations.clear();
    common::VersionInfo quiet;
    quiet.setFileName(putPe(s));
    EXPECT_EQ(quiet.translation(), "");
    EXPECT_EQ(quiet.CompanyName(), "");
    // The missing translation does not stop a quiet object, so the type is still read from the
    // fixed part.
    EXPECT_EQ(quiet.FileType(), "Application");

    // Stopping at the failure keeps what the steps before it read.
    common::VersionInfo raise(common::VersionInfo::OnFailure::Raise);
    EXPECT_THROW(raise.setFileName(putPe(s, "b.exe")), common::VersionInfoError);
    // The block had been loaded before the translation failed, so it stays available.
    EXPECT_FALSE(raise.version_data().isEmpty());
    // The fixed part comes after the failing step and was never filled in, hence zero instead of
    // 0xFEEF04BD.
    EXPECT_EQ(raise.fixed_info().signature, 0u);

    // A file without a block leaves a new object as it was.
    common::VersionInfo none;
    none.setFileName(put("plain.dll", QByteArray(300, 'x')));
    EXPECT_EQ(none.FileVersion(), "");
    EXPECT_TRUE(none.version_data().isEmpty());
}

TEST_F(VersionFiles, RelativeNamesAreTakenFromTheCurrentFolder)
{
    putPe(standardSpec(), "rel.exe");
    const QString old = QDir::currentPath();
    // The current folder belongs to the whole process, so it has to be put back before other tests
    // run.
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    common::VersionInfo vi(common::VersionInfo::OnFailure::Raise);
    // An EXPECT and not an ASSERT: the test must get to the next statement, which restores the
    // folder, even when the read fails.
    EXPECT_NO_THROW(vi.setFileName("rel.exe"));
    QDir::setCurrent(old);
    // The name is kept as it was given, not as the full path it was resolved to.
    EXPECT_EQ(vi.FileName(), "rel.exe");
    EXPECT_EQ(vi.FileVersion(), "4.1.0.7");
}

TEST_F(VersionFiles, ModuleNameNamesALoadedModule)
{
    // The canonical path has symbolic links resolved, which is the form FileName() is expected to
    // give for a module.
    const QString self = QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath();
    common::VersionInfo vi;
    vi.setModuleName(QFileInfo(self).fileName());
    EXPECT_EQ(vi.FileName(), self);
    // The module wins over a file name set later on the same object.
    vi.setFileName(putPe(standardSpec()));
    EXPECT_EQ(vi.FileName(), self);
    // The file just named carries 4.1.0.7. The empty answer shows that the module was read again,
    // and the test program has no version block.
    EXPECT_EQ(vi.FileVersion(), "");

    common::VersionInfo lib;
    // Works because the test itself is linked with the shared Qt library, which is therefore
    // loaded.
    lib.setModuleName(QStringLiteral("libQt6Core.so.6"));
    EXPECT_TRUE(lib.FileName().endsWith("/libQt6Core.so.6")) << lib.FileName().toStdString();

    common::VersionInfo missing(common::VersionInfo::OnFailure::Raise);
    try {
        missing.setModuleName(QStringLiteral("no-such-module.so"));
        ADD_FAILURE();
    } catch (const common::VersionInfoError& e) {
        EXPECT_EQ(e.number(), common::VersionInfo::NoModuleHandle);
    }
    // The failed lookup leaves no name behind.
    EXPECT_EQ(missing.FileName(), "");
}

TEST_F(VersionFiles, TruncatedPeFilesHaveNoVersion)
{
    for (const bool pe32plus : {false, true}) {
        const QByteArray good = makePe(makeBlock(standardSpec()), pe32plus).bytes;
        const QString path = dir.filePath("cut.exe");
        // Goes through each shorter length. The block ends the file, so even the last cut leaves
        // less data than the headers announce, and the read fails before the block is looked into.
        for (qsizetype cut = 0; cut < good.size(); ++cut) {
            writeFile(path, good.left(cut));
            EXPECT_EQ(raiseNumber(path), common::VersionInfo::NoVersionInfoSize) << "cut at " << cut;
        }
        // The cross-check: the uncut file reads without failure, so the failures above come from
        // the cuts.
        writeFile(path, good);
        EXPECT_EQ(raiseNumber(path), 0);
    }
}

TEST_F(VersionFiles, CorruptedPeFilesFailCleanly)
{
    const PeFile pe = makePe(makeBlock(standardSpec()), false);
    // Positions used below: the length is at 0, the value length at 2 and the key at 6. The key
    // with its closing zero takes 32 bytes, so 38 is padded to 40; after the 52 bytes of the fixed
    // part the first child begins at 92.
    const qsizetype blk = pe.block;
    struct Patch {
        const char* what;
        std::function<void(QByteArray&)> apply;
        // Zero stands for a read that succeeds in spite of the patch.
        int number;  // how a Raise-mode read ends
    };
    const int size = common::VersionInfo::NoVersionInfoSize;
    // The expected number shows how far the read got. Damage on the way to the block gives
    // NoVersionInfoSize, a broken root entry gives NoVersionInfo, and a root whose children cannot
    // be reached gives NoTranslation. The one patch with 0 claims more raw data than the file has,
    // yet the block itself still lies inside the file. In the looping case 0x80000030 leads the
    // name directory back to itself, so a directory is found where the data entry should be.
    const Patch patches[] = {
        {"PE header far away", [](QByteArray& b) { setLe32(b, 0x3C, 0xFFFFFFF0); }, size},
        {"PE header at the end", [&](QByteArray& b) { setLe32(b, 0x3C, std::uint32_t(b.size() - 2)); }, size},
        {"no PE signature", [](QByteArray& b) { b[0x41] = 'X'; }, size},
        {"section count huge", [&](QByteArray& b) { setLe16(b, pe.coff + 2, 0xFFFF); }, size},
        {"no sections", [&](QByteArray& b) { setLe16(b, pe.coff + 2, 0); }, size},
        {"optional header huge", [&](QByteArray& b) { setLe16(b, pe.coff + 16, 0xFFFF); }, size},
        {"optional header tiny", [&](QByteArray& b) { setLe16(b, pe.coff + 16, 2); }, size},
        {"unknown optional magic", [&](QByteArray& b) { setLe16(b, pe.optional, 0x107); }, size},
        {"two data directories", [&](QByteArray& b) { setLe32(b, pe.dataDirs - 4, 2); }, size},
        {"no resources", [&](QByteArray& b) { setLe32(b, pe.dataDirs + 16, 0); }, size},
        {"resources outside every section", [&](QByteArray& b) { setLe32(b, pe.dataDirs + 16, 0xFFFFFFF0); }, size},
        {"section data beyond the file", [&](QByteArray& b) { setLe32(b, pe.sectionTable + 20, 0xFFFFFF00); }, size},
        {"section raw size huge", [&](QByteArray& b) { setLe32(b, pe.sectionTable + 16, 0xFFFFFFFF); }, 0},
        {"section address wraps", [&](QByteArray& b) { setLe32(b, pe.sectionTable + 12, 0xFFFFFFFF); }, size},
        {"type directory entry count huge",
         [&](QByteArray& b) {
             // The counts of named and of numbered entries stand side by side; together they claim
             // 131070 entries of 8 bytes, far more than the section holds.
             setLe16(b, pe.typeDir + 12, 0xFFFF);
             setLe16(b, pe.typeDir + 14, 0xFFFF);
         },
         size},
        {"no version type", [&](QByteArray& b) { setLe32(b, pe.typeDir + 24, 17); }, size},
        {"version type is a leaf", [&](QByteArray& b) { setLe32(b, pe.typeDir + 28, 0x30); }, size},
        {"subdirectory offset huge", [&](QByteArray& b) { setLe32(b, pe.typeDir + 28, 0xFFFFFFF0); }, size},
        {"directory loops to itself", [&](QByteArray& b) { setLe32(b, pe.nameDir + 20, 0x80000030u); }, size},
        {"language entry is a directory", [&](QByteArray& b) { setLe32(b, pe.langDir + 20, 0x80000000u); }, size},
        {"empty name directory", [&](QByteArray& b) { setLe16(b, pe.nameDir + 14, 0); }, size},
        {"data address outside", [&](QByteArray& b) { setLe32(b, pe.dataEntry, 0x7FFFFFFF); }, size},
        {"data size huge", [&](QByteArray& b) { setLe32(b, pe.dataEntry + 4, 0xFFFFFFFF); }, size},
        {"data size zero", [&](QByteArray& b) { setLe32(b, pe.dataEntry + 4, 0); }, size},
        {"data size one past the file",
         [&](QByteArray& b) { setLe32(b, pe.dataEntry + 4, std::uint32_t(b.size() - blk + 1)); }, size},
        {"block length beyond its data", [&](QByteArray& b) { setLe16(b, blk, 0xFFFF); },
         common::VersionInfo::NoVersionInfo},
        {"block length below a header", [&](QByteArray& b) { setLe16(b, blk, 4); }, common::VersionInfo::NoVersionInfo},
        {"block key never ends", [&](QByteArray& b) { setLe16(b, blk, 12); }, common::VersionInfo::NoVersionInfo},
        {"block key wrong", [&](QByteArray& b) { b[blk + 6] = 'X'; }, common::VersionInfo::NoVersionInfo},
        {"fixed part runs over the children", [&](QByteArray& b) { setLe16(b, blk + 2, 0xFFFF); },
         common::VersionInfo::NoTranslation},
        {"first child length huge", [&](QByteArray& b) { setLe16(b, blk + 40 + 52, 0xFFFF); },
         common::VersionInfo::NoTranslation},
        {"first child length zero", [&](QByteArray& b) { setLe16(b, blk + 40 + 52, 0); },
         common::VersionInfo::NoTranslation},
    };
    const QString path = dir.filePath("bad.exe");
    for (const Patch& p : patches) {
        // A fresh copy for each patch, so a result belongs to one damage alone.
        QByteArray bad = pe.bytes;
        p.apply(bad);
        writeFile(path, bad);
        EXPECT_EQ(raiseNumber(path), p.number) << p.what;
        common::VersionInfo quiet;
        quiet.setFileName(path);
        // The patch that does not stop the read leaves the version readable, so an empty text is
        // expected only from the others.
        if (p.number != 0) {
            EXPECT_EQ(quiet.FileVersion(), "") << p.what;
        }
    }
}
