#pragma once
// The group and preset windows offscreen on a new global database: scripted message boxes, the
// program state pointing at the database, helpers to fill the directory and to act on the modal
// window a click opens.
#include "platform/db/database.h"
#include "platform/registry/file_registry.h"
#include "platform/seams/program_exit.h"
#include "platform/seams/prompt.h"
#include "twp/core/settings_store.h"
#include "twp/core/twnet_state.h"
#include "twp/schema/create_database.h"
#include "tests/support/lib/gtest_qt_print.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <QTime>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <gtest/gtest.h>

namespace groups_ui_test {

class GroupsUi : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::setEndProgramThrows(true);
        platform::setPrompter(&prompts);
        ASSERT_TRUE(dir.isValid());
        // Closing a group window rewrites the registry's list of group names: a hive of the test's.
        registry = std::make_unique<platform::reg::FileRegistry>(dir.path() + QStringLiteral("/machine.reg"),
                                                                 dir.path() + QStringLiteral("/user.reg"));
        platform::reg::setRegistry(registry.get());
        core::reset_state();
        schema::CreateNewGlobalDatabase(dir.path() + QStringLiteral("/twp.mdb"));
        core::state().global_db = platform::db::Database::open(dir.path() + QStringLiteral("/twp.mdb"));
        // The user database, which the program opens only for each save, in a folder of its own.
        core::state().user_db_folder = dir.path() + QStringLiteral("/user/");
        QDir().mkpath(core::state().user_db_folder);
        for (const char* t : {"tw_recipients", "tw_groups", "tw_oncalltable", "tw_messages"})
            db().execute(QStringLiteral("delete from %1").arg(QLatin1String(t)));
        core::settings_store().clear();
        core::load_settings({db(), nullptr});
    }
    void TearDown() override
    {
        platform::setEndProgramThrows(false);
        platform::setPrompter(nullptr);
        platform::reg::setRegistry(nullptr);
        core::settings_store().clear();
        core::reset_state();
    }
    platform::db::Database& db() { return core::global_db(); }

    void recipient(const QString& name, const QString& full, bool adhoc = false)
    {
        db().execute(QStringLiteral("insert into tw_recipients (tw_name, tw_full_name, tw_id, tw_carrier, tw_group, "
                                    "tw_ad_hoc, tw_on_call) values (?, ?, '555', 'PageCo', false, ?, false)"),
                     {name, full, adhoc});
    }
    void group(const QString& name, const QString& full, bool onCall = false)
    {
        db().execute(QStringLiteral("insert into tw_recipients (tw_name, tw_full_name, tw_id, tw_carrier, tw_group, "
                                    "tw_ad_hoc, tw_on_call) values (?, ?, '', '', true, false, ?)"),
                     {name, full, onCall});
    }
    void member(const QString& group, const QString& member)
    {
        db().execute(QStringLiteral("insert into tw_groups (tw_group, tw_recipient) values (?, ?)"), {group, member});
    }
    void oncall(const QString& group, const QString& member, int sd, QTime st, int ed, QTime et)
    {
        db().execute(QStringLiteral("insert into tw_oncalltable (tw_group, tw_recipient, tw_start_day, "
                                    "tw_start_time, tw_stop_day, tw_stop_time) values (?, ?, ?, ?, ?, ?)"),
                     {group, member, sd, st, ed, et});
    }
    QStringList column(const QString& sql, const platform::db::Params& params = {})
    {
        QStringList out;
        platform::db::Recordset rs = db().query(sql, params);
        for (rs.moveFirst(); !rs.eof(); rs.moveNext())
            out << rs.value(0).toString();
        return out;
    }

    // Shows a window and makes it the active one, as a user would find it.
    static void show_active(QWidget* w)
    {
        w->show();
        QApplication::setActiveWindow(w);
        ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    }
    // Runs `act` on the modal window of type W that the next step opens, once it is the active
    // modal window (the step may run waiting events before it opens the window). Gives up after a
    // few seconds and closes whatever modal window there is, so a test never hangs.
    template <class W> static void when_open(std::function<void(W*)> act, bool* seen = nullptr)
    {
        auto* poll = new QTimer;
        auto tries = std::make_shared<int>(0);
        poll->setInterval(5);
        QObject::connect(poll, &QTimer::timeout, [poll, tries, act, seen] {
            auto* w = qobject_cast<W*>(QApplication::activeModalWidget());
            if (!w && ++*tries < 600)
                return;
            poll->stop();
            poll->deleteLater();
            if (seen)
                *seen = w != nullptr;
            if (w) {
                // Focus moves only within the active window.
                QApplication::setActiveWindow(w);
                (void)QTest::qWaitForWindowActive(w);
                act(w);
            } else if (QWidget* other = QApplication::activeModalWidget())
                other->close();
        });
        poll->start();
    }
    static void screenshot(QWidget* w, const char* name)
    {
        w->grab().save(QStringLiteral(TW_BUILD_DIR "/%1.png").arg(QLatin1String(name)));
    }

    QTemporaryDir dir;
    std::unique_ptr<platform::reg::FileRegistry> registry;
    platform::ScriptedPrompter prompts;
};

}  // namespace groups_ui_test
