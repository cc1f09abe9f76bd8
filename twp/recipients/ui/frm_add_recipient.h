#pragma once
// The recipient editor: one basic and one Advanced page per protocol, the page shown being that of
// the chosen carrier's protocol. Every field stands on all nine pages and is kept equal there, so a
// change of carrier brings its page forward with what was typed. The rules, the row's format and
// the save live in the widget-free part (twp/recipients/).
#include "twp/core/ui/dialog_frame.h"
#include "twp/recipients/recipient_record.h"

#include <array>

class QCheckBox;
class QComboBox;
class QFrame;
class QLineEdit;
class QPushButton;
class QStackedWidget;

namespace carriers {
class FocusRules;
}
namespace platform::db {
class Database;
}
namespace core {
struct WindowContext;
}

namespace recipients {

class CarrierChoice;

class frmAddRecipient : public core::DialogFrame {
    Q_OBJECT
public:
    // Add mode, or edit mode on the recipient of that short name.
    frmAddRecipient(platform::db::Database& db, bool editMode, const QString& recipient, QWidget* parent = nullptr);
    // As the window table opens it: add mode over the main window.
    explicit frmAddRecipient(const core::WindowContext& context);

    // The editor on a stored recipient, or nullptr (after saying so) when it is gone.
    static frmAddRecipient* openEdit(platform::db::Database& db, const QString& recipient, QWidget* parent);

    struct Page {
        QFrame* fra = nullptr;
        QFrame* fraAdv = nullptr;
        QLineEdit* txtFullName = nullptr;
        QLineEdit* txtShortName = nullptr;
        QComboBox* cmbCarrier = nullptr;
        QLineEdit* txtAddress = nullptr;  // Phone, Email or Id
        QPushButton* btnAdv = nullptr;
        QPushButton* btnCancel = nullptr;
        QPushButton* btnApply = nullptr;
        QComboBox* cmbType = nullptr;
        QLineEdit* txtComment1 = nullptr;
        QLineEdit* txtComment2 = nullptr;
        QLineEdit* txtMaxChars = nullptr;
        QLineEdit* txtPriority = nullptr;
        std::array<QCheckBox*, kOptionCount> chk{};
        QPushButton* btnAdvClose = nullptr;
    };
    const Page& page(Protocol p) const { return m_pages[size_t(p)]; }
    int currentPage() const { return m_current; }
    bool noCarriers() const { return m_noCarriers; }

    RecipientValues valuesOf(Protocol p) const;

    void done(int result) override;

protected:
    void showEvent(QShowEvent* e) override;

private:
    void build();
    void buildPage(Protocol p);
    void addRules(Protocol p);
    void loadDefaults();
    void loadRecipient(const RecipientRow& row);
    void setPage(int page);
    void disableFrames();
    void carrierChosen(int row);
    void typeChosen(int index);
    void optionChanged(Protocol p, Option o);
    void copyText(QLineEdit* Page::*box, Protocol from);
    void setCaption(bool advanced);
    void apply(Protocol p);
    void clearNames();

    platform::db::Database& m_db;
    bool m_editMode = false;
    QString m_recipient;
    bool m_doneLoading = false;
    bool m_noCarriers = false;
    bool m_activated = false;
    int m_current = -1;
    CarrierChoice* m_carriers = nullptr;
    carriers::FocusRules* m_rules = nullptr;
    QStackedWidget* tabAddRecipient = nullptr;
    std::array<Page, kProtocolCount> m_pages;
};

}  // namespace recipients
