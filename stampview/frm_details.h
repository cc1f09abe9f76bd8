#pragma once
// "File Details": twenty captioned values of one file in two columns. The window has no logic of
// its own; the list window fills it.
#include "stampview/file_details.h"

#include <QWidget>
#include <array>

class QLabel;

namespace stampview {

class frmDetails : public QWidget {
    Q_OBJECT
public:
    explicit frmDetails(QWidget* parent = nullptr);

    void show_values(const stampview::DetailValues& values);
    void clear_values();

    // By index, as the fields' table numbers them.
    std::array<QLabel*, stampview::kDetailCount> Label1{};
    std::array<QLabel*, stampview::kDetailCount> lblInfo{};
};

}  // namespace stampview
