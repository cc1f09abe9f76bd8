/*
 * Carries one spell check from the setting to the corrected text. The setting and the dictionary
 * are tested before the owner is disabled, so a check that cannot run returns with the text and
 * the owner as they were. After that a run works through the text, the dialog puts the open words
 * to the user, and the run's text is written back through the caller's reference. The dialog and
 * the run share one state: what the dialog's buttons do to the run is what is read here
 * afterwards.
 */
#include "twp/mainwin/ui/check_spelling.h"

#include "platform/seams/error_trap.h"
#include "platform/seams/prompt.h"
#include "platform/seams/wait.h"
#include "twp/core/settings_store.h"
#include "twp/mainwin/ui/frm_spell_check.h"
#include "twp/spell/spell_checker.h"

#include <QDir>
#include <QFileInfo>
#include <memory>

namespace mainwin {

const QString kSpellNotEnabledText = QStringLiteral(
    "Spell checking is not enabled.  To use spell checking, the Hunspell dictionary en_US must be "
    "installed on this computer (on Debian the package hunspell-en-us), and the spell checkig option must "
    "be enabled on the General Settings screen (Tools -> Settings -> General -> Enable Spell Check)");
const QString kSpellNotEnabledTitle = QStringLiteral("Spell Checking Not Enabled");
const QString kSpellNotAvailableTitle = QStringLiteral("Spell Check Not Available");
const QString kSpellCompleteText = QStringLiteral("The spelling check is complete.");
const QString kSpellCheckTitle = QStringLiteral("Spell Check");

namespace {

const QString kProcedure = QStringLiteral("Procedure: send_form check_spell");

}  // namespace

QString spell_not_available_text(const QString& dictionary)
{
    const QFileInfo where(dictionary);
    // The two-argument arg() fills both markers in one pass, so a percent sign in the path is not
    // taken for a marker.
    QString text = QStringLiteral("Can't find the Hunspell dictionary %1 (%2.aff and %2.dic).")
                       .arg(where.fileName(), QDir::toNativeSeparators(dictionary));
    // The package of the dictionary the program uses when none is set; others vary in name.
    if (where.fileName() == QLatin1String("en_US"))
        text += QStringLiteral(" On Debian it is in the package hunspell-en-us.");
    return text;
}

QString with_crlf_lines(const QString& text)
{
    QString out;
    // The extra sixteenth is only a guess at the growth: 1600 characters get room for 100 breaks
    // that grow by one. More breaks just make the string reallocate.
    out.reserve(text.size() + text.size() / 16);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (!spell::is_line_break(c)) {
            out.append(c);
            continue;
        }
        // CR LF counts as one break, so the LF is skipped: "a\r\nb" keeps two lines instead of
        // gaining an empty one. The bounds test covers a CR that ends the text.
        if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n')
            ++i;
        out.append(QStringLiteral("\r\n"));
    }
    return out;
}

SpellCheckEnd check_spelling(QWidget* owner, QString& text, bool fromMenu, const SpellCheckOptions& options)
{
    if (core::get_setting_flag(QStringLiteral("display"), QStringLiteral("spell_check")) == 0) {
        if (fromMenu)
            platform::msgbox(kSpellNotEnabledText, platform::Buttons::Ok, kSpellNotEnabledTitle);
        return {};
    }
    platform::do_events();

    // A new checker for every check, so a dictionary installed meanwhile is found.
    const QString dictionary = options.dictionary.isEmpty() ? spell::SpellChecker::defaultDictionary()
                                                            : options.dictionary;
    auto checker = platform::trapped(kProcedure, [&] { return std::make_unique<spell::SpellChecker>(dictionary); });
    if (!checker->available()) {
        platform::msgbox(spell_not_available_text(dictionary), platform::Buttons::Ok, kSpellNotAvailableTitle);
        return {};
    }
    platform::do_events();

    if (options.disableForm)
        options.disableForm();
    platform::do_events();

    spell::SpellCheckRun run(*checker, text);
    // A run with nothing to ask is at its end at once; the dialog is then skipped and only the
    // completion box appears.
    bool completed = run.atEnd();
    if (!completed) {
        frmSpellCheck dialog(run, owner);
        if (options.showDialog)
            options.showDialog(dialog);
        else
            dialog.exec();
        // The run is asked again, not the dialog's result, so a dialog shown through showDialog is
        // judged the same way as one run by exec().
        completed = run.atEnd();
    }
    if (completed)
        platform::msgbox(kSpellCompleteText, platform::Buttons::Ok, kSpellCheckTitle, platform::Icon::Information);
    platform::do_events();

    // This happens after a cancel too, so corrections made up to then are kept. The line breaks
    // are rewritten even when no word was changed.
    text = with_crlf_lines(run.text());
    platform::do_events();

    // The owner comes back only after the last box is answered and the text is final.
    if (options.enableForm)
        options.enableForm();
    return {true, completed};
}

}  // namespace mainwin
