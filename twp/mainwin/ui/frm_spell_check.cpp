/*
 * Puts the current word of a spelling run before the user and turns each button into one call on
 * that run. After an answer answered() looks at the run again: at its end the dialog accepts,
 * otherwise showCurrent() fills the controls for the next word. The dialog keeps no text or
 * position of its own, so the caller reads the outcome from the run, which it owns.
 */
#include "twp/mainwin/ui/frm_spell_check.h"

#include "twp/core/ui/tell_reader.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

namespace mainwin {

const QString frmSpellCheck::kNoSuggestions = QStringLiteral("(no spelling suggestions)");

frmSpellCheck::frmSpellCheck(spell::SpellCheckRun& run, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_run(run)
{
    setObjectName(QStringLiteral("frmSpellCheck"));
    setWindowTitle(QStringLiteral("Spell Check"));
    setModal(true);

    lblNotInDictionary = new QLabel(QStringLiteral("Not in Dictionary:"), this);
    txtNotInDictionary = new QTextEdit(this);
    txtNotInDictionary->setObjectName(QStringLiteral("txtNotInDictionary"));
    txtNotInDictionary->setReadOnly(true);
    txtNotInDictionary->setTabChangesFocus(true);
    // Keeps the read-only line out of the tab order and away from clicks, so the focus stays on
    // controls that can answer.
    txtNotInDictionary->setFocusPolicy(Qt::NoFocus);
    txtNotInDictionary->setFixedHeight(txtNotInDictionary->fontMetrics().lineSpacing() * 4 + 12);
    // Never focused, the box is reached by a screen reader's review: by the name of its label.
    txtNotInDictionary->setAccessibleName(QStringLiteral("Not in Dictionary"));

    lblChangeTo = new QLabel(QStringLiteral("Change &To:"), this);
    txtChangeTo = new QLineEdit(this);
    txtChangeTo->setObjectName(QStringLiteral("txtChangeTo"));
    lblChangeTo->setBuddy(txtChangeTo);

    lblSuggestions = new QLabel(QStringLiteral("Suggestio&ns:"), this);
    lstSuggestions = new QListWidget(this);
    lstSuggestions->setObjectName(QStringLiteral("lstSuggestions"));
    lstSuggestions->setFixedHeight(lstSuggestions->fontMetrics().lineSpacing() * 6 + 8);
    lblSuggestions->setBuddy(lstSuggestions);

    auto button = [this](const QString& caption, const char* name) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(QString::fromLatin1(name));
        // In a dialog, an auto-default button becomes the default when it gets the focus.
        // Switching that off leaves the choice to showCurrent().
        b->setAutoDefault(false);
        return b;
    };
    btnIgnore = button(QStringLiteral("&Ignore"), "btnIgnore");
    btnIgnoreAll = button(QStringLiteral("I&gnore All"), "btnIgnoreAll");
    btnAdd = button(QStringLiteral("&Add"), "btnAdd");
    btnChange = button(QStringLiteral("&Change"), "btnChange");
    btnChangeAll = button(QStringLiteral("Change A&ll"), "btnChangeAll");
    btnCancel = button(QStringLiteral("Cancel"), "btnCancel");

    auto* upper = new QVBoxLayout;
    upper->addWidget(btnIgnore);
    upper->addWidget(btnIgnoreAll);
    upper->addWidget(btnAdd);
    upper->addStretch(1);
    auto* lower = new QVBoxLayout;
    lower->addWidget(btnChange);
    lower->addWidget(btnChangeAll);
    lower->addStretch(1);
    lower->addWidget(btnCancel);

    auto* changeTo = new QHBoxLayout;
    changeTo->setSpacing(8);
    changeTo->addWidget(lblChangeTo);
    changeTo->addWidget(txtChangeTo, 1);

    auto* grid = new QGridLayout(this);
    grid->setHorizontalSpacing(12);
    grid->addWidget(lblNotInDictionary, 0, 0);
    grid->addWidget(txtNotInDictionary, 1, 0);
    grid->addLayout(upper, 1, 1);
    grid->addItem(new QSpacerItem(0, 8), 2, 0);
    grid->addLayout(changeTo, 3, 0);
    grid->addWidget(lblSuggestions, 4, 0);
    grid->addWidget(lstSuggestions, 5, 0);
    // Spans rows 3 to 5, so these buttons stand beside the Change To field, the suggestions
    // caption and the list.
    grid->addLayout(lower, 3, 1, 3, 1);
    grid->setColumnMinimumWidth(0, 340);
    grid->setColumnStretch(0, 1);
    // Ties the window to its layout's size hint, so the user cannot resize it.
    grid->setSizeConstraint(QLayout::SetFixedSize);

    connect(lstSuggestions, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* item) {
        // The item is null when the list has no current line, and the line for no suggestions is
        // disabled. Neither may replace the text in the field.
        if (item && (item->flags() & Qt::ItemIsEnabled))
            txtChangeTo->setText(item->text());
    });
    connect(lstSuggestions, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        // The disabled line must not count as an answer. For a real suggestion the field already
        // holds its text, since the first click made it the current item.
        if (item->flags() & Qt::ItemIsEnabled)
            btnChange->click();
    });
    // Connected before the first showCurrent(), so the button captions follow the field from the
    // first word on.
    connect(txtChangeTo, &QLineEdit::textChanged, this, &frmSpellCheck::changeToEdited);
    connect(txtChangeTo, &QLineEdit::returnPressed, btnChange, &QPushButton::click);

    connect(btnIgnore, &QPushButton::clicked, this, [this] {
        m_run.ignoreOnce();
        // As in the other handlers, this must come after the call on the run, because it shows
        // whatever the run stands at by then.
        answered();
    });
    connect(btnIgnoreAll, &QPushButton::clicked, this, [this] {
        m_run.ignoreAll();
        answered();
    });
    connect(btnAdd, &QPushButton::clicked, this, [this] {
        m_run.addToDictionary();
        answered();
    });
    connect(btnChange, &QPushButton::clicked, this, [this] {
        // Takes the field as it is now, so a suggestion and a typed word go the same way.
        m_run.change(txtChangeTo->text());
        answered();
    });
    connect(btnChangeAll, &QPushButton::clicked, this, [this] {
        m_run.changeAll(txtChangeTo->text());
        answered();
    });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    showCurrent();
}

