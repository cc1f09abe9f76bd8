#pragma once
// The settings windows' tests: a new global and user database with their settings loaded (the main
// window tests' fixture), hashes made cheaply, and helpers to show a window, type into it and
// keep a picture of it (with TW_SCREENSHOT_DIR set).
#include "tests/mainwin/mainwin_fixture.h"
#include "twp/core/access_passwords.h"
#include "twp/core/password_hash.h"

#include <QCheckBox>
#include <QDir>
#include <QTest>
#include <QWidget>

namespace settings_ui_test {

class SettingsDb : public mainwin_test::MainwinDb {
protected:
    void SetUp() override
    {
        core::set_password_hash_iterations(1000);
        MainwinDb::SetUp();
        core::password_state() = {};
    }
    void TearDown() override
    {
        core::password_state() = {};
        MainwinDb::TearDown();
        core::set_password_hash_iterations(0);
    }

    // The value saved in a database's tw_settings; nullopt when it has no such row.
    std::optional<QString> saved(platform::db::Database& d, const QString& category, const QString& name)
    {
        platform::db::Recordset r = d.query("SELECT tw_value FROM tw_settings WHERE tw_category = ? AND tw_name = ?",
                                            {category, name});
        if (r.eof())
            return std::nullopt;
        return r.text("tw_value");
    }
    std::optional<QString> saved(const QString& category, const QString& name) { return saved(db(), category, name); }
};

inline void show_active(QWidget& w)
{
    w.show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
}

inline void tick(QCheckBox* box) { QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2)); }

inline void save_picture(QWidget& w, const QString& name)
{
    const QImage picture = w.grab().toImage();
    EXPECT_FALSE(picture.isNull()) << name.toStdString();
    const QString dir = qEnvironmentVariable("TW_SCREENSHOT_DIR");
    if (!dir.isEmpty()) {
        QDir().mkpath(dir);
        picture.save(dir + "/" + name + ".png");
    }
}

}  // namespace settings_ui_test
