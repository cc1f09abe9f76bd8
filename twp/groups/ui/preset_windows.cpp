/*
 * Shows the presets in a sortable table and edits one of them in either of two forms, all on the
 * shared core::preset_table(), where a row holds the description at 1, the message at 2 and the
 * recipient at 3. The list copies that table into a model ordered by a sort proxy, so a row on
 * screen is traced to its preset by the number in its Index column, not by its position. Both
 * editors read their row on opening and write it back only in apply(), followed by
 * core::save_presets(), so closing them changes nothing. The compose model and its callbacks may
 * be missing and are tested before each call.
 */
#include "twp/groups/ui/preset_windows.h"

#include "platform/seams/prompt.h"
#include "twp/core/compose_model.h"
#include "twp/core/preset_store.h"
#include "twp/core/settings_store.h"
#include "twp/core/sort_proxy.h"
#include "twp/core/table_model.h"
#include "twp/core/twnet_state.h"
#include "twp/core/ui/window_factories.h"
#include "twp/core/ui/window_procs.h"
#include "twp/groups/group_rules.h"
#include "twp/groups/preset_insertion.h"

#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QTableView>
#include <QVBoxLayout>

namespace groups {

namespace {

// Keeps a text box to its longest text, whatever way the text came in.
void limit_text(QPlainTextEdit* box, int limit)
{
    // setPlainText() below raises textChanged again; the nested call finds the text at the limit
    // and returns, so the recursion ends after one step. Callers connect this before they fill the
    // box, so a stored text that is too long is cut as well.
    QObject::connect(box, &QPlainTextEdit::textChanged, box, [box, limit] {
        const QString text = box->toPlainText();
        if (text.size() <= limit)
            return;
        box->setPlainText(text.left(limit));
        // Replacing the whole text puts the cursor at the start; without this, typing on at the
        // limit would continue in front of the text.
        box->moveCursor(QTextCursor::End);
    });
}

void fill_recipients(QComboBox* box, platform::db::Database& db, const QString& recipient)
{
    // Items are added in the order of the entries, so the index found by pick_entry_for() is also
    // the index in the box. The label is what the user sees; the short name travels as item data
    // and is what gets stored.
    const std::vector<PickEntry> entries = preset_pick_entries(db, group_label_after());
    for (const PickEntry& e : entries)
        box->addItem(e.label, e.short_name);
    box->setCurrentIndex(pick_entry_for(entries, recipient));
}

QString chosen_recipient(const QComboBox* box)
{
    // With no item current there is no data to read, and the preset is stored with an empty
    // recipient.
    return box->currentIndex() < 0 ? QString() : box->currentData().toString();
}

QLabel* label_for(const char* caption, QWidget* box, QWidget* parent)
{
    // The buddy link lets a mnemonic in the caption move the focus to the box.
    auto* l = new QLabel(QLatin1String(caption), parent);
    l->setBuddy(box);
    return l;
}

}  // namespace

// --- frmMorePresets

frmMorePresets::frmMorePresets(platform::db::Database& global, core::ComposeModel* compose, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint), m_global(global),
      m_compose(compose)
{
    setObjectName(QStringLiteral("frmMorePresets"));
    setWindowTitle(QStringLiteral("Preset Messages"));
    setSizeGripEnabled(true);

    // The titles stand in the order of the column constants and of the cells that fill() builds;
    // the three must change together.
    core::TableQuery q;
    for (const char* title : {"Index", "Description", "Recipient", "Preset Message"}) {
        core::TableColumn c;
        c.title = QLatin1String(title);
        q.columns.push_back(c);
    }
    // Compared as numbers, 10 comes after 9; compared as text it would come right after 1.
    q.columns[kIndexColumn].kind = core::SortKind::Number;
    q.unique_column = kIndexColumn;
    m_rows = new core::TableModel(q, this);
    m_proxy = new core::SortProxy(this);
    m_proxy->setSourceModel(m_rows);

    lstPresets = new QTableView(this);
    lstPresets->setObjectName(QStringLiteral("lstPresets"));
    lstPresets->setAccessibleName(QStringLiteral("Preset Messages"));
    // The view sits on the proxy, so its selection and its row numbers are in sorted order, not in
    // the model's.
    lstPresets->setModel(m_proxy);
    lstPresets->setSelectionBehavior(QAbstractItemView::SelectRows);
    lstPresets->setSelectionMode(QAbstractItemView::SingleSelection);
    lstPresets->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lstPresets->setTabKeyNavigation(false);  // Tab leaves the list for the buttons, not its next cell
    lstPresets->verticalHeader()->hide();
    lstPresets->verticalHeader()->setDefaultSectionSize(lstPresets->fontMetrics().height() + 6);
    lstPresets->horizontalHeader()->setStretchLastSection(true);
    lstPresets->horizontalHeader()->setSectionsClickable(true);
    lstPresets->horizontalHeader()->setSortIndicatorShown(true);
    // The filter sees Return and Enter before the table does and turns them into Apply.
    lstPresets->installEventFilter(this);

    // Edit, Apply, Close: Close at the right end, as in every other window.
    btnEdit = new QPushButton(QStringLiteral("Edit"), this);
    btnEdit->setObjectName(QStringLiteral("btnEdit"));
    // Without auto-default, moving the focus to Edit or Close does not take the default role away
    // from Apply.
    btnEdit->setAutoDefault(false);
    btnAccept = new QPushButton(QStringLiteral("Apply"), this);
    btnAccept->setObjectName(QStringLiteral("btnAccept"));
    btnAccept->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Close"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setAutoDefault(false);
    setTabOrder(lstPresets, btnEdit);
    setTabOrder(btnEdit, btnAccept);
    setTabOrder(btnAccept, btnCancel);

    connect(btnEdit, &QPushButton::clicked, this, &frmMorePresets::edit);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnAccept, &QPushButton::clicked, this, &frmMorePresets::apply);
    // The first press of a double click has already selected the row, so apply() finds it through
    // the selection and needs no index.
    connect(lstPresets, &QTableView::doubleClicked, this, &frmMorePresets::apply);
    connect(lstPresets->horizontalHeader(), &QHeaderView::sectionClicked, this, &frmMorePresets::header_clicked);

