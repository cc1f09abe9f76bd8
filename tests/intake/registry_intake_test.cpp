// Messages handed in through the registry's Messages key, also by a second process writing at the
// same time.
#include "intake_fixture.h"

#include "platform/registry/file_registry.h"
#include "twp/intake/registry_intake.h"

#include <QFile>
#include <QSet>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace intake_test {
namespace {

using core::kMessagesKey;
using intake::RegistryIntake;
using platform::reg::Root;
using platform::reg::Status;
using platform::reg::Value;

// The file store, with deletions of chosen subkeys (and, if asked, every write to them) refused.
class StubbornRegistry : public platform::reg::FileRegistry {
public:
    using FileRegistry::FileRegistry;
    // Last parts of key paths, to be given in lower case, because refused() lowers the key's name
    // before it looks here.
    QSet<QString> undeletable;
    // Extends the refusal to deleting values and to writing a Status other than 1. Texts and Ready
    // can still be written, so leave() works on a refused subkey.
    bool refuseWrites = false;

    Status deleteKey(Root root, const QString& key) override
    {
        return refused(key) ? Status::Failed : FileRegistry::deleteKey(root, key);
    }
    Status writeDword(Root root, const QString& key, const QString& name, quint32 v) override
    {
        return refuseWrites && refused(key) && name == "Status" && v != 1
            ? Status::Failed
            : FileRegistry::writeDword(root, key, name, v);
    }
    Status deleteValue(Root root, const QString& key, const QString& name) override
    {
        return refuseWrites && refused(key) ? Status::Failed : FileRegistry::deleteValue(root, key, name);
    }
    // A batch change by change, through the refusals above.
    std::vector<Status> apply(Root root, const platform::reg::Batch& batch) override
    {
        return Registry::apply(root, batch);
    }

private:
    // Looks only at the part after the last backslash, so a key ending in "\Stuck" is matched by
    // "stuck" wherever it lies.
    bool refused(const QString& key) const { return undeletable.contains(key.section('\\', -1).toLower()); }
};

class RegistryIntakeTest : public IntakeFixture {
protected:
    void SetUp() override
    {
        // Has to come first: the registry files lie in the folder of the base fixture, and the
        // intake works on its database.
        IntakeFixture::SetUp();
        // Tests that append to machine.reg or open a second store on it rely on these two file
        // names.
        reg = std::make_unique<StubbornRegistry>(dir.path() + "/machine.reg", dir.path() + "/user.reg");
        ASSERT_EQ(reg->createKey(Root::LocalMachine, kMessagesKey), Status::Ok);
        addRecipient("alice", "1", "PageCo");
        intake = std::make_unique<RegistryIntake>(*db, drawer(), *reg);
    }
    static QString key(const QString& name) { return kMessagesKey + "\\" + name; }

    // A message as a writing program leaves it: the texts first, Ready last.
    void leave(platform::reg::Registry& r, const QString& name, const QString& to, const QString& message,
               std::optional<Value> ready = Value::ofDword(1), const QString& from = "monitor")
    {
        ASSERT_EQ(r.createKey(Root::LocalMachine, key(name)), Status::Ok);
        r.writeText(Root::LocalMachine, key(name), "To", to);
        r.writeText(Root::LocalMachine, key(name), "From", from);
        r.writeText(Root::LocalMachine, key(name), "Message", message);
        // Ready takes three forms: a number, a text such as " 1 ", or nullopt, which leaves the
        // value out altogether.
        if (ready && ready->isDword())
            r.writeDword(Root::LocalMachine, key(name), "Ready", ready->dword);
        else if (ready)
            r.writeText(Root::LocalMachine, key(name), "Ready", ready->text);
    }
    Value valueOf(const QString& name, const QString& value)
    {
        return reg->readValue(Root::LocalMachine, key(name), value);
    }
    QStringList subkeys() { return reg->subkeys(Root::LocalMachine, kMessagesKey); }

