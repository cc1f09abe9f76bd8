#pragma once
// The frame the text export and import windows share: the four kinds as option buttons, the file
// box with its "..." button, and the run started by the default button. The runs themselves are
// the plain functions of text_export.h and text_import.h; this only gathers the choices, keeps the
// window disabled while a run lasts and shows the run's message.
#include "twp/exchange/ui/exchange_dialog.h"
#include "twp/exchange/exchange_format.h"

#include <QString>
#include <functional>
#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace platform::db {
class Database;
}
namespace core {
struct WindowContext;
}

namespace exchange {

// Asks for a file: (parent, title, folder, default name, save) -> the chosen path, or nothing when
// cancelled. The windows use QFileDialog; tests replace it.
using FileAsker = std::function<std::optional<QString>(QWidget*, const QString& title, const QString& folder,
                                                       const QString& name, bool save)>;
void set_file_asker(FileAsker asker);  // an empty one restores QFileDialog

class ExchangeWindow : public ExchangeDialog {
    Q_OBJECT
public:
    QLabel* lblKind = nullptr;
    QRadioButton* optCarriers = nullptr;
    QRadioButton* optRecipients = nullptr;
    QRadioButton* optGroups = nullptr;
    QRadioButton* optMembers = nullptr;
    QLabel* lblFile = nullptr;
    QLineEdit* fFile = nullptr;
    QPushButton* btnBrowse = nullptr;
    QPushButton* btnClose = nullptr;
    QPushButton* btnApply = nullptr;

    // The kind chosen, or nothing.
    std::optional<Kind> kind() const;

protected:
    ExchangeWindow(platform::db::Database& db, QWidget* parent, const QString& caption, const QString& verb, bool save);
    platform::db::Database& db() const { return m_db; }
    // The run of the default button, on the chosen kind and file.
    virtual void run() = 0;
    void showOutcome(const QString& title, const QString& message);

private:
    void browse();
    void apply();

    platform::db::Database& m_db;
    QString m_verb;
    bool m_save;
};

}  // namespace exchange