    // The rows must be there before the order is applied. Applying it also writes the setting
    // back, so a missing or unknown name is replaced by the default order's name.
    fill();
    apply_order(preset_order_or_default(
        core::get_setting_text(QStringLiteral("display"), QStringLiteral("preset_sort_order"))));
    // A selected row leaves the header's captions as they are (highlighted sections turn bold and
    // wider), and the Index column is never narrower than its caption with the sort mark.
    lstPresets->horizontalHeader()->setHighlightSections(false);
    lstPresets->setColumnWidth(
        kIndexColumn, qMax(core::to_pixels(700), lstPresets->horizontalHeader()->sectionSizeHint(kIndexColumn)));
    lstPresets->setColumnWidth(kDescriptionColumn, core::to_pixels(2000));
    lstPresets->setColumnWidth(kRecipientColumn, core::to_pixels(1800));
    setMinimumSize(core::to_pixels(5400), core::to_pixels(1700));
    // resize() sets the size without the window frame, so the border's height is taken off the
    // full height first.
    resize(core::to_pixels(8640), core::to_pixels(5580) - core::to_pixels(core::border_height(this)));
}

frmMorePresets::frmMorePresets(const core::WindowContext& context)
    : frmMorePresets(core::global_db(), context.compose, context.owner)
{
}

void frmMorePresets::fill()
{
    // Read once, so that all rows are labelled in the same manner.
    const bool after = group_label_after();
    std::vector<core::TableModel::Row> rows;
    // Presets are numbered from 1 and the number is the index into the table. This leaves 0 free
    // to mean that no preset is selected.
    for (int n = 1; n <= core::kPresetCount; ++n) {
        const core::PresetRow& p = core::preset_table()[size_t(n)];
        // The cells follow the columns, not the stored row: the recipient, p[3], comes before the
        // message, p[2].
        rows.push_back({n, p[1], preset_recipient_label(m_global, p[3], after), p[2]});
    }
    m_rows->set_rows(std::move(rows));
}

