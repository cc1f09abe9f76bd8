#pragma once
// The activity log window: the engine's log file, one row per line, at most its last 8,000,000
// characters; Refresh reads it again, Print prints the whole file as it is on disk, Clipboard
// copies the rows shown, Purge deletes the file after a question, Find searches the rows.
#include <QDialog>
#include <vector>

class QListView;
class QPushButton;
class QStringListModel;

namespace core {
struct WindowContext;
}

namespace views {

class modem_log_form : public QDialog {
    Q_OBJECT
public:
    // log_folder: where the engine writes its log (the global database folder).
    explicit modem_log_form(const QString& log_folder);
    explicit modem_log_form(const core::WindowContext& c);

    QListView* log_list = nullptr;
    QPushButton* btnRefresh = nullptr;
    QPushButton* Command1 = nullptr;  // Print
    QPushButton* Command4 = nullptr;  // Purge
    QPushButton* Command3 = nullptr;  // Clipboard
    QPushButton* btnFind = nullptr;
    QPushButton* btnClose = nullptr;

    QStringListModel* lines() const { return m_lines; }
    QString log_path() const;

    void refresh();
    void print();
    void to_clipboard();
    void purge();
    void find();

protected:
    bool event(QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void reject() override;

private:
    void apply_layout();

    QString m_folder;
    QStringListModel* m_lines = nullptr;
    std::vector<QPushButton*> m_buttons;
    bool m_first_activation = true;
    bool m_laying_out = false;
};

}  // namespace views
