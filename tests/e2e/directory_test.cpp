// The directory as a user keeps it: the real main program on a private X display, driven by typed
// keys through its menus and windows, the real engine started by it, a fake modem on a pty
// as COM3 and a TAP terminal answering the calls. The rows are read back with the sqlite3 program,
// not through our database layer. Real processes on the real clock: every wait is a bounded poll.
#include "platform/db/database.h"
#include "platform/ipc/main_window_client.h"
#include "platform/registry/registry.h"
#include "tests/support/lib/engine_db.h"
#include "tests/support/lib/fake_modem.h"
#include "tests/support/lib/gtest_qt_print.h"
#include "tests/support/lib/program_run.h"
#include "tests/support/lib/sqlite_cli.h"
#include "tests/support/lib/tap_terminal.h"
#include "tests/support/lib/x_display.h"
#include "twp/schema/create_database.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <csignal>

#include <gtest/gtest.h>

namespace {

const QString kFolder = QStringLiteral("/Corvane/Tidewell Pro/5.0/");
const QString kMain = QStringLiteral("Tidewell Pro");

class Directory : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(x.isValid()) << x.error().toStdString();
        ASSERT_TRUE(modem.isValid());
        modem.setFarEnd(&terminal);
        globalFolder = folders.commonAppData() + kFolder;
        QDir().mkpath(globalFolder);
        QDir().mkpath(folders.userAppData() + kFolder);
        schema::CreateNewGlobalDatabase(dbPath());
        schema::CreateNewUserDatabase(folders.userAppData() + kFolder + QStringLiteral("twp.mdb"));
        {
            auto db = platform::db::Database::open(dbPath());
            twtest::setSetting(*db, QStringLiteral("connector"), QStringLiteral("port"), QStringLiteral("3"));
            twtest::setSetting(*db, QStringLiteral("connector"), QStringLiteral("sender"), QStringLiteral("Desk"));
        }
        // COM3 is the fake modem.
        platform::reg::setRegistry(nullptr);
        const QString ports = QStringLiteral("SOFTWARE\\Corvane\\Ports");
        ASSERT_EQ(platform::reg::registry().createKey(platform::reg::Root::LocalMachine, ports),
                  platform::reg::Status::Ok);
        ASSERT_EQ(platform::reg::registry().writeText(platform::reg::Root::LocalMachine, ports, QStringLiteral("COM3"),
                                                      modem.devicePath()),
                  platform::reg::Status::Ok);
        // The main program starts the engine from its own folder.
        ASSERT_TRUE(twp.installEngine());
        twp.setDisplay(x.name());
    }

    void TearDown() override
    {
        command.stop();
        twp.stop();
        twp.killEngines();
        modem.setFarEnd(nullptr);
        platform::reg::setRegistry(nullptr);
    }

    QString dbPath() const { return globalFolder + QStringLiteral("twp.mdb"); }

    // Rows as the sqlite3 program prints them, columns joined by "|".
    QStringList sqlite(const QString& sql) { return twtest::sqliteRows(dbPath(), sql); }
    QStringList carriers() { return sqlite(QStringLiteral("select * from tw_carriers order by tw_name")); }
    void addRecipient(const QString& name, const QString& id, const QString& carrier)
    {
        sqlite(
            QStringLiteral("insert into tw_recipients (tw_name, tw_full_name, tw_id, tw_carrier, tw_maxchars, "
                           "tw_alpha, tw_ad_hoc, tw_drop_control, tw_remove_from, tw_group) values ('%1', 'Ann Smith', "
                           "'%2', '%3', 240, -1, 0, 0, 0, 0)")
                .arg(name, id, carrier));
    }

    void startTwp()
    {
        twp.start(QStringLiteral("twp"));
        ASSERT_TRUE(
            twtest::waitFor([&] { return x.hasWindow(kMain) || twp.process().state() == QProcess::NotRunning; }));
        ASSERT_TRUE(x.hasWindow(kMain)) << twp.prompts().join(u'\n').toStdString();
        ASSERT_TRUE(twtest::waitFor([&] { return platform::ipc::mainWindowExists(); }));
    }
    // A menu item of the main window by its access keys, as Alt+C, A chooses Carriers, Add.
    void menu(const char* menuKey, const char* itemKey)
    {
        ASSERT_TRUE(x.focus(kMain));
        ASSERT_TRUE(twtest::waitFor([&] { return x.focusTitle() == kMain; }, 10000));
        const int shown = x.viewableWindows();
        x.key(QString::fromLatin1(menuKey), {QStringLiteral("Alt_L")});
        ASSERT_TRUE(twtest::waitFor([&] { return x.viewableWindows() > shown; }, 10000)) << "menu " << menuKey;
        x.key(QString::fromLatin1(itemKey));
    }
    // Waits until the window of that title holds the keyboard focus (a modal window takes it
    // when it opens); `count` windows of that title must be open, and when `after` is given the
    // focus must have left that window (the picker and its editor share a title).
    void focused(const QString& title, int count = 1, quint64 after = 0)
    {
        ASSERT_TRUE(twtest::waitFor(
            [&] {
                return x.titles().count(title) == count && x.focusTitle() == title && (!after || x.focusId() != after);
            },
            15000))
            << title.toStdString() << " not focused; focus on " << x.focusTitle().toStdString() << "; prompts "
            << twp.prompts().join(u'\n').toStdString();
    }
    void closed(const QString& title, int left = 0)
    {
        ASSERT_TRUE(twtest::waitFor([&] { return x.titles().count(title) == left; }, 15000)) << title.toStdString();
    }
    // Waits for the prompt log to hold `count` lines ("title<TAB>text") and answers them.
    QStringList prompts(int count)
    {
        EXPECT_TRUE(twtest::waitFor([&] { return twp.prompts().size() >= count; }, 15000))
            << twp.prompts().join(u'\n').toStdString();
        return twp.prompts();
    }
    void selectAll() { x.key(QStringLiteral("a"), {QStringLiteral("Control_L")}); }
    void page(const QString& text)
    {
        EXPECT_EQ(command.run(QStringLiteral("twp"), {QStringLiteral("alice"), QStringLiteral("ops"), text}), 0);
        ASSERT_TRUE(twtest::waitFor(
            [&] {
                return std::any_of(terminal.pages.begin(), terminal.pages.end(),
                                   [&](const auto& p) { return p.message.endsWith(text.toLatin1()); });
            },
            60000))
            << "main program " << (twp.process().state() == QProcess::Running ? "running" : "ended") << "\nprompts:\n"
            << twp.prompts().join(u'\n').toStdString() << "\nmodem:\n"
            << QString::fromLatin1(modem.commands().join('\n')).toStdString() << "\nlog:\n"
            << twtest::logMessages(globalFolder).join(u'\n').toStdString() << "\nqueue:\n"
            << sqlite(QStringLiteral("select * from tw_messages")).join(u'\n').toStdString()
            << "\nengines running: " << twp.enginePids().size();
    }
    // Carriers, Add: TAP, the name (with blanks around it) and the dial-up number, Apply.
    void addTapCarrier(const QString& typedName, const QString& number)
    {
        menu("c", "a");
        focused(QStringLiteral("Add Carrier"));
        // The editor opens in its Name box; "T" in the protocol list after it chooses TAP, whose
        // page keeps the name and shows with the focus in its own protocol list.
        x.type(typedName);
        x.key(QStringLiteral("Tab"));
        x.type(QStringLiteral("t"));
        x.key(QStringLiteral("Tab"));
        x.type(number);
        x.key(QStringLiteral("Return"));
        ASSERT_TRUE(
            twtest::waitFor([&] { return twp.prompts().contains("Carrier Added\tCarrier record added"); }, 15000))
            << twp.prompts().join(u'\n').toStdString();
        closed(QStringLiteral("Add Carrier"));
    }

    twtest::XDisplay x;
    twtest::TempFolders folders;
    QString globalFolder;
    twtest::FakeModem modem;
    twtest::TapTerminal terminal;
    twtest::ProgramRun twp{folders};
    twtest::ProgramRun command{folders};
};