void frmMorePresets::apply_order(PresetOrder order)
{
    m_order = order;
    core::put_setting(QStringLiteral("display"), QStringLiteral("preset_sort_order"), preset_order_name(order));
    m_proxy->sort_by(preset_sort_keys(order));
    // The orders come in pairs, one pair to a column, ascending first. Order 5 gives column 2 and
    // an odd remainder, so descending; order 4 is the same column ascending.
    const int column = int(order) / 2;
    // A click lets the header move its sort mark by itself, so the mark is set again from the
    // order really applied. Sorting is not enabled on the view, so this only draws the mark;
    // sort_by() does the sorting.
    lstPresets->horizontalHeader()->setSortIndicator(column, int(order) % 2 ? Qt::DescendingOrder : Qt::AscendingOrder);
    // After a new order no preset is chosen, and Apply would close the window without inserting
    // one until a row is selected again.
    lstPresets->clearSelection();
    lstPresets->scrollToTop();
}

void frmMorePresets::header_clicked(int column)
{
    // The new order depends on the present one as well as on the column, so m_order must match
    // what the list shows.
    if (column >= 0 && column < 4)
        apply_order(header_click_order(m_order, column));
}

// The row counts in the order shown, since it is looked up in the proxy.
QString frmMorePresets::cell(int row, int column) const { return m_proxy->index(row, column).data().toString(); }

int frmMorePresets::selected_preset() const
{
    // The number is read from the selected row itself through ValueRole, so it stays right under
    // every order.
    const QModelIndexList rows = lstPresets->selectionModel()->selectedRows(kIndexColumn);
    return rows.isEmpty() ? 0 : rows.first().data(core::TableModel::ValueRole).toInt();
}

void frmMorePresets::edit()
{
    // The number is kept across the dialog because fill() replaces the rows, and the row's
    // position may no longer be the same afterwards.
    const int n = selected_preset();
    if (n == 0)
        return;
    frmEditMorePresets editor(m_global, n, this);
    if (editor.exec() != QDialog::Accepted)
        return;
    // The list shows the edited preset in the order last applied, still selected.
    fill();
    // Not apply_order(), which would also clear the selection, scroll to the top and store the
    // setting again.
    m_proxy->sort_by(preset_sort_keys(m_order));
    // The edit may have moved the row, for example when the list is sorted by description and the
    // description changed, so it is searched for by its number.
    for (int r = 0; r < m_proxy->rowCount(); ++r)
        if (m_proxy->index(r, kIndexColumn).data(core::TableModel::ValueRole).toInt() == n)
            lstPresets->selectRow(r);
}

void frmMorePresets::apply()
{
    // The window closes even when nothing is selected or there is no message to insert into.
    const int n = selected_preset();
    if (n != 0 && m_compose && m_compose->insert_preset)
        m_compose->insert_preset(n);
    accept();
}

void frmMorePresets::done(int r)
{
    // Apply, Close, Escape and the title bar's close button all end here. The captions are
    // refreshed in each case, because an edit made from the list is already stored even if the
    // list is then left with Close.
    if (m_compose && m_compose->caption_quick_buttons)
        m_compose->caption_quick_buttons();
    QDialog::done(r);
}

bool frmMorePresets::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == lstPresets && e->type() == QEvent::KeyPress) {
        const int k = static_cast<QKeyEvent*>(e)->key();
        if (k == Qt::Key_Return || k == Qt::Key_Enter) {
            apply();
            // The key stops here; passed on, it could reach the default button and apply a second
            // time.
            return true;
        }
    }
    return QDialog::eventFilter(watched, e);
}