    std::unique_ptr<StubbornRegistry> reg;
    // Built on `*reg` and declared after it, so it is destroyed first.
    std::unique_ptr<RegistryIntake> intake;
};

TEST_F(RegistryIntakeTest, ReadySubkeysAreAllQueuedAndDeletedAtOneHeartbeat)
{
    // The spaces and capitals are deliberate input: the name must still match "alice", and sender
    // and text must arrive trimmed. The third message gives Ready as the text " 1 ", which has to
    // count like the number 1.
    leave(*reg, "1", "  ALICE ", "  disk full  ", Value::ofDword(1), " nagios ");
    leave(*reg, "2", "alice", "second");
    leave(*reg, "3", "Alice", "third", Value::ofText(" 1 "));
    const RegistryIntake::Result r = intake->check_registry();
    EXPECT_EQ(r.queued, QStringList({"1", "2", "3"}));
    EXPECT_TRUE(subkeys().isEmpty());

    const std::vector<Row> all = rows();
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].recipient, "alice");
    EXPECT_EQ(all[0].from, "nagios");
    EXPECT_EQ(all[0].message, "disk full");
    EXPECT_EQ(all[0].carrier, "PageCo");
    EXPECT_EQ(all[2].recipient, "alice");
    // A set drops duplicates, so a size of 3 proves that each message drew a transaction number of
    // its own.
    QSet<qint64> numbers;
    for (const Row& row : all)
        numbers << row.transaction;
    EXPECT_EQ(numbers.size(), 3);
    // A second heartbeat must find nothing left to take and add no row.
    EXPECT_TRUE(intake->check_registry().queued.isEmpty());
    EXPECT_EQ(rows().size(), 3u);
}

TEST_F(RegistryIntakeTest, SubkeysNotReadyOrIncompleteStay)
{
    struct Case {
        const char* name;
        QString to;
        QString message;
        std::optional<Value> ready;
        Value status;  // what the subkey shows afterwards
    };
    // The first three are not ready and must be left without any Status. The last two are ready
    // but lack a text, and get Status 1; a message of blanks counts as missing.
    const std::vector<Case> cases{
        {"noready", "alice", "hi", std::nullopt, Value()},
        {"readyzero", "alice", "hi", Value::ofDword(0), Value()},
        {"readytext", "alice", "hi", Value::ofText("yes"), Value()},
        {"nomessage", "alice", "   ", Value::ofDword(1), Value::ofDword(1)},
        {"noto", "", "hi", Value::ofDword(1), Value::ofDword(1)},
    };
    for (const Case& c : cases)
        leave(*reg, c.name, c.to, c.message, c.ready);
    // Run twice because an incomplete subkey is reported at each heartbeat, not just the first.
    // The 2 are "nomessage" and "noto".
    for (int heartbeat = 0; heartbeat < 2; ++heartbeat) {
        const RegistryIntake::Result r = intake->check_registry();
        EXPECT_TRUE(r.queued.isEmpty());
        EXPECT_EQ(r.incomplete.size(), 2);
    }
    for (const Case& c : cases) {
        EXPECT_TRUE(reg->keyExists(Root::LocalMachine, key(c.name))) << c.name;
        EXPECT_EQ(valueOf(c.name, "Status"), c.status) << c.name;
    }
    EXPECT_TRUE(rows().empty());
}