TEST_F(Directory, ACarrierTypedIntoTheEditorIsStoredAsOneRowAndPagesItsRecipient)
{
    startTwp();
    ASSERT_NO_FATAL_FAILURE(addTapCarrier(QStringLiteral("  PageCo  "), QStringLiteral("5551234")));
    EXPECT_EQ(prompts(1), QStringList{"Carrier Added\tCarrier record added"});
    EXPECT_EQ(carriers(), QStringList{"PageCo|5551234|1200,e,7,1|160|(auto)|0|0|tap|0|||0||100"});

    // A name differing only in case, a name with a blank and a Max Chars that is no number are
    // refused, and nothing is written.
    menu("c", "a");
    focused(QStringLiteral("Add Carrier"));
    x.type(QStringLiteral("PAGECO"));
    x.key(QStringLiteral("Tab"));
    x.type(QStringLiteral("t"));
    x.key(QStringLiteral("Return"));
    EXPECT_EQ(prompts(2).last(), "Duplicate Carrier\tA carrier with that name already exists");
    // The refused box has the focus again.
    selectAll();
    x.type(QStringLiteral("Page Co"));
    x.key(QStringLiteral("Return"));
    EXPECT_EQ(prompts(3).last(), "BAD CARRIER\tIllegal Character in the Carrier Name");
    selectAll();
    x.type(QStringLiteral("Other"));
    for (int i = 0; i < 3; ++i)  // Protocol, Phone #, Advanced
        x.key(QStringLiteral("Tab"));
    x.key(QStringLiteral("space"));
    for (int i = 0; i < 5; ++i)  // from Baud to Max Chars
        x.key(QStringLiteral("Tab"));
    selectAll();
    x.type(QStringLiteral("abc"));
    x.key(QStringLiteral("Return"));  // Back
    x.key(QStringLiteral("Return"));  // Apply
    EXPECT_EQ(prompts(4).last(), "Invalid Entry\tMax Chars must be a number from 1 to 6000");
    // Escape keeps the editor and what was typed; Close ends it.
    x.key(QStringLiteral("Escape"));
    x.key(QStringLiteral("Return"));  // Back
    for (int i = 0; i < 3; ++i)  // from Protocol to Close
        x.key(QStringLiteral("Tab"));
    x.key(QStringLiteral("space"));
    closed(QStringLiteral("Add Carrier"));
    EXPECT_EQ(carriers().size(), 1);

    // A recipient on the new carrier gets its page through the engine, dialled at the typed number.
    addRecipient(QStringLiteral("alice"), QStringLiteral("1234"), QStringLiteral("PageCo"));
    ASSERT_NO_FATAL_FAILURE(page(QStringLiteral("Server db1 is down")));
    EXPECT_EQ(terminal.violations, QStringList());
    EXPECT_EQ(terminal.pages.last().pagerId, "1234");
    EXPECT_EQ(modem.dialled().last(), "5551234");
}