void frmSpellCheck::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // A run with nothing (left) to ask about ends the dialog as soon as it is up.
    if (m_run.atEnd())
        QTimer::singleShot(0, this, &QDialog::accept);
}

void frmSpellCheck::answered()
{
    btnCancel->setText(m_run.changed() ? QStringLiteral("Close") : QStringLiteral("Cancel"));
    if (m_run.atEnd()) {
        accept();
        return;
    }
    showCurrent();
}

void frmSpellCheck::showCurrent()
{
    // Both are emptied before the test for the end, so a finished run leaves no old word on
    // display.
    lstSuggestions->clear();
    txtNotInDictionary->clear();
    if (m_run.atEnd())
        return;

    // The line as plain text, the word in red, so nothing in the message is read as markup.
    const QString line = m_run.line();
    const qsizetype at = m_run.wordStartInLine();
    const qsizetype len = m_run.wordSpan().length;
    QTextCursor c(txtNotInDictionary->document());
    c.insertText(line.left(at));
    QTextCharFormat marked;
    marked.setForeground(Qt::red);
    marked.setFontWeight(QFont::Bold);
    c.insertText(line.mid(at, len), marked);
    // The empty format is passed on purpose: without it the cursor would go on in red and bold.
    c.insertText(line.mid(at + len), QTextCharFormat());
    // The word selected as well as marked: a screen reader reads the selection, not the colour.
    c.setPosition(int(at));
    // Moving with the anchor kept selects from at to at + len, which is 7 to 10 in the example
    // above.
    c.setPosition(int(at + len), QTextCursor::KeepAnchor);
    // The cursor is a separate object, so its selection shows only once it is given to the box.
    txtNotInDictionary->setTextCursor(c);
    txtNotInDictionary->ensureCursorVisible();

    const QStringList suggestions = m_run.suggestions();
    if (suggestions.isEmpty()) {
        auto* none = new QListWidgetItem(kNoSuggestions, lstSuggestions);
        // Without flags the line can be neither selected nor used, and the list handlers recognise
        // it by the missing enabled flag.
        none->setFlags(Qt::NoItemFlags);
        txtChangeTo->setText(m_run.word());
        // The unknown word is offered for editing, and being selected it is replaced by the first
        // key typed.
        txtChangeTo->selectAll();
        txtChangeTo->setFocus();
        btnIgnore->setDefault(true);
    } else {
        lstSuggestions->addItems(suggestions);
        // Making the row current also fills the Change To field, through the handler of
        // currentItemChanged.
        lstSuggestions->setCurrentRow(0);
        txtChangeTo->setText(suggestions.first());
        lstSuggestions->setFocus();
        btnChange->setDefault(true);
    }
    // The focus stays in the dialog from word to word: the word asked about is told where it is.
    core::tell_reader_on_focus(this, QStringLiteral("Not in Dictionary: ") + m_run.word());
}

// Changes only the captions. The buttons still hand the field's text to the run, so Delete is a
// change to an empty string.
void frmSpellCheck::changeToEdited(const QString& text)
{
    // An empty replacement removes the word.
    const bool remove = text.isEmpty();
    btnChange->setText(remove ? QStringLiteral("&Delete") : QStringLiteral("&Change"));
    btnChangeAll->setText(remove ? QStringLiteral("Delete A&ll") : QStringLiteral("Change A&ll"));
}

}  // namespace mainwin
