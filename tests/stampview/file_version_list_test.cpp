/*
 * Checks how a folder's programs are listed with version and time, how the list becomes plain
 * text, how one file's version details are read and laid out, and how a Windows file filter is
 * rewritten for Qt. The folder tests start from a fixture that already provides stampview, twp and
 * twpdial, add their own files and then load the list. Rows are sorted, so the row numbers in a
 * test depend on the files it has added.
 */
#include "common/version_info.h"
#include "program_folder.h"
#include "stampview/file_details.h"
#include "stampview/file_filter.h"
#include "stampview/file_version_list.h"
#include "stampview/program_files.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using stampview::FileVersionList;

namespace {

QStringList column(const FileVersionList& list, int col)
{
    QStringList out;
    for (int r = 0; r < list.rowCount(); ++r)
        out << list.data(list.index(r, col)).toString();
    return out;
}

}  // namespace

TEST_F(ProgramFolder, ListsProgramsThenLibrariesThenControlsWithTheirVersions)
{
    put("b.exe");
    put("a.dll");
    // Counts as a library although a version number follows the ".so".
    put("libextra.so.2");
    // The extension is matched without regard to case.
    put("Z.OCX");
    // This file, the hidden one and the folder named like a program must all stay out of the list.
    put("notes.txt");
    put(".hidden.exe");
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder.exe"));
    put("script");
    // "script" has no extension and gets into the list by its execute permission.
    QFile(path("script")).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    FileVersionList list;
    list.load(dir.path());
    // The kind decides first and the name only within a kind, which is why "a.dll" comes after
    // "twpdial".
    EXPECT_EQ(column(list, FileVersionList::FileNameColumn),
              QStringList({"b.exe", "script", "stampview", "twp", "twpdial", "a.dll", "libextra.so.2", "Z.OCX"}));
    // A file without version information keeps its row and shows an empty version.
    EXPECT_EQ(column(list, FileVersionList::VersionColumn),
              QStringList({"", "", "5.0.2.0", "5.0.2.0", "5.0.2.0", "", "", ""}));
    for (const QString& modified : column(list, FileVersionList::ModifiedColumn))
        EXPECT_FALSE(modified.isEmpty());

    EXPECT_EQ(list.columnCount(), 3);
    EXPECT_EQ(list.headerData(0, Qt::Horizontal).toString(), "File Name");
    EXPECT_EQ(list.headerData(1, Qt::Horizontal).toString(), "Version");
    EXPECT_EQ(list.headerData(2, Qt::Horizontal).toString(), "Modified");

    // Loading again starts from an empty list.
    list.load(dir.path());
    // The same eight rows, not sixteen.
    EXPECT_EQ(list.rowCount(), 8);
}

TEST_F(ProgramFolder, ModifiedIsTheLocalLastWriteTime)
{
    // Set and expected as local time, so the test gives the same text in any time zone.
    const QDateTime when(QDate(2024, 3, 5), QTime(14, 7, 9), Qt::LocalTime);
    QFile f(path("twp"));
    // ReadWrite keeps the contents of the file; WriteOnly alone would empty it.
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(when, QFileDevice::FileModificationTime));
    f.close();
    FileVersionList list;
    list.load(dir.path());
    // Row 0 is stampview. The assertion makes sure that the time below is read from the file that
    // was changed.
    ASSERT_EQ(list.rows().at(1).fileName, "twp");
    EXPECT_EQ(list.rows().at(1).modified, "2024-03-05 14:07:09");
    // A missing file gives an invalid time, and an invalid time is shown as empty text.
    EXPECT_FALSE(stampview::GetModifiedDate(path("missing")).isValid());
    EXPECT_EQ(stampview::modified_text(QDateTime()), "");
}

TEST(FileVersionListText, EmptyFolderGivesOnlyTheHeaderLine)
{
    QTemporaryDir empty;
    FileVersionList list;
    list.load(empty.path());
    EXPECT_EQ(list.rowCount(), 0);
    // The name column is 40 wide and the version column 16: 9 letters and 31 blanks, then 7
    // letters and 9 blanks. The last column is not padded.
    EXPECT_EQ(list.clipboard_text(), "File Name" + QString(31, ' ') + "Version" + QString(9, ' ') + "Modified\r\n");
}

