#pragma once
// What every exchange window shares: the folder a run reads asked for through one asker (the
// folder dialog, replaced by tests), and closing, which lists the users again for the records a
// run may have changed.
#include "twp/core/ui/dialog_frame.h"

#include <QString>
#include <functional>

namespace exchange {

class ExchangeDialog : public core::DialogFrame {
    Q_OBJECT
public:
    // Asks for a folder (start folder, title) -> the chosen folder, or the empty text.
    using FolderAsker = std::function<QString(QWidget*, const QString& start, const QString& title)>;
    static void set_folder_asker(FolderAsker asker);  // an empty one restores the folder dialog

protected:
    using core::DialogFrame::DialogFrame;
    QString askFolder(const QString& start, const QString& title);
    void done(int result) override;
};

}  // namespace exchange