TEST_F(Directory, EditingThroughThePickerChangesTheRowInPlaceAndNeverReAddsIt)
{
    sqlite(QStringLiteral("insert into tw_carriers values ('PageCo', '5551234', '1200,e,7,1', 160, '(auto)', 2, 0, "
                          "'tap', 0, '', '', 0, '', 100)"));
    addRecipient(QStringLiteral("alice"), QStringLiteral("1234"), QStringLiteral("PageCo"));
    startTwp();
    menu("c", "e");
    focused(QStringLiteral("Edit Carrier"));
    const quint64 picker = x.focusId();
    // The picker opens with no row picked: the first arrow key picks the first.
    x.key(QStringLiteral("Down"));
    x.key(QStringLiteral("Return"));
    // The editor opens over the picker, on the TAP page with the focus in the protocol list; the
    // disabled Name box is passed over.
    focused(QStringLiteral("Edit Carrier"), 2, picker);
    x.key(QStringLiteral("Tab"));
    selectAll();
    x.type(QStringLiteral("5559999"));
    x.key(QStringLiteral("Return"));
    EXPECT_EQ(prompts(1), QStringList{"Carrier Updated\tCarrier record updated"});
    closed(QStringLiteral("Edit Carrier"), 1);
    // Same name, new number, one row; the engine's count of failed connections starts again.
    EXPECT_EQ(carriers(), QStringList{"PageCo|5559999|1200,e,7,1|160|(auto)|0|0|tap|0|||0||100"});
    ASSERT_NO_FATAL_FAILURE(page(QStringLiteral("Server db2 is down")));
    EXPECT_EQ(modem.dialled().last(), "5559999");

    // Deleted by another program while the editor is open: Apply writes nothing.
    ASSERT_TRUE(x.focus(QStringLiteral("Edit Carrier")));
    focused(QStringLiteral("Edit Carrier"));
    x.key(QStringLiteral("Down"));
    x.key(QStringLiteral("Return"));
    focused(QStringLiteral("Edit Carrier"), 2, picker);
    sqlite(QStringLiteral("delete from tw_carriers"));
    x.key(QStringLiteral("Return"));
    EXPECT_EQ(prompts(2).last(), "Carrier Not Found\tThe carrier PageCo no longer exists");
    closed(QStringLiteral("Edit Carrier"), 1);
    EXPECT_EQ(carriers(), QStringList());
}