// Another program's key too deep for the store to read is told once, and the messages beside it
// are taken in as ever.
TEST_F(RegistryIntakeTest, AKeyTooDeepIsToldOnceAndTheMessagesBesideItAreTakenIn)
{
    // Builds a section header of 1000 nested keys below the root, well past the 512 levels named
    // in the message expected below. The leading newline keeps it off whatever line the file ends
    // with.
    QByteArray deep = "\n[HKEY_LOCAL_MACHINE";
    for (int i = 0; i < 1000; ++i)
        deep += "\\d";
    deep += "]\n";
    {
        // Written straight into the file, as the store could not be asked to make such a key. The
        // inner block closes the file, and so flushes it, before the store is used again.
        QFile f(dir.path() + "/machine.reg");
        ASSERT_TRUE(f.open(QIODevice::Append));
        f.write(deep);
    }
    leave(*reg, "1", "alice", "hello");
    const RegistryIntake::Result first = intake->check_registry();
    EXPECT_EQ(first.queued, QStringList{"1"});
    // The deep key must come back in newRefusedKeys and not as a general problem with the
    // registry.
    EXPECT_TRUE(first.newProblem.isEmpty());
    EXPECT_TRUE(first.newRefusedKeys.startsWith("The registry file " + dir.path()
                                                + "/machine.reg holds a key "
                                                  "more than 512 levels deep"))
        << first.newRefusedKeys.toStdString();

    leave(*reg, "2", "alice", "again");
    const RegistryIntake::Result second = intake->check_registry();
    EXPECT_EQ(second.queued, QStringList{"2"});
    EXPECT_TRUE(second.newRefusedKeys.isEmpty());
    QFile f(dir.path() + "/machine.reg");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The store has since added and deleted keys in this file, and the header it cannot read must
    // have survived that. mid(1) leaves out the leading newline, which is not part of the key.
    EXPECT_TRUE(f.readAll().contains(deep.mid(1)));
}

// The writer can tell: Status 2 and no Ready for a name the directory does not hold. A new message
// written into the same subkey is taken up again.
TEST_F(RegistryIntakeTest, UnknownRecipientLeavesAStatusTheWriterCanSee)
{
    leave(*reg, "7", "mallory", "hello");
    EXPECT_EQ(intake->check_registry().unknown, QStringList{"7"});
    EXPECT_TRUE(rows().empty());
    EXPECT_EQ(valueOf("7", "Status"), Value::ofDword(2));
    EXPECT_FALSE(valueOf("7", "Ready").exists());
    // Left in the hive with its texts, not deleted.
    EXPECT_EQ(valueOf("7", "To"), Value::ofText("mallory"));
    EXPECT_EQ(valueOf("7", "Message"), Value::ofText("hello"));
    // With Ready gone the subkey no longer asks to be taken in, so the unknown name is reported
    // once and not at every heartbeat.
    EXPECT_TRUE(intake->check_registry().unknown.isEmpty());
    EXPECT_TRUE(reg->keyExists(Root::LocalMachine, key("7")));

    // Writing the texts and Ready anew is enough: the Status 2 still standing there must not hold
    // the message back.
    leave(*reg, "7", "alice", "hello again");
    EXPECT_EQ(intake->check_registry().queued, QStringList{"7"});
    EXPECT_FALSE(reg->keyExists(Root::LocalMachine, key("7")));
}

TEST_F(RegistryIntakeTest, LongMessageIsQueuedWholeAndLongSenderCut)
{
    // Long, yet below the bound where a message is cut, so all 5000 characters must arrive. The
    // sender has a limit of its own: 100 characters come out as 80.
    const QString text(5000, 'x');
    leave(*reg, "big", "alice", text, Value::ofDword(1), QString(100, 's'));
    EXPECT_EQ(intake->check_registry().queued, QStringList{"big"});
    ASSERT_EQ(rows().size(), 1u);
    EXPECT_EQ(rows()[0].message, text);
    EXPECT_EQ(rows()[0].from, QString(80, 's'));
}

// A message is bound as a drop file's is: longer than that, it is cut there (and trimmed) as a
// drop file's would be, never queued whole.
TEST_F(RegistryIntakeTest, AMessageLongerThanADropFilesIsCutAtTheSameBound)
{
    // The space is the 6000th character. A cut right after it leaves the space at the end,
    // trimming takes it off, and 5999 characters remain; none of the 20480 that follow may show.
    const QString text = QString(5999, 'x') + " " + QString(20 << 10, 'y');
    leave(*reg, "huge", "alice", text);
    EXPECT_EQ(intake->check_registry().queued, QStringList{"huge"});
    ASSERT_EQ(rows().size(), 1u);
    EXPECT_EQ(rows()[0].message, QString(5999, 'x'));
}

