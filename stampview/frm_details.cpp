/*
 * Builds a window of captions and value boxes from the field table and afterwards changes only the
 * texts. Each label is stored under its field's index, which the value array uses too, so filling
 * is a straight copy whatever the order on screen. The window owns the labels; the arrays only
 * point to them.
 */
#include "stampview/frm_details.h"

#include "stampview/twips.h"

#include <QGridLayout>
#include <QLabel>

namespace stampview {

frmDetails::frmDetails(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setWindowTitle(QStringLiteral("File Details"));
    // Closing the list ends the program; this window alone never keeps it running.
    setAttribute(Qt::WA_QuitOnClose, false);

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(twips(120), twips(120), twips(120), twips(120));
    grid->setHorizontalSpacing(twips(135));
    grid->setVerticalSpacing(twips(60));
    for (const stampview::DetailField& f : stampview::detail_fields()) {
        auto* caption = new QLabel(QString::fromLatin1(f.caption), this);
        caption->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        caption->setMinimumWidth(twips(1440));

        auto* value = new QLabel(this);
        value->setFrameStyle(QFrame::Box | QFrame::Plain);
        // Needed for the label to paint the white background set in the palette below.
        value->setAutoFillBackground(true);
        QPalette pal = value->palette();
        pal.setColor(QPalette::Window, Qt::white);
        pal.setColor(QPalette::WindowText, Qt::black);
        value->setPalette(pal);
        value->setMinimumSize(twips(f.wide ? 4590 : 1440), twips(315));
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);

        // Each field column takes two grid columns, caption then box: column 0 uses 0 and 1,
        // column 1 uses 2 and 3. A wide box spans 1 to 3.
        const int col = f.column * 2;
        grid->addWidget(caption, f.row, col);
        grid->addWidget(value, f.row, col + 1, 1, f.wide ? 3 : 1);
        Label1[f.index] = caption;
        lblInfo[f.index] = value;
    }
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    // The fields fill rows 0 to 13, so this empty row takes the spare height and keeps them packed
    // at the top.
    grid->setRowStretch(14, 1);
    resize(QSize(twips(6315), twips(5460)).expandedTo(sizeHint()));
}

void frmDetails::show_values(const stampview::DetailValues& values)
{
    for (int i = 0; i < stampview::kDetailCount; ++i)
        lblInfo[i]->setText(values[i]);
}

void frmDetails::clear_values()
{
    for (QLabel* l : lblInfo)
        l->clear();
}

}  // namespace stampview