TEST_F(Directory, DeletingACarrierInUseIsRefusedAnUnusedOneGoesAfterTheQuestion)
{
    sqlite(QStringLiteral("insert into tw_carriers values ('PageCo', '5551234', '1200,e,7,1', 160, '(auto)', 0, 0, "
                          "'tap', 0, '', '', 0, '', 100)"));
    addRecipient(QStringLiteral("alice"), QStringLiteral("1234"), QStringLiteral("PageCo"));
    startTwp();
    menu("c", "d");
    focused(QStringLiteral("Delete Carrier"));
    x.key(QStringLiteral("Down"));
    x.key(QStringLiteral("Return"));
    // The log answers the question with its first button, Yes.
    EXPECT_EQ(prompts(2),
              QStringList({"Delete Carrier\tDelete the carrier PageCo?",
                           "Unalbe to Delete\tA carrier can not be deleted if there are recipients using it"}));
    EXPECT_EQ(carriers().size(), 1);
    sqlite(QStringLiteral("delete from tw_recipients"));
    x.key(QStringLiteral("Down"));
    x.key(QStringLiteral("Return"));
    EXPECT_EQ(prompts(3).last(), "Delete Carrier\tDelete the carrier PageCo?");
    ASSERT_TRUE(twtest::waitFor([&] { return carriers().isEmpty(); }, 15000));
    EXPECT_TRUE(x.hasWindow(QStringLiteral("Delete Carrier")));
}

TEST_F(Directory, ARecipientTypedIntoTheEditorIsStoredListedAndPagedWithoutTheSendersName)
{
    // A mail carrier sorts first: the editor opens on its page.
    sqlite(QStringLiteral("insert into tw_carriers values ('Alpha', 'example.com', '25', 500, '', 0, 0, 'eml', 0, '', "
                          "'', 0, '', 100)"));
    startTwp();
    ASSERT_NO_FATAL_FAILURE(addTapCarrier(QStringLiteral("PageCo"), QStringLiteral("5551234")));

    menu("r", "a");
    focused(QStringLiteral("Add Recipient"));
    // From Full Name to the Carrier list; the next carrier, PageCo, brings the TAP page.
    x.key(QStringLiteral("Tab"));
    x.key(QStringLiteral("Tab"));
    x.key(QStringLiteral("Down"));
    x.key(QStringLiteral("Tab"), {QStringLiteral("Shift_L")});
    x.key(QStringLiteral("Tab"), {QStringLiteral("Shift_L")});
    x.type(QStringLiteral("Alice Able"));
    x.key(QStringLiteral("Tab"));  // leaving Full Name fills Short Name
    x.key(QStringLiteral("Tab"));
    x.key(QStringLiteral("Tab"));
    x.type(QStringLiteral("1234"));
    x.key(QStringLiteral("Tab"));
    x.key(QStringLiteral("space"));  // Advanced
    x.key(QStringLiteral("Tab"));
    x.type(QStringLiteral("desk"));
    for (int i = 0; i < 5; ++i)  // Comment2, Max Chars, Alpha, Strip non-printable, Strip sender's name
        x.key(QStringLiteral("Tab"));
    x.key(QStringLiteral("space"));
    x.key(QStringLiteral("Return"));  // Back
    x.key(QStringLiteral("Return"));  // Apply
    EXPECT_EQ(prompts(2).last(), "Recipient Added\tRecipient record added");
    // One row, the carrier's maximum in it.
    EXPECT_EQ(sqlite(QStringLiteral("select tw_name, tw_full_name, tw_id, tw_carrier, tw_maxchars, tw_alpha, "
                                    "tw_on_call, tw_ad_hoc, tw_drop_control, tw_group, tw_SendSubject, tw_extra1, "
                                    "tw_extra2, tw_remove_from, tw_priority from tw_recipients")),
              QStringList{"alice_able|Alice Able|1234|PageCo|160|-1|0|0|-1|0|0|desk||-1|100"});
    // The editor stays open for the next one, its names empty: Apply now asks for a short name.
    x.key(QStringLiteral("Return"));
    EXPECT_EQ(prompts(3).last(), "No Recipient\tA Short Name must be entered");
    x.key(QStringLiteral("Escape"));
    closed(QStringLiteral("Add Recipient"));
    // Closing it lists the recipient for other programs.
    EXPECT_TRUE(twtest::waitFor([&] {
        return platform::reg::registry()
            .readValue(platform::reg::Root::LocalMachine, QStringLiteral("SOFTWARE\\Corvane\\Transfer\\Recipients"),
                       QStringLiteral("alice_able"))
            .exists();
    }));

    EXPECT_EQ(command.run(QStringLiteral("twp"),
                          {QStringLiteral("alice_able"), QStringLiteral("ops"), QStringLiteral("Disk full")}),
              0);
    ASSERT_TRUE(twtest::waitFor([&] { return !terminal.pages.isEmpty(); }, 60000))
        << twtest::logMessages(globalFolder).join(u'\n').toStdString();
    EXPECT_EQ(terminal.violations, QStringList());
    EXPECT_EQ(terminal.pages.last().pagerId, "1234");
    EXPECT_EQ(terminal.pages.last().message, "Disk full");
}

}  // namespace