// A zero character in a text: the whole message is refused, never queued with the rest dropped;
// the writer sees Status 4, and the subkey is not taken up again.
TEST_F(RegistryIntakeTest, AZeroCharacterRefusesTheWholeMessage)
{
    // Built from a QChar because a zero inside an ordinary string literal would end the text when
    // it is converted to a QString.
    const QString zero(QChar(0));
    leave(*reg, "inmessage", "alice", "disk full" + zero + " on db1");
    leave(*reg, "infrom", "alice", "disk full", Value::ofDword(1), "mon" + zero + "itor");
    leave(*reg, "fine", "alice", "all well");
    const RegistryIntake::Result r = intake->check_registry();
    EXPECT_EQ(r.queued, QStringList{"fine"});
    // Listed by name and not in the order written: "infrom" sorts before "inmessage".
    EXPECT_EQ(r.refused, QStringList({"infrom", "inmessage"}));
    ASSERT_EQ(rows().size(), 1u);
    EXPECT_EQ(rows()[0].message, "all well");
    for (const char* name : {"inmessage", "infrom"}) {
        EXPECT_EQ(valueOf(name, "Status"), Value::ofDword(4)) << name;
        EXPECT_FALSE(valueOf(name, "Ready").exists()) << name;
        // "disk full" has 9 characters; with the zero and the 7 of " on db1" that makes 17. The
        // full length shows that the refused text was not cut at the zero.
        EXPECT_EQ(valueOf(name, "Message").text.size(), name == QString("inmessage") ? 17 : 9) << "left as written";
    }
    EXPECT_TRUE(intake->check_registry().refused.isEmpty());
    EXPECT_EQ(rows().size(), 1u);
}

TEST_F(RegistryIntakeTest, QueuedSubkeyThatCannotBeDeletedIsMarkedAndNotQueuedAgain)
{
    // Only deletion is refused here, so the intake can still change the values: it sets Status 3
    // and removes Ready, and that mark keeps the message from being queued again.
    reg->undeletable = {"stuck"};
    leave(*reg, "stuck", "alice", "once");
    EXPECT_EQ(intake->check_registry().queued, QStringList{"stuck"});
    EXPECT_EQ(valueOf("stuck", "Status"), Value::ofDword(3));
    EXPECT_FALSE(valueOf("stuck", "Ready").exists());
    EXPECT_TRUE(intake->check_registry().queued.isEmpty());
    EXPECT_EQ(rows().size(), 1u);
}

TEST_F(RegistryIntakeTest, QueuedSubkeyThatCannotBeChangedAtAllIsRemembered)
{
    reg->undeletable = {"stuck"};
    // Now the mark cannot be made either. Ready stays at 1, so the subkey looks like a fresh
    // message at each heartbeat.
    reg->refuseWrites = true;
    leave(*reg, "stuck", "alice", "once");
    EXPECT_EQ(intake->check_registry().queued, QStringList{"stuck"});
    EXPECT_EQ(valueOf("stuck", "Ready"), Value::ofDword(1));
    // These calls must go to the same `intake` object: nothing in the registry tells that the
    // message was queued, so only what the object remembers can prevent a second row.
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(intake->check_registry().queued.isEmpty());
    EXPECT_EQ(rows().size(), 1u);

    // The remembered subkey must still be tried for deletion at later heartbeats, and go without
    // being queued again.
    reg->undeletable.clear();  // once it can be deleted, it goes
    intake->check_registry();
    EXPECT_TRUE(subkeys().isEmpty());
    EXPECT_EQ(rows().size(), 1u);
}

