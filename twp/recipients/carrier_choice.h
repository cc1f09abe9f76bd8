#pragma once
// The carriers a recipient can be put on, as the editor's nine carrier lists offer them. The lists
// share this one model, whose rows carry each carrier's protocol code and maximum as data, so the
// code and the maximum of the chosen row can never belong to another carrier.
#include "twp/carriers/carrier_record.h"

#include <QAbstractListModel>
#include <optional>
#include <vector>

namespace platform::db {
class Database;
}

namespace recipients {

class CarrierChoice : public QAbstractListModel {
    Q_OBJECT
public:
    static constexpr int CodeRole = Qt::UserRole + 1;  // the protocol code ("tap", ...)
    static constexpr int MaxCharsRole = Qt::UserRole + 2;  // tw_maxchars as text

    struct Carrier {
        QString name, code, maxChars;
    };

    explicit CarrierChoice(QObject* parent = nullptr) : QAbstractListModel(parent) {}

    // Every carrier by name.
    void load(platform::db::Database& db);
    void set(std::vector<Carrier> carriers);

    int count() const { return int(m_rows.size()); }
    const Carrier& at(int row) const { return m_rows.at(size_t(row)); }
    // The row of that name, letter case ignored; -1 when there is none.
    int find(const QString& name) const;
    // The page of a row's carrier; nullopt for a code that names none.
    std::optional<carriers::Protocol> pageOf(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    std::vector<Carrier> m_rows;
};

}  // namespace recipients
