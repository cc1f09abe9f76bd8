#pragma once
// Every window a user can open, for the tests that walk them all: the windows of the window table,
// once for each job and report kind they open for (which changes what they show), and the dialogs
// that windows open for themselves. Each is made when the walk comes to it.
#include "twp/core/compose_model.h"
#include "twp/core/twnet_state.h"
#include "twp/core/ui/window_factories.h"
#include "twp/mainwin/ui/program_windows.h"
#include "twp/core/window_table.h"
#include "twp/groups/ui/group_windows.h"
#include "twp/groups/ui/oncall_windows.h"
#include "twp/groups/ui/preset_windows.h"
#include "twp/mainwin/ui/frm_adhoc.h"
#include "twp/mainwin/ui/send_form.h"
#include "twp/settings/ui/frm_setting.h"
#include "twp/settings/ui/password_prompts.h"
#include "twp/views/ui/frm_monitor.h"

#include <QString>
#include <functional>
#include <map>
#include <vector>

namespace mainwin_test {

struct WindowToOpen {
    QString name;  // the window's name, with the number of its job when it has several
    std::function<QWidget*()> make;
};

// The group "ops" is the one the group dialogs open on.
inline std::vector<WindowToOpen> every_window(mainwin::send_form& main, core::ComposeModel& compose,
                                              platform::db::Database& db)
{
    using core::WindowId;
    using core::WindowParams;
    using Job = WindowParams::Job;
    std::multimap<WindowId, WindowParams> jobs;
    for (WindowId id : {WindowId::frmAddCarrier, WindowId::frmAddRecipient})
        jobs.insert({id, {.job = Job::Add}});
    for (WindowId id : {WindowId::list_carriers, WindowId::list_recipients, WindowId::list_groups})
        for (Job job : {Job::Edit, Job::Delete})
            jobs.insert({id, {.job = job}});
    jobs.insert({WindowId::list_groups, {.job = Job::Members}});
    for (int type : {1, 2, 3, 11, 12, 13, 21, 22, 23})
        jobs.insert({WindowId::frmReports, {.report_type = type}});
    for (int type : {31, 32, 33})
        jobs.insert({WindowId::frmRecipientList, {.report_type = type}});
    jobs.insert({WindowId::preset_form, {.preset_index = 1}});
    jobs.insert({WindowId::frmInfo, {.info_name = "jdoe"}});
    jobs.insert({WindowId::frmInfo, {.info_filter = true}});

    std::vector<WindowToOpen> out;
    for (const core::WindowInfo& info : core::window_infos()) {
        const core::WindowFactory* make = mainwin::program_windows().find(info.id);
        std::vector<WindowParams> params;
        for (auto [it, end] = jobs.equal_range(info.id); it != end; ++it)
            params.push_back(it->second);
        if (params.empty())
            params.push_back({});
        for (size_t i = 0; i < params.size(); ++i) {
            const QString name = QString(info.name) + (params.size() > 1 ? QString("_%1").arg(i) : QString());
            const WindowParams p = params[i];
            out.push_back({name, [make, p, &main, &compose]() -> QWidget* {
                               return make ? (*make)(core::WindowContext{p, &main, &compose}) : nullptr;
                           }});
        }
    }

    out.push_back({"frmAdhoc", [&main] { return new mainwin::frmAdhoc(&main); }});
    out.push_back({"frmAppPassword",
                   [] { return new settings::frmAppPassword("A password is required for the setup screens"); }});
    out.push_back({"frmDBPassword", [] { return new settings::frmDBPassword; }});
    out.push_back({"frmMonitor", [&main] { return new views::frmMonitor(&main); }});
    out.push_back({"frmSetting", [&main] { return new settings::frmSetting(&main); }});
    out.push_back({"group_maint", [&db, &main] { return new groups::group_maint(db, "ops", &main); }});
    out.push_back({"frmOnCallSched", [&db, &main] { return new groups::frmOnCallSched(db, "ops", &main); }});
    out.push_back({"frmAddOncall", [&db, &main] { return new groups::frmAddOncall(db, "ops", nullptr, &main); }});
    out.push_back(
        {"frmEditMorePresets", [&main] { return new groups::frmEditMorePresets(core::global_db(), 1, &main); }});
    return out;
}

}  // namespace mainwin_test
