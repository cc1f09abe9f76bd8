#pragma once
// The details of one message, read afresh from the database by its id: a read-only text, modal,
// centred over the list window that asked for it.
#include "twp/views/message_details.h"

#include <QDialog>

class QPlainTextEdit;
class QPushButton;

namespace views {

class frmMessageDetail : public QDialog {
    Q_OBJECT
public:
    frmMessageDetail(DetailSource source, qint64 id, QWidget* source_window);

    QPlainTextEdit* txtDetails = nullptr;
    QPushButton* btnClose = nullptr;
};

}  // namespace views
