#pragma once
// The carrier editor: one basic and one Advanced page per protocol, one shown at a time. The window
// holds the texts; the rules (carrier_rules.h), the row's format (carrier_record.h) and the save
// (carrier_store.h) live in the widget-free part.
#include "twp/carriers/carrier_record.h"

#include "twp/core/ui/dialog_frame.h"

#include <array>
#include <functional>

class QComboBox;
class QFrame;
class QKeyEvent;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QStackedWidget;

namespace platform::db {
class Database;
}
namespace core {
struct WindowContext;
}

namespace carriers {

class FocusRules;

class frmAddCarrier : public core::DialogFrame {
    Q_OBJECT
public:
    // Add mode, or edit mode on the carrier of that name.
    frmAddCarrier(platform::db::Database& db, bool editMode, const QString& carrier, QWidget* parent = nullptr);
    // As the window table opens it: add mode over the main window.
    explicit frmAddCarrier(const core::WindowContext& context);

    // The editor on a stored carrier, or nullptr (after saying so) when the carrier is gone.
    static frmAddCarrier* openEdit(platform::db::Database& db, const QString& carrier, QWidget* parent);

    // The controls of one protocol's two pages; a page's missing fields stay null.
    struct Page {
        QFrame* fra = nullptr;
        QFrame* fraAdv = nullptr;
        QLineEdit* txtName = nullptr;
        QComboBox* cmbProtocol = nullptr;
        QLineEdit* txtEndpoint = nullptr;  // Domain, Host or Phone #
        QComboBox* cmbPort = nullptr;
        QRadioButton* optDirect = nullptr;
        QRadioButton* optRelay = nullptr;
        QLineEdit* txtRelayServer = nullptr;
        QPushButton* btnAdv = nullptr;
        QPushButton* btnCancel = nullptr;
        QPushButton* btnApply = nullptr;
        QComboBox* cmbFaxClass = nullptr;
        QComboBox* cmbSendMethod = nullptr;
        QComboBox* cmbBaud = nullptr;
        QComboBox* cmbParity = nullptr;
        QComboBox* cmbDataBits = nullptr;
        QComboBox* cmbStopBits = nullptr;
        QComboBox* cmbInitString = nullptr;
        QLineEdit* txtMaxChars = nullptr;
        QLineEdit* txtMsgLimit = nullptr;
        QLineEdit* txtPriority = nullptr;
        QComboBox* cmbAuthType = nullptr;
        QLineEdit* txtUsername = nullptr;
        QLineEdit* txtPassword = nullptr;
        QLineEdit* txtWaitString = nullptr;
        QPushButton* btnAdvClose = nullptr;
        QWidget* advFocus = nullptr;  // the Advanced page's first row
    };
    const Page& page(Protocol p) const { return m_pages[std::size_t(p)]; }
    int currentPage() const { return m_current; }
    bool editMode() const { return m_editMode; }

    PageValues valuesOf(Protocol p) const;
    void showValues(Protocol p, const PageValues& v);

    // Makes `page` (0..17) the current page, with everything a page change does.
    void setPage(int page);

protected:
    void keyPressEvent(QKeyEvent* e) override;

private:
    void build();
    void buildPage(Protocol p);
    void loadStartValues();
    void loadCarrier(const QString& carrier);
    void disableFrames();
    void updateCaption(bool advanced);
    void addRule(QWidget* box, std::function<void()> rule);
    void setTextOf(QWidget* box, const QString& text);
    QString textOf(QWidget* box) const;
    void copyName(Protocol from);
    void copyPriority(Protocol from);
    void faxSrvPriorityChanged();
    void apply(Protocol p);
    void relayChosen(Protocol p);

    platform::db::Database& m_db;
    bool m_editMode = false;
    QString m_carrier;  // the name the editor was opened with (edit mode)
    bool m_loading = true;
    int m_current = -1;
    QStackedWidget* tabAddCarrier = nullptr;
    std::array<Page, kProtocolCount> m_pages;
    FocusRules* m_rules = nullptr;
    bool m_gone = false;
};

}  // namespace carriers
