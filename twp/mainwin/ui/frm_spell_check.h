#pragma once
// The spelling dialog: shows each word the dictionary does not know in its line, offers the
// dictionary's suggestions, and applies the user's answer to the run of the check. It accepts when
// the last misspelling has been answered and rejects on Cancel (Close once something has been
// changed: the changes made so far stay, as in a word processor).
#include "twp/spell/spell_checker.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTextEdit;

namespace mainwin {

class frmSpellCheck : public QDialog {
    Q_OBJECT
public:
    // The run must outlive the dialog. A run already at its end accepts on the first exec().
    explicit frmSpellCheck(spell::SpellCheckRun& run, QWidget* parent = nullptr);

    spell::SpellCheckRun& run() { return m_run; }

    QLabel* lblNotInDictionary = nullptr;
    QTextEdit* txtNotInDictionary = nullptr;  // the line holding the word, the word marked
    QLabel* lblChangeTo = nullptr;
    QLineEdit* txtChangeTo = nullptr;
    QLabel* lblSuggestions = nullptr;
    QListWidget* lstSuggestions = nullptr;
    QPushButton* btnIgnore = nullptr;
    QPushButton* btnIgnoreAll = nullptr;
    QPushButton* btnAdd = nullptr;
    QPushButton* btnChange = nullptr;
    QPushButton* btnChangeAll = nullptr;
    QPushButton* btnCancel = nullptr;

    static const QString kNoSuggestions;  // the list's only line when there is nothing to offer

protected:
    void showEvent(QShowEvent* e) override;

private:
    void showCurrent();
    void changeToEdited(const QString& text);
    void answered();

    spell::SpellCheckRun& m_run;
};

}  // namespace mainwin
