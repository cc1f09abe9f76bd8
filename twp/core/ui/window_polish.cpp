#include "twp/core/ui/window_polish.h"

#include "twp/core/ui/list_box_accessible.h"
#include "twp/core/ui/reader_focus.h"
#include "twp/core/ui/window_keys.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBoxLayout>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFontMetrics>
#include <QFormLayout>
#include <QGridLayout>
#include <QIcon>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QProgressBar>
#include <QProgressDialog>
#include <QSet>
#include <QToolButton>

namespace core {

namespace {

// Room for a window manager's icon, buttons and padding on both sides of a centred caption.
constexpr int kTitleBarAllowance = 150;

// The window's own widgets, not those of a window inside it.
template <class W> QList<W*> own_children(QWidget* window)
{
    QList<W*> out;
    for (W* w : window->findChildren<W*>())
        if (w->window() == window)
            out << w;
    return out;
}

// The key a caption's access key takes, lower case; a null character when it has none.
QChar key_of(const QString& text)
{
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != QLatin1Char('&'))
            continue;
        if (text[i + 1] == QLatin1Char('&')) {
            ++i;
            continue;
        }
        return text[i + 1].toLower();
    }
    return {};
}

// The caption with an access key on the first free letter or digit that starts a word, else on
// any free one; the caption as it was when every one is taken.
QString with_key(const QString& text, QSet<QChar>& taken)
{
    for (const bool word_starts_only : {true, false}) {
        bool word_start = true;
        for (qsizetype i = 0; i < text.size(); ++i) {
            const QChar c = text[i];
            if (c == QLatin1Char('&')) {  // a literal "&&"
                ++i;
                word_start = true;
                continue;
            }
            const bool usable = c.isLetterOrNumber() && (word_start || !word_starts_only);
            word_start = !c.isLetterOrNumber();
            if (!usable || taken.contains(c.toLower()))
                continue;
            taken.insert(c.toLower());
            return text.left(i) + QLatin1Char('&') + text.mid(i);
        }
    }
    return text;
}

// A control whose caption can carry an access key.
struct Captioned {
    QWidget* widget;
    QString text() const
    {
        if (auto* b = qobject_cast<QAbstractButton*>(widget))
            return b->text();
        return static_cast<QLabel*>(widget)->text();
    }
    void setText(const QString& t) const
    {
        if (auto* b = qobject_cast<QAbstractButton*>(widget))
            b->setText(t);
        else
            static_cast<QLabel*>(widget)->setText(t);
    }
};

bool takes_key(QAbstractButton* b)
{
    if (b->text().isEmpty())
        return false;
    // Icon-only tool buttons, and the parts of composite controls (calendars, tab bars) that
    // keep their own keys.
    if (auto* t = qobject_cast<QToolButton*>(b); t && t->toolButtonStyle() == Qt::ToolButtonIconOnly)
        return false;
    for (QWidget* p = b->parentWidget(); p && !p->isWindow(); p = p->parentWidget())
        if (p->inherits("QCalendarWidget") || p->inherits("QTabBar"))
            return false;
    return true;
}

bool labels_a_control(QLabel* l)
{
    return l->buddy() && !l->text().isEmpty() && l->textFormat() != Qt::RichText
        && !(l->textFormat() == Qt::AutoText && Qt::mightBeRichText(l->text()));
}

QString label_name(const QString& text)
{
    QString name;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('&') && i + 1 < text.size())
            ++i;
        name += text[i];
    }
    name = name.trimmed();
    while (name.endsWith(QLatin1Char(':')))
        name.chop(1);
    return name.trimmed();
}

bool polished_kind(const QWidget* w)
{
    const Qt::WindowType t = w->windowType();
    return t == Qt::Window || t == Qt::Dialog || t == Qt::Tool;
}

// A window is polished as it is shown or activated; a part of it shown later (a page of a stack,
// an advanced part) gets its keys and names in one pass after the event that showed it.
class PolishOnShow : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if ((e->type() != QEvent::Show && e->type() != QEvent::WindowActivate) || !o->isWidgetType())
            return false;
        auto* w = static_cast<QWidget*>(o);
        if (w->isWindow()) {
            if (polished_kind(w)) {
                polish_window(w);
                w->setProperty(kPolished, true);
            }
            return false;
        }
        QWidget* window = w->window();
        if (!polished_kind(window) || !window->property(kPolished).toBool() || window->property(kDue).toBool())
            return false;
        window->setProperty(kDue, true);
        QMetaObject::invokeMethod(
            window,
            [window] {
                window->setProperty(kDue, false);
                assign_access_keys(window);
                name_labelled_controls(window);
            },
            Qt::QueuedConnection);
        return false;
    }

private:
    static constexpr const char* kPolished = "tw_polished";
    static constexpr const char* kDue = "tw_polish_due";
};

}  // namespace

int caption_width(const QString& caption)
{
    QFont font = QApplication::font("QMdiSubWindowTitleBar");
    font.setBold(true);
    return QFontMetrics(font).horizontalAdvance(caption) + kTitleBarAllowance;
}