// Another program writes messages while heartbeats take them in: none is lost, none queued twice.
TEST_F(RegistryIntakeTest, MessagesWrittenByAnotherProcessMeanwhile)
{
    constexpr int kMessages = 60;
    // Holds the writer back: the child blocks in read() until the parent closes the write end, and
    // so starts only when the parent is about to enter its loop.
    int gate[2];
    ASSERT_EQ(::pipe(gate), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    // The child closes its own copy of the write end first, or its read() would never see the end
    // of the pipe. It leaves through _exit(), so it neither tears down the fixture nor removes the
    // folder the parent still uses.
    if (pid == 0) {
        ::close(gate[1]);
        char c;
        (void)::read(gate[0], &c, 1);
        // A store of its own on the same two files, as a separate program would have; the
        // inherited `reg` is not touched.
        platform::reg::FileRegistry writer(dir.path() + "/machine.reg", dir.path() + "/user.reg");
        // Failures are counted and not asserted, because gtest results in the child never reach
        // the parent; the exit code carries them over.
        int failures = 0;
        for (int i = 0; i < kMessages; ++i) {
            const QString k = key(QString("m%1").arg(i));
            failures += writer.createKey(Root::LocalMachine, k) != Status::Ok;
            failures += writer.writeText(Root::LocalMachine, k, "To", "alice") != Status::Ok;
            failures += writer.writeText(Root::LocalMachine, k, "From", "peer") != Status::Ok;
            failures += writer.writeText(Root::LocalMachine, k, "Message", QString("message %1").arg(i)) != Status::Ok;
            // Ready comes last, so a heartbeat that falls between these writes sees a subkey that
            // is not ready and leaves it for later.
            failures += writer.writeDword(Root::LocalMachine, k, "Ready", 1) != Status::Ok;
        }
        ::_exit(failures == 0 ? 0 : 1);
    }
    ::close(gate[0]);
    ::close(gate[1]);  // the writer starts

    int heartbeats = 0;
    int status = 0;
    bool done = false;
    while (!done) {
        // Asked before the heartbeat, not after: in the pass where the writer is found to have
        // ended, check_registry() still runs and collects its last messages.
        done = ::waitpid(pid, &status, WNOHANG) == pid;
        intake->check_registry();  // one more after the writer ended
        ++heartbeats;
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    QStringList messages;
    for (const Row& r : rows())
        messages << r.message;
    // Sorted as text, where "message 10" comes before "message 2". The expected list is sorted the
    // same way, so a lost message or a duplicate shows up as a difference.
    messages.sort();
    QStringList expected;
    for (int i = 0; i < kMessages; ++i)
        expected << QString("message %1").arg(i);
    expected.sort();
    EXPECT_EQ(messages, expected);
    EXPECT_TRUE(subkeys().isEmpty());
    // A single heartbeat would mean that the writer had already ended at the first look, and that
    // nothing ran side by side.
    EXPECT_GT(heartbeats, 1);
}

// The file store in a process that is killed just before or just after its n-th change.
class KilledRegistry : public platform::reg::FileRegistry {
public:
    // `killAt` counts from 1. A number beyond the changes actually made means that the process is
    // never killed.
    KilledRegistry(const QString& machine, const QString& user, int killAt, bool after)
        : FileRegistry(machine, user), m_killAt(killAt), m_after(after)
    {
    }

    // Each override below runs its change through here. SIGKILL cannot be caught, so no destructor
    // or clean-up runs, as when a program is killed from outside. With `after` the change has been
    // made but the caller never learns of it.
    template <class F> decltype(auto) change(F f)
    {
        const bool now = ++m_changes == m_killAt;
        if (now && !m_after)
            ::raise(SIGKILL);
        auto result = f();
        if (now && m_after)
            ::raise(SIGKILL);
        return result;
    }

    Status writeText(Root r, const QString& k, const QString& n, const QString& t) override
    {
        return change([&] { return FileRegistry::writeText(r, k, n, t); });
    }
    Status writeDword(Root r, const QString& k, const QString& n, quint32 v) override
    {
        return change([&] { return FileRegistry::writeDword(r, k, n, v); });
    }
    Status deleteValue(Root r, const QString& k, const QString& n) override
    {
        return change([&] { return FileRegistry::deleteValue(r, k, n); });
    }
    Status createKey(Root r, const QString& k) override
    {
        return change([&] { return FileRegistry::createKey(r, k); });
    }
    Status deleteKey(Root r, const QString& k) override
    {
        return change([&] { return FileRegistry::deleteKey(r, k); });
    }
    std::vector<Status> apply(Root r, const platform::reg::Batch& b) override
    {
        // The batch is counted as a change in its own right and handed on whole.
        return change([&] { return FileRegistry::apply(r, b); });
    }

private:
    int m_killAt;
    bool m_after;
    int m_changes = 0;
};

// The heartbeat's intake is killed at each of its steps in turn, before and after each change to
// the registry (so also between the rows' commit and the deletions), and the program started
// again: every message is queued exactly once.
TEST_F(RegistryIntakeTest, AKillAtAnyMomentQueuesEachMessageOnce)
{
    constexpr int kMessages = 5;
    int round = 0;
    for (bool after : {false, true}) {
        // Has no upper end of its own: if a heartbeat makes 3 changes, rounds 1 to 3 kill the
        // child, and round 4 runs through and breaks out below.
        for (int killAt = 1;; ++killAt) {
            // Stops the test if the child keeps being killed, which would otherwise loop without
            // end.
            ASSERT_LT(killAt, 100);
            // Makes the names and texts differ from round to round, since the rows of earlier
            // rounds stay in the database.
            ++round;
            QStringList texts;
            for (int i = 0; i < kMessages; ++i) {
                texts << QString("round %1 message %2").arg(round).arg(i);
                leave(*reg, QString("r%1m%2").arg(round).arg(i), "alice", texts.back());
            }
            const pid_t pid = ::fork();
            ASSERT_GE(pid, 0);
            if (pid == 0) {
                // The child opens its own connection and draws numbers on it, and does not use the
                // one inherited over the fork.
                std::unique_ptr<platform::db::Database> own = platform::db::Database::open(dbPath());
                KilledRegistry killed(dir.path() + "/machine.reg", dir.path() + "/user.reg", killAt, after);
                RegistryIntake taker(
                    *own, [&] { return core::draw_unique(*own); }, killed);
                taker.check_registry();
                ::_exit(0);
            }
            int status = 0;
            ASSERT_EQ(::waitpid(pid, &status, 0), pid);
            // Just two endings are accepted: the planned SIGKILL, or a normal exit with 0. A crash
            // of another kind fails the test.
            const bool wasKilled = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
            ASSERT_TRUE(wasKilled || (WIFEXITED(status) && WEXITSTATUS(status) == 0));

            // The program started again.
            RegistryIntake again(*db, drawer(), *reg);
            again.check_registry();
            EXPECT_TRUE(subkeys().isEmpty()) << "kill " << (after ? "after" : "before") << " change " << killAt;
            QStringList queued;
            // The space after the number matters: without it, round 1 would also match the rows of
            // round 10.
            for (const Row& r : rows())
                if (r.message.startsWith(QString("round %1 ").arg(round)))
                    queued << r.message;
            queued.sort();
            // `texts` is compared unsorted. It is already in order because the message numbers
            // have a single digit, which holds for up to 10 messages.
            EXPECT_EQ(queued, texts) << "kill " << (after ? "after" : "before") << " change " << killAt;
            // Tested only after the checks, so the round without a kill is verified as well.
            if (!wasKilled)
                break;
        }
    }
}

}  // namespace
}  // namespace intake_test
