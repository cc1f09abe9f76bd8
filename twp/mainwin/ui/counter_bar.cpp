/*
 * Shows five labels in a row and keeps the counts as numbers next to the label texts. Setting a
 * count updates number, label and the first panel's accessible name in that order; announcing
 * stores the message, rebuilds that name and hands it to the screen reader. Callers number panels
 * from 1, while the arrays start at 0.
 */
#include "twp/mainwin/ui/counter_bar.h"

#include "twp/core/ui/tell_reader.h"
#include "twp/mainwin/counters.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>

namespace mainwin {

CounterBar::CounterBar(QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("sbrCounters"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    const std::array<QString, 5> texts{QString(), QStringLiteral("Sched:"), QStringLiteral("Pend:"),
                                       QStringLiteral("Sent:"), QStringLiteral("Bad:")};
    for (size_t i = 0; i < m_panels.size(); ++i) {
        auto* p = new QLabel(texts[i], this);
        p->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        p->setContentsMargins(4, 0, 4, 0);
        p->setObjectName(QStringLiteral("panel%1").arg(i + 1));
        // A QLabel has no click signal, so the bar watches the events of its panels itself.
        p->installEventFilter(this);
        row->addWidget(p, i == 0 ? 1 : 3);
        m_panels[i] = p;
    }
}

// at() checks the range: panel 0 wraps to a huge index and throws, as panel 6 does.
QString CounterBar::panelText(int panel) const { return m_panels.at(size_t(panel - 1))->text(); }

void CounterBar::setCount(int panel, long count)
{
    m_counts.at(size_t(panel - 1)) = count;
    m_panels.at(size_t(panel - 1))->setText(counter_text(panel, count));
    // Must follow setText, because the name is put together from the label texts.
    name_status();
}

void CounterBar::announce(const QString& what)
{
    m_told = what;
    name_status();
    QLabel* status = m_panels[0];
    core::tell_reader_in(window(), status, status->accessibleName());
}

void CounterBar::name_status()
{
    // Until something has been announced, counts alone give the panel no name.
    if (m_told.isEmpty())
        return;
    QStringList parts;
    for (int p = 2; p <= int(m_panels.size()); ++p)
        parts << panelText(p);
    // The status panel keeps what was told last as its name, with the counts as the bar shows them
    // now, for a reader that walks the bar; the telling itself is heard where the user is.
    const QString name = m_told + u' ' + parts.join(QStringLiteral(", "));
    if (m_panels[0]->accessibleName() != name)
        m_panels[0]->setAccessibleName(name);
}

bool CounterBar::eventFilter(QObject* obj, QEvent* e)
{
    if (e->type() == QEvent::MouseButtonRelease) {
        for (size_t i = 0; i < m_panels.size(); ++i)
            if (obj == m_panels[i]) {
                // The type test above makes the cast valid. Returning true ends the event here, so
                // the label does not handle the release as well.
                emit panelClicked(int(i) + 1, static_cast<QMouseEvent*>(e)->button() == Qt::RightButton);
                return true;
            }
    }
    return QFrame::eventFilter(obj, e);
}

}  // namespace mainwin