void frmMorePresets::resizeEvent(QResizeEvent* e)
{
    QDialog::resizeEvent(e);
    // Laid out in twips: the list fills the window above one row of three buttons.
    const int list_top = 120;
    // The layout is worked out in twips from the window's new size; each result is turned into
    // pixels only when a widget is placed.
    const PresetListLayout l = preset_list_layout(int(core::to_twips(height())), int(core::to_twips(width())), 0, 0,
                                                  list_top);
    lstPresets->setGeometry(core::to_pixels(120), core::to_pixels(list_top), core::to_pixels(l.list_width),
                            core::to_pixels(l.list_height));
    // Button width and height in twips. The layout gives centres, so half the width is taken off
    // for the left edge: a centre at 1000 puts it at 1000 - 427 = 573.
    const int w = 855, h = 375;
    QPushButton* buttons[] = {btnEdit, btnAccept, btnCancel};
    for (int i = 0; i < 3; ++i)
        buttons[i]->setGeometry(core::to_pixels(l.centres[i] - w / 2), core::to_pixels(l.buttons_top),
                                core::to_pixels(w), core::to_pixels(h));
}

// --- frmEditMorePresets

frmEditMorePresets::frmEditMorePresets(platform::db::Database& global, int preset, QWidget* parent)
    : DialogFrame(parent, QStringLiteral("Edit Preset Message")), m_global(global), m_preset(preset)
{
    setObjectName(QStringLiteral("frmEditMorePresets"));
    // The preset number is used as an index without a check; the caller passes one from 1 to
    // core::kPresetCount.
    const core::PresetRow& p = core::preset_table()[size_t(preset)];
    txtDescription = new QLineEdit(this);
    txtDescription->setObjectName(QStringLiteral("txtDescription"));
    // The limit is set before the text, so a longer stored description is cut on loading.
    txtDescription->setMaxLength(kPresetDescriptionWidth);
    txtDescription->setText(p[1]);
    lstRecipient = new QComboBox(this);
    lstRecipient->setObjectName(QStringLiteral("lstRecipient"));
    txtMessage = new QPlainTextEdit(this);
    txtMessage->setObjectName(QStringLiteral("txtMessage"));
    txtMessage->setTabChangesFocus(true);
    limit_text(txtMessage, kPresetMessageWidth);
    txtMessage->setPlainText(p[2]);
    txtDescription->setMinimumWidth(core::to_pixels(4215));
    txtMessage->setFixedHeight(core::to_pixels(1335));
    fill_recipients(lstRecipient, m_global, p[3]);

    body()->addWidget(label_for("Description", txtDescription, this));
    body()->addWidget(txtDescription);
    body()->addWidget(label_for("Recipient (optional)", lstRecipient, this));
    body()->addWidget(lstRecipient);
    body()->addWidget(label_for("Message", txtMessage, this));
    body()->addWidget(txtMessage);
    txtDescription->setAccessibleName(QStringLiteral("Description"));
    lstRecipient->setAccessibleName(QStringLiteral("Recipient (optional)"));
    txtMessage->setAccessibleName(QStringLiteral("Message"));

    btnCancel = add_button(QStringLiteral("Close"), QDialogButtonBox::RejectRole);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnAccept = add_button(QStringLiteral("Apply"), QDialogButtonBox::AcceptRole);
    btnAccept->setObjectName(QStringLiteral("btnAccept"));
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnAccept, &QPushButton::clicked, this, &frmEditMorePresets::apply);
    txtDescription->installEventFilter(this);
    txtMessage->installEventFilter(this);
}

bool frmEditMorePresets::eventFilter(QObject* watched, QEvent* e)
{
    // Double quotes become apostrophes when a box is left.
    if (e->type() == QEvent::FocusOut) {
        // The message is replaced only if it holds a double quote, because setPlainText() loses
        // the cursor position and the undo history. The event is then passed on, so that the box
        // still handles losing the focus.
        if (watched == txtDescription)
            txtDescription->setText(quotes_to_apostrophes(txtDescription->text()));
        else if (watched == txtMessage && txtMessage->toPlainText().contains(u'"'))
            txtMessage->setPlainText(quotes_to_apostrophes(txtMessage->toPlainText()));
    }
    return DialogFrame::eventFilter(watched, e);
}

