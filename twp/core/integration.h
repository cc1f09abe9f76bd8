#pragma once
// The registry procedures of the main program and the integration key through which other programs
// find it, start it, hand it messages, learn the names it can address and ask it to quit.
#include "platform/registry/reg_value.h"

#include <QString>
#include <QVariant>

namespace core {

inline const QString kProgramKey = QStringLiteral("SOFTWARE\\Corvane\\TidewellPro");
inline const QString kTransferKey = QStringLiteral("SOFTWARE\\Corvane\\Transfer");
inline const QString kMessagesKey = QStringLiteral("SOFTWARE\\Corvane\\Transfer\\Messages");
inline const QString kRecipientsKey = QStringLiteral("SOFTWARE\\Corvane\\Transfer\\Recipients");
inline const QString kGroupsKey = QStringLiteral("SOFTWARE\\Corvane\\Transfer\\Groups");

constexpr int REG_SZ = 1;
constexpr int REG_DWORD = 4;

// A registry value as the programs see it: invalid (empty), a QString or a qint32.
QVariant reg_read_machine(const QString& key, const QString& name);
QString reg_read_user(const QString& key, const QString& name);
void reg_create_key(const QString& key, platform::reg::Root root = platform::reg::Root::LocalMachine);
// Writes into an existing key only; a missing key is left alone and nothing is reported.
void reg_write_machine(const QString& key, const QString& name, const QVariant& value, int type);
// The name of the subkey at index (from 0), or the empty text.
QString reg_enum_key(platform::reg::Root root, const QString& key, int index);
void reg_delete_key(platform::reg::Root root, const QString& key);

// The program file other programs start: the commands name it after the program folder.
inline const QString kProgramFile = QStringLiteral("twp");

// Creates the key and its subkeys and writes the six values (paths from the module state).
void UpdateIntegrationSettings(quint32 mainWindowHandle);
void export_recipient_names();
void export_group_names();
// 1: Running = 1 and the running marker held; anything else: Running = state and marker released.
void UpdateIntegrationRunning(qint32 state);
bool IntegrationStopRequest();

// The registry values of the program's own key.
void get_reg_values();
void put_reg_values();

}  // namespace core
