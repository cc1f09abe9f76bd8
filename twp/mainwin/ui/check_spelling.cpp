#include "twp/mainwin/ui/check_spelling.h"

#include "platform/seams/error_trap.h"
#include "platform/seams/prompt.h"
#include "platform/seams/wait.h"
#include "twp/core/settings_store.h"
#include "twp/mainwin/ui/frm_spell_check.h"
#include "twp/spell/spell_checker.h"

#include <memory>

namespace mainwin {

const QString kSpellNotEnabledText = QStringLiteral(
    "Spell checking is not enabled.  To use spell checking, you must have MS Word installed on this "
    "computer, and the spell checkig option must be enabled on the General Settings screen "
    "(Tools -> Settings -> General -> Enable Spell Check)");
const QString kSpellNotEnabledTitle = QStringLiteral("Spell Checking Not Enabled");
const QString kSpellNotAvailableText = QStringLiteral("Can't find MS Word spell checking files");
const QString kSpellNotAvailableTitle = QStringLiteral("Spell Check Not Available");
const QString kSpellCompleteText = QStringLiteral("The spelling check is complete.");
const QString kSpellCheckTitle = QStringLiteral("Spell Check");

namespace {

const QString kProcedure = QStringLiteral("Procedure: send_form check_spell");

}  // namespace

QString with_crlf_lines(const QString& text)
{
    QString out;
    out.reserve(text.size() + text.size() / 16);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (!is_line_break(c)) {
            out.append(c);
            continue;
        }
        if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n')
            ++i;
        out.append(QStringLiteral("\r\n"));
    }
    return out;
}

bool check_spelling(QWidget* owner, QString& text, bool fromMenu, const SpellCheckOptions& options)
{
    if (TWNet::get_setting_flag(QStringLiteral("display"), QStringLiteral("spell_check")) == 0) {
        if (fromMenu)
            tw::msgbox(kSpellNotEnabledText, tw::Buttons::Ok, kSpellNotEnabledTitle);
        return false;
    }
    tw::do_events();

    // A new checker for every check, so a dictionary installed meanwhile is found.
    const QString dictionary = options.dictionary.isEmpty() ? SpellChecker::defaultDictionary() : options.dictionary;
    auto checker = tw::trapped(kProcedure, [&] { return std::make_unique<SpellChecker>(dictionary); });
    if (!checker->available()) {
        tw::msgbox(kSpellNotAvailableText, tw::Buttons::Ok, kSpellNotAvailableTitle);
        return false;
    }
    tw::do_events();

    if (options.disableForm)
        options.disableForm();
    tw::do_events();

    SpellCheckRun run(*checker, text);
    bool completed = run.atEnd();
    if (!completed) {
        frmSpellCheck dialog(run, owner);
        if (options.showDialog)
            options.showDialog(dialog);
        else
            dialog.exec();
        completed = run.atEnd();
    }
    if (completed)
        tw::msgbox(kSpellCompleteText, tw::Buttons::Ok, kSpellCheckTitle, tw::Icon::Information);
    tw::do_events();

    text = with_crlf_lines(run.text());
    tw::do_events();

    if (options.enableForm)
        options.enableForm();
    return true;
}

}  // namespace mainwin
