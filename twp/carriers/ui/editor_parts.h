#pragma once
// Pieces the two directory editors build their pages from: form rows whose label is the field's
// buddy (so the field carries its caption for screen readers), named boxes, lists and buttons, and
// the rules that run when the focus leaves a box.
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QObject>
#include <QPushButton>
#include <functional>
#include <map>

namespace carriers {

inline QLineEdit* lineBox(const QString& name, QWidget* parent, bool password = false)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    if (password)
        e->setEchoMode(QLineEdit::Password);
    return e;
}

inline QComboBox* listBox(const QString& name, const QStringList& entries, bool editable, QWidget* parent)
{
    auto* c = new QComboBox(parent);
    c->setObjectName(name);
    c->setEditable(editable);
    c->addItems(entries);
    if (editable)
        c->setInsertPolicy(QComboBox::NoInsert);
    return c;
}

inline QPushButton* pageButton(const QString& name, const QString& caption, QWidget* parent)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    b->setAutoDefault(false);  // only the page's own default answers Enter
    return b;
}

// A row of a page: "lbl" + the field's name after its kind prefix, the label the field's buddy.
inline void formRow(QFormLayout* form, const QString& caption, QWidget* field)
{
    auto* label = new QLabel(caption, form->parentWidget());
    label->setObjectName(QStringLiteral("lbl") + field->objectName().mid(3));
    label->setBuddy(field);
    field->setAccessibleName(caption);
    form->addRow(label, field);
}

// Rules that run when a box loses the focus. editingFinished misses a box left unchanged, and
// lists have no such signal, so the rules hang on the loss of the focus itself, whatever takes it
// within the window (not a popup or another window).
class FocusRules : public QObject {
public:
    explicit FocusRules(QObject* parent) : QObject(parent) {}

    void add(QWidget* box, std::function<void()> rule);
    // Runs the rule of the box holding the focus (or of the list whose text box holds it): Enter
    // may press a button while a box is still being typed in.
    void runFor(QWidget* focus, QWidget* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::map<QObject*, std::function<void()>> m_rules;
};

}  // namespace carriers