void frmEditMorePresets::apply()
{
    // The shared row is changed first and then saved. accept() makes exec() in
    // frmMorePresets::edit() return Accepted, upon which the list is read anew from the table.
    core::PresetRow& p = core::preset_table()[size_t(m_preset)];
    p[1] = txtDescription->text();
    p[2] = txtMessage->toPlainText();
    p[3] = chosen_recipient(lstRecipient);
    core::save_presets();
    accept();
}

// --- preset_form

preset_form::preset_form(platform::db::Database& global, int preset, core::ComposeModel* compose, QWidget* parent)
    : DialogFrame(parent, QString()), m_global(global), m_preset(preset), m_compose(compose)
{
    setObjectName(QStringLiteral("preset_form"));
    const core::PresetRow& p = core::preset_table()[size_t(preset)];
    // The title is made once from the stored description and does not follow what is typed into
    // the button text.
    setWindowTitle(p[1] + groups::kPresetEditorCaptionTail);
    fbutton = new QLineEdit(this);
    fbutton->setObjectName(QStringLiteral("fbutton"));
    fbutton->setMaxLength(kPresetDescriptionWidth);
    fbutton->setText(p[1]);
    lstRecipient = new QComboBox(this);
    lstRecipient->setObjectName(QStringLiteral("lstRecipient"));
    preset_text = new QPlainTextEdit(this);
    preset_text->setObjectName(QStringLiteral("preset_text"));
    preset_text->setTabChangesFocus(true);
    preset_text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Connected before the text is set, so the stored message is held to the quick message's limit
    // too, which is a constant separate from that of the other editor.
    limit_text(preset_text, kQuickMessageLimit);
    preset_text->setPlainText(p[2]);
    preset_text->setFixedSize(core::to_pixels(4935), core::to_pixels(1215));
    fill_recipients(lstRecipient, m_global, p[3]);

    auto* form = new QFormLayout;
    form->addRow(label_for("Button Text", fbutton, this), fbutton);
    form->addRow(label_for("Recipient (optional)", lstRecipient, this), lstRecipient);
    body()->addLayout(form);
    body()->addWidget(label_for("Message", preset_text, this));
    body()->addWidget(preset_text);
    preset_text->setAccessibleName(QStringLiteral("Message"));

    close_button = add_button(QStringLiteral("Close"), QDialogButtonBox::RejectRole);
    close_button->setObjectName(QStringLiteral("close"));
    apply_button = add_button(QStringLiteral("Apply"), QDialogButtonBox::AcceptRole);
    apply_button->setObjectName(QStringLiteral("apply"));
    connect(close_button, &QPushButton::clicked, this, &QDialog::reject);
    connect(apply_button, &QPushButton::clicked, this, &preset_form::apply);
    // The message is what a quick button is programmed for: the window opens with the focus in it.
    preset_text->setFocus();
}

// The index from the context is brought into range before it reaches the table: 0 or less opens
// preset 1, and one past the end opens the last preset.
preset_form::preset_form(const core::WindowContext& context)
    : preset_form(core::global_db(), std::clamp(context.params.preset_index, 1, core::kPresetCount), context.compose,
                  context.owner)
{
}

void preset_form::apply()
{
    core::PresetRow& p = core::preset_table()[size_t(m_preset)];
    // Only the stored text is cleaned; the box keeps what was typed, which no longer matters since
    // the window closes.
    p[2] = clean_quick_message(preset_text->toPlainText());
    p[1] = fbutton->text();
    p[3] = chosen_recipient(lstRecipient);
    // Called after the row has been changed, so that captions made from the table show the new
    // button text.
    if (m_compose && m_compose->caption_quick_buttons)
        m_compose->caption_quick_buttons();
    core::save_presets();
    accept();
}

}  // namespace groups