void fit_caption(QWidget* window)
{
    const int need = caption_width(window->windowTitle());
    if (window->windowTitle().isEmpty() || window->property("tw_caption_width").toInt() >= need)
        return;
    window->setProperty("tw_caption_width", need);
    QLayout* layout = window->layout();
    const QMargins m = layout ? layout->contentsMargins() : QMargins();
    const int inner = need - m.left() - m.right();
    auto* box = qobject_cast<QBoxLayout*>(layout);
    if (box && (box->direction() == QBoxLayout::TopToBottom || box->direction() == QBoxLayout::BottomToTop)) {
        box->addStrut(inner);  // a strut takes no spacing
    } else if (auto* grid = qobject_cast<QGridLayout*>(layout)) {
        grid->addItem(new QSpacerItem(inner, 0, QSizePolicy::Fixed, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                      qMax(1, grid->columnCount()));
    } else if (auto* form = qobject_cast<QFormLayout*>(layout)) {
        form->addItem(new QSpacerItem(inner, 0, QSizePolicy::Fixed, QSizePolicy::Fixed));
    } else if (layout && layout->sizeConstraint() == QLayout::SetFixedSize) {
        const int short_by = need - layout->totalSizeHint().width();
        if (short_by > 0)
            layout->setContentsMargins(m.left() + short_by / 2, m.top(), m.right() + short_by - short_by / 2,
                                       m.bottom());
    }
    if (layout) {
        layout->invalidate();
        layout->activate();
    }
    if (window->minimumWidth() < need && window->maximumWidth() >= need)
        window->setMinimumWidth(need);
    if (window->width() < need)
        window->resize(need, window->height());
}

void assign_access_keys(QWidget* window)
{
    if (qobject_cast<QMainWindow*>(window) || qobject_cast<QMessageBox*>(window))
        return;
    // Only the controls shown together need keys apart (a hidden page's keys do not answer): the
    // button row first, then the other buttons, then the labels, each in the order made.
    QList<Captioned> first, then;
    for (QAbstractButton* b : own_children<QAbstractButton>(window)) {
        if (!takes_key(b) || !b->isVisibleTo(window))
            continue;
        (qobject_cast<QDialogButtonBox*>(b->parentWidget()) ? first : then) << Captioned{b};
    }
    // A label's key moves the focus to its control: a control that takes no focus gets none.
    for (QLabel* l : own_children<QLabel>(window)) {
        if (!labels_a_control(l) || l->buddy()->window() != window || !l->isVisibleTo(window))
            continue;
        QWidget* control = l->buddy();
        while (control->focusProxy())
            control = control->focusProxy();
        if (control->focusPolicy() != Qt::NoFocus)
            then << Captioned{l};
    }
    const QList<Captioned> all = first + then;

    QSet<QChar> taken;
    for (const Captioned& c : all)
        if (const QChar k = key_of(c.text()); !k.isNull())
            taken.insert(k);
    for (const Captioned& c : all) {
        const QString text = c.text();
        if (key_of(text).isNull())
            c.setText(with_key(text, taken));
    }
}

void name_labelled_controls(QWidget* window)
{
    for (QLabel* l : own_children<QLabel>(window)) {
        QWidget* control = l->buddy();
        if (!control || !labels_a_control(l))
            continue;
        // A name of the control's own stays; one taken from a label follows the label's text.
        const QString given = control->property("tw_label_name").toString();
        if (control->accessibleName() != given)
            continue;
        const QString name = label_name(l->text());
        control->setAccessibleName(name);
        control->setProperty("tw_label_name", name);
    }
    // An editable list holds the focus in its text box, which is read out on its own: the box
    // takes the list's name, however the list came by it.
    for (QComboBox* combo : own_children<QComboBox>(window)) {
        QLineEdit* edit = combo->lineEdit();
        if (!edit || edit->accessibleName() != edit->property("tw_list_name").toString())
            continue;
        edit->setAccessibleName(combo->accessibleName());
        edit->setProperty("tw_list_name", combo->accessibleName());
    }
}

namespace {

// A name given here stays only while nobody gave the part another.
void name_part(QWidget* part, const QString& name)
{
    if (!part || part->accessibleName() != part->property("tw_part_name").toString())
        return;
    part->setAccessibleName(name);
    part->setProperty("tw_part_name", name);
}

QString icon_name(QMessageBox::Icon icon)
{
    switch (icon) {
    case QMessageBox::Information: return QStringLiteral("Information");
    case QMessageBox::Warning: return QStringLiteral("Warning");
    case QMessageBox::Critical: return QStringLiteral("Error");
    case QMessageBox::Question: return QStringLiteral("Question");
    case QMessageBox::NoIcon: break;
    }
    return {};
}

}  // namespace

void name_window_parts(QWidget* window)
{
    if (auto* progress = qobject_cast<QProgressDialog*>(window)) {
        // The bar reads out its value; what it measures is the window's text.
        for (QProgressBar* bar : own_children<QProgressBar>(window))
            name_part(bar, progress->labelText());
    }
    if (auto* box = qobject_cast<QMessageBox*>(window)) {
        // The icon says what kind of message it is; the buttons stand in a row of their own.
        if (const QString kind = icon_name(box->icon()); !kind.isEmpty())
            name_part(box->findChild<QLabel*>(QStringLiteral("qt_msgboxex_icon_label")), kind);
        for (QDialogButtonBox* row : own_children<QDialogButtonBox>(window))
            name_part(row, QStringLiteral("Buttons"));
    }
}

void polish_window(QWidget* window)
{
    assign_access_keys(window);
    name_labelled_controls(window);
    name_window_parts(window);
    fit_caption(window);
}

void install_window_polish(const QIcon& program_icon)
{
    QApplication::setWindowIcon(program_icon);
    install_list_box_accessible();
    install_window_keys();
    install_reader_focus();
    static PolishOnShow* filter = nullptr;
    if (filter || !qApp)
        return;
    filter = new PolishOnShow(qApp);
    qApp->installEventFilter(filter);
}

}  // namespace core
