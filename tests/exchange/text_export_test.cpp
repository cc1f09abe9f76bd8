// Text exchange files written from the database, read by Python's csv module and checked byte by
// byte against the format, never by our own reader.
#include "tests/exchange/exchange_db.h"

#include "platform/db/database.h"
#include "tests/support/lib/fat_mount.h"
#include "tests/support/lib/small_mount.h"
#include "twp/exchange/text_export.h"

#include <QDir>
#include <QFileInfo>
#include <unistd.h>

using namespace exchangetest;
using exchange::Kind;

namespace {

// The rows as Python's csv module reads the file (Windows-1252), items joined by "|".
QStringList csvRows(const QString& path)
{
    // The path goes in as an argument, not into the script text, so no character in it needs
    // escaping. newline='' hands the line ends to the csv module unchanged, as that module asks.
    QProcess p;
    p.start("/usr/bin/python3",
            {"-c",
             "import csv, sys\n"
             "with open(sys.argv[1], encoding='cp1252', newline='') as f:\n"
             "    for row in csv.reader(f):\n"
             "        sys.stdout.write('|'.join(row) + '\\n')\n",
             path});
    p.waitForFinished(20000);
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    QString out = QString::fromUtf8(p.readAllStandardOutput());
    // Without this the final line end would give an extra empty item when the text is split. An
    // empty output is turned into an empty list below, because splitting it would give one empty
    // string.
    if (out.endsWith('\n'))
        out.chop(1);
    return out.isEmpty() ? QStringList() : out.split('\n');
}

// Opened without text mode, so CR LF arrives as two bytes and can be checked. A file that can't be
// opened reads as empty and so fails a comparison with real contents.
QByteArray bytes(const QString& path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// run() writes into the test's own folder. The tests that export to a mounted stick or to a path
// of their own call export_text directly.
class TextExport : public ExchangeDb {
protected:
    exchange::ExportOutcome run(Kind kind, const QString& name)
    {
        auto d = platform::db::Database::open(db());
        return exchange::export_text(*d, kind, file(name));
    }
};

TEST_F(TextExport, CarriersByteForByte)
{
    makeDatabase();
    const auto out = run(Kind::Carriers, "carriers.txt");
    EXPECT_EQ(out.title, "Export Complete");
    EXPECT_EQ(out.message, " 2 carrier records exported");
    // Text is quoted and a quote inside it doubled, so pa"ss becomes "pa""ss"; numbers, #NULL#,
    // #TRUE# and #FALSE# stand bare. An empty text is "" and stays distinct from #NULL#. The é is
    // the single byte \xe9; the escape ends at the space after it, and a letter from a to f there
    // would be read as part of it.
    EXPECT_EQ(bytes(file("carriers.txt")),
              QByteArray("\"Version\",\"Name\",\"PhoneNumber\",\"ModemSettings\",\"MaxChars\",\"InitString\","
                         "\"MessageLimit\",\"DialType\",\"AuthType\",\"AuthUser\",\"AuthPassword\",\"RelayMail\","
                         "\"RelayServer\",\"Priority\"\r\n"
                         "\"500\",\"Caf\xe9 Mail\",\"\",\"25\",#NULL#,#NULL#,0,\"eml\",0,\"\",\"\",#TRUE#,"
                         "\"relay.example.org\",50\r\n"
                         "\"500\",\"Metro\",\"5551234\",\"1200,e,7,1\",80,\"AT&F\",5,\"tap\",1,\"ops\",\"pa\"\"ss\","
                         "#FALSE#,\"\",100\r\n"));
    // The same file once more through an independent reader, which undoes the quoting and
    // doubling. mid(1) drops the header.
    EXPECT_EQ(csvRows(file("carriers.txt")).mid(1),
              QStringList({"500|Café Mail||25|#NULL#|#NULL#|0|eml|0|||#TRUE#|relay.example.org|50",
                           "500|Metro|5551234|1200,e,7,1|80|AT&F|5|tap|1|ops|pa\"ss|#FALSE#||100"}));
}

// Recipients and groups share one table in the database but go to two files: alice and o'brien to
// the first, ops to the second. Members come as pairs of group and recipient.
TEST_F(TextExport, RecipientsGroupsAndMembersAgreeWithTheDatabase)
{
    makeDatabase();
    EXPECT_EQ(run(Kind::Recipients, "recip.txt").message, " 2 recipient records exported");
    EXPECT_EQ(run(Kind::Groups, "groups.txt").message, " 1 group records exported");
    EXPECT_EQ(run(Kind::Members, "members.txt").message, " 2 group member records exported");
    const QStringList recip = csvRows(file("recip.txt"));
    const QStringList groups = csvRows(file("groups.txt"));
    EXPECT_EQ(recip.first(), groups.first());  // the same header
    EXPECT_EQ(recip.first(),
              "Version|Name|FullName|Id|Carrier|MaxChars|Alpha|OnCall|AdHoc|DropControl|Group|"
              "SendSubject|RemoveFrom|Extra1|Extra2|Priority");
    // Once the csv module has removed the quotes, alice's null extras still read #NULL#, while
    // o'brien's second extra is an empty text and leaves nothing between the bars.
    EXPECT_EQ(recip.mid(1),
              QStringList({"500|alice|Alice A|alice@example.org|Café Mail|160|#TRUE#|#TRUE#|#FALSE#|"
                           "#FALSE#|#FALSE#|#FALSE#|#FALSE#|#NULL#|#NULL#|100",
                           "500|o'brien|Pat O'Brien|5550001|Metro|80|#TRUE#|#FALSE#|#FALSE#|#FALSE#|"
                           "#FALSE#|#TRUE#|#FALSE#|desk \"4\"||100"}));
    EXPECT_EQ(groups.mid(1),
              QStringList({"500|ops|Operations|||0|#FALSE#|#FALSE#|#FALSE#|#FALSE#|#TRUE#|#FALSE#|"
                           "#FALSE#|||100"}));
    EXPECT_EQ(csvRows(file("members.txt")),
              QStringList({"Version|Group|Recipient", "500|ops|alice", "500|ops|o'brien"}));
    // Every line, the last included, ends in CR LF, and nothing else holds a line end.
    for (const char* f : {"recip.txt", "groups.txt", "members.txt"}) {
        // If the count of LF equals the count of CR LF, no LF stands alone. Three lines give 3 and
        // 3; one bare LF would make it 4 and 3.
        const QByteArray b = bytes(file(f));
        EXPECT_TRUE(b.endsWith("\r\n")) << f;
        EXPECT_EQ(b.count('\n'), b.count("\r\n")) << f;
    }
}

// With no records the export still succeeds and leaves a file that a reader can recognise by its
// columns, instead of refusing or writing nothing.
TEST_F(TextExport, AnEmptyKindWritesTheHeaderLine)
{
    makeDatabase(false);
    const auto out = run(Kind::Members, "members.txt");
    EXPECT_EQ(out.title, "Export Complete");
    EXPECT_EQ(out.message, " 0 group member records exported");
    EXPECT_EQ(bytes(file("members.txt")), QByteArray("\"Version\",\"Group\",\"Recipient\"\r\n"));
}

// The carriers' file holds their passwords: it is the user's alone, also over a file anyone could read.
TEST_F(TextExport, TheExportedFileIsTheUsersAlone)
{
    makeDatabase();
    // The order matters: the first pass creates the file, and the second opens that same file to
    // group and others before exporting over it.
    for (const bool existed : {false, true}) {
        SCOPED_TRACE(existed ? "over a file anyone could read" : "a new file");
        if (existed) {
            ASSERT_TRUE(QFile::setPermissions(file("carriers.txt"),
                                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                                  | QFileDevice::ReadOther));
        }
        // Under umask 022 a plainly created file would be readable by everyone, so the narrow mode
        // has to come from the export itself. The umask belongs to the whole process and is put
        // back at once.
        const mode_t before = ::umask(022);
        const auto out = run(Kind::Carriers, "carriers.txt");
        ::umask(before);
        EXPECT_EQ(out.title, "Export Complete");
        // The mask is hexadecimal, as Qt's flags are: one digit each for user, group and others.
        // It cuts off the separate owner digit, which would otherwise spoil the comparison. What
        // remains must be read and write for the user and nothing else.
        EXPECT_EQ(QFileInfo(file("carriers.txt")).permissions() & 0x0777,
                  QFileDevice::ReadUser | QFileDevice::WriteUser);
    }
}

// A USB stick's file system keeps no modes: the file is written all the same, with the mode the
// mount gives every file, and no temporary is left on the stick.
TEST_F(TextExport, OnAFileSystemWithoutModesTheFileIsWritten)
{
    const twtest::FatMount stick;
    TWTEST_NEED_FAT_MOUNT(stick);
    makeDatabase();
    auto d = platform::db::Database::open(db());
    const auto out = exchange::export_text(*d, Kind::Carriers, stick.path() + "/carriers.txt");
    EXPECT_EQ(out.title, "Export Complete") << out.message.toStdString();
    // The header and the two carriers.
    EXPECT_EQ(csvRows(stick.path() + "/carriers.txt").size(), 3);
    // Hidden files are listed too, so a leftover temporary whose name begins with a dot would be
    // seen.
    EXPECT_EQ(QDir(stick.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"carriers.txt"});
}

// A refusal keeps its sentence and adds, once, what the system answered: a read-only stick says so
// whether a file of the name is there or not, a full one says it is full.
TEST_F(TextExport, ARefusalOnAStickSaysWhy)
{
    makeDatabase();
    struct Case {
        const char* name;
        bool readOnly;  // else full
        bool existing;
        QString message;
    };
    const QString overwrite = "Unable to overwrite existing file. ";
    const QString write = "Unable to write export file. Invalid path or insufficient rights. ";
    // On a read-only stick the sentence depends on whether the file exists. On a full one it is
    // the sentence about writing in both cases, even over an existing file.
    const std::vector<Case> cases{
        {"over a file on a read-only stick", true, true, overwrite + "Read-only file system."},
        {"a new file on a read-only stick", true, false, write + "Read-only file system."},
        {"over a file on a full stick", false, true, write + "No space left on device."},
        {"a new file on a full stick", false, false, write + "No space left on device."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new mount for each case, since making it read-only or filling it changes it for good
        // as far as the test is concerned.
        twtest::SmallMount stick;
        TWTEST_NEED_SMALL_MOUNT(stick);
        const QString path = stick.path() + "/carriers.txt";
        // The old file has to be written before the stick is made read-only or filled. Leaving
        // this block closes it, which puts its contents on the stick in time.
        if (c.existing) {
            QFile old(path);
            ASSERT_TRUE(old.open(QIODevice::WriteOnly));
            old.write("old contents\r\n");
        }
        ASSERT_TRUE(c.readOnly ? stick.makeReadOnly() : stick.fill());
        auto d = platform::db::Database::open(db());
        const auto out = exchange::export_text(*d, Kind::Carriers, path);
        EXPECT_EQ(out.title, "Export Failed");
        // Compared in full, so a reason given twice would fail here.
        EXPECT_EQ(out.message, c.message);
        // Nothing new may be left on the stick, whether a part of the export or a temporary; an
        // existing file stays with its contents, as checked below.
        EXPECT_EQ(QDir(stick.path()).entryList(QDir::Files | QDir::Hidden),
                  c.existing ? QStringList{"carriers.txt"} : QStringList());
        if (c.existing) {
            EXPECT_EQ(bytes(path), "old contents\r\n");
        }
    }
    // Something else of the name: the system's reason too, no stick needed.
    ASSERT_TRUE(QDir().mkdir(file("folder.txt")));
    EXPECT_EQ(run(Kind::Carriers, "folder.txt").message, "Unable to overwrite existing file. Is a directory.");
}

TEST_F(TextExport, ARecordThatCannotBeWrittenOrAPathThatCannotLeavesTheOldFile)
{
    makeDatabase();
    QFile old(file("carriers.txt"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old contents\r\n");
    // Closing writes out the buffered text. Left open, the file on disk could still be empty when
    // the cases compare it.
    old.close();
    struct Case {
        const char* name;
        QString sql;
        QString path;
        QString title, message;
    };
    // The first case fails at its path and the other two at their data, and the old file has to
    // survive them alike. The data cases name the record and the field, so the user can find the
    // value; a line break is refused because records are separated by line ends.
    const std::vector<Case> cases{
        {"a missing folder, with the system's reason", "", file("nowhere/carriers.txt"), "Export Failed",
         "Unable to write export file. Invalid path or insufficient rights. No such file or directory."},
        {"a line break",
         "UPDATE tw_carriers SET tw_init_string = 'AT' || char(13) || char(10) || 'Z' WHERE tw_name = 'Metro';",
         file("carriers.txt"), "Export Error", "The carrier record Metro holds in InitString"},
        {"outside Windows-1252", "UPDATE tw_carriers SET tw_init_string = 'Ω' WHERE tw_name = 'Metro';",
         file("carriers.txt"), "Export Error", "The carrier record Metro holds in InitString"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.sql.isEmpty())
            sqlite(db(), c.sql);
        // Opened after the change above, so the export sees the spoiled value. The change stays in
        // the database, and the next case overwrites the same field.
        auto d = platform::db::Database::open(db());
        const auto out = exchange::export_text(*d, Kind::Carriers, c.path);
        EXPECT_EQ(out.title, c.title);
        EXPECT_TRUE(out.message.startsWith(c.message)) << out.message.toStdString();
        EXPECT_EQ(bytes(file("carriers.txt")), "old contents\r\n");
        // The pattern catches a temporary that has carriers somewhere in its name, hidden or not,
        // and leaves the test's database out of the list.
        EXPECT_EQ(QDir(dir.path()).entryList({"*carriers*"}, QDir::Files | QDir::Hidden), QStringList{"carriers.txt"});
    }
    if (geteuid() != 0) {  // the superuser writes read-only files anyway
        QFile::setPermissions(file("carriers.txt"), QFile::ReadOwner);
        // The last case left an Ω in this field. Without a writable value the export would stop at
        // the record and not reach the question of permissions.
        sqlite(db(), "UPDATE tw_carriers SET tw_init_string = 'ATZ';");
        EXPECT_EQ(run(Kind::Carriers, "carriers.txt").message, "Unable to overwrite existing file. Permission denied.");
        EXPECT_EQ(bytes(file("carriers.txt")), "old contents\r\n");
    }
    auto d = platform::db::Database::open(db());
    // The empty title is how the outcome says that there is nothing to show the user, neither
    // success nor failure.
    EXPECT_EQ(exchange::export_text(*d, Kind::Carriers, "").title, "");  // an empty path does nothing
}

}  // namespace