TEST_F(ProgramFolder, ClipboardTextPadsAndCutsColumns)
{
    const QString longName = QString(41, 'n') + ".exe";  // 45 characters
    put(longName);
    FileVersionList list;
    list.load(dir.path());
    const QStringList lines = list.clipboard_text().split("\r\n");
    ASSERT_EQ(lines.size(), 6);  // header, four rows, and the empty rest after the last CR LF
    // The 45 characters are cut to 40, and the 16 blanks are the empty version column.
    EXPECT_EQ(lines[1], longName.left(40) + QString(16, ' ') + list.rows()[0].modified);
    EXPECT_EQ(lines[3], "twp" + QString(37, ' ') + "5.0.2.0" + QString(9, ' ') + list.rows()[2].modified);
    EXPECT_EQ(lines[5], "");
    EXPECT_EQ(FileVersionList::pad("abcdef", 3), "abc");
    EXPECT_EQ(FileVersionList::pad("", 2), "  ");
}

TEST_F(ProgramFolder, DetailValuesByIndex)
{
    const auto values = stampview::read_details(path("twpdial"));
    ASSERT_TRUE(values.has_value());
    // The position gives a value its meaning, in the order of the captions in byIndex below: 0 is
    // the language, 9 the internal name, 16 the file version. A field with nothing to show holds
    // its place with empty text.
    const stampview::DetailValues expected{"1033",
                                           "1200",
                                           "",
                                           "",
                                           "Unknown API",
                                           "Application",
                                           "Unknown",
                                           "Tidewell Pro",
                                           "twpdial",
                                           "twpdial",
                                           "Corvane",
                                           "",
                                           "",
                                           "",
                                           "",
                                           "Tidewell Pro delivery engine",
                                           "5.0.2.0",
                                           "5.0.2.0",
                                           "",
                                           ""};
    EXPECT_EQ(*values, expected);
    put("plain.dll");
    // No version information gives no value at all, so a caller can tell it from details whose
    // fields are empty.
    EXPECT_FALSE(stampview::read_details(path("plain.dll")).has_value());
}

TEST(FileDetailsLayout, EveryIndexOnceWithItsCaption)
{
    const char* byIndex[] = {
        "Language",         "Code Page",       "Comments",         "File Flags",         "File OS",
        "File Type",        "File Sub Type",   "Product Name",     "Original File Name", "Internal Name",
        "Company Name",     "Legal Copyright", "Legal Trademarks", "Legal Trademarks1",  "Legal Trademarks2",
        "File Description", "File Version",    "Product Version",  "Private Build",      "Special Build"};
    std::array<int, stampview::kDetailCount> seen{};
    for (const stampview::DetailField& f : stampview::detail_fields()) {
        // Both bounds are asserted because the index is used on two arrays right after.
        ASSERT_GE(f.index, 0);
        ASSERT_LT(f.index, stampview::kDetailCount);
        EXPECT_STREQ(f.caption, byIndex[f.index]);
        ++seen[f.index];
    }
    // A field left out of the layout would leave 0 here, and one placed twice would give 2.
    for (int n : seen)
        EXPECT_EQ(n, 1);
    // Left column: six short values, then eight wide ones; right column: six short values.
    const auto& f = stampview::detail_fields();
    // Positions in detail_fields() follow the layout, not the index: position 6 is the first wide
    // field and holds index 2. Position 14, after 6 short and 8 wide ones, starts the right column
    // at row 0 again.
    EXPECT_EQ(f[6].index, 2);
    EXPECT_TRUE(f[6].wide);
    EXPECT_EQ(f[6].row, 6);
    EXPECT_EQ(f[14].column, 1);
    EXPECT_EQ(f[14].row, 0);
    EXPECT_FALSE(f[19].wide);
}

TEST(FileFilter, WindowsFilterBecomesQtFilter)
{
    // The Windows form alternates description and patterns between bars. Qt wants the patterns in
    // brackets behind the description, with blanks between them and ";;" between entries. "*.*"
    // becomes "*", since as a plain wildcard it would miss names without a dot, such as "twp".
    EXPECT_EQ(stampview::qt_file_filter("Executable files (*.exe;*.dll;*.ocx)|*.exe;*.dll;*.ocx|"
                                        "Drivers (*.sys;*.drv;*.fnt)|*.sys;*.drv;*.fnt|"
                                        "All files (*.*)|*.*"),
              "Executable files (*.exe *.dll *.ocx);;Drivers (*.sys *.drv *.fnt);;All files (*)");
    EXPECT_EQ(stampview::qt_file_filter("Text|*.txt"), "Text (*.txt)");
    EXPECT_EQ(stampview::qt_file_filter(""), "");
}
