#pragma once
// "Send Report": a sent message report as the text of a message, queued for the recipients picked
// here (those reached by e-mail or fax) under one transaction number and made pending at once.
#include "twp/reports/report_options.h"
#include "twp/reports/send_report.h"

#include <QDialog>
#include <functional>

class QLabel;
class QPushButton;
class QTreeWidget;

namespace platform::db {
class Database;
}

namespace reports {

class frmSendReport : public QDialog {
    Q_OBJECT
public:
    // `over` is the options dialog it stands over; `owner` the main window, whose scheduler and
    // counters run after the rows are queued.
    frmSendReport(platform::db::Database& db, const ReportOptions& opt, QWidget* over, QWidget* owner);

    QLabel* lblSendTo = nullptr;
    QTreeWidget* lstRecipients = nullptr;
    QPushButton* btnClose = nullptr;
    QPushButton* btnSend = nullptr;

    void btnSend_Click();
    // The transaction number of the last Send (0 before one).
    long transaction() const { return m_transaction; }

protected:
    void showEvent(QShowEvent* e) override;

private:
    void fill();

    platform::db::Database& m_db;
    ReportOptions m_opt;
    QWidget* m_over;
    QWidget* m_owner;
    bool m_filled = false;
    long m_transaction = 0;
    std::vector<SendTarget> m_targets;
};

}  // namespace reports
