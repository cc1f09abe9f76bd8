#pragma once
// Finding a modem init string for a carrier whose init string is "(auto)": the commands of the
// list for the carrier's line speed are sent one after the other, from the most detailed down to
// the plain factory reset, until the modem answers one with "OK".
#include "common/modem_dialogue.h"

#include <QString>
#include <QStringList>

namespace twpdial {

// The list for the speed before the first comma of a settings text such as "1200,e,7,1": 300,
// 2400 and 9600 have lists of their own, every other speed (or none) uses the 1200 list.
const QStringList& InitStringList(const QString& modem_settings);

// The first command of the list that the modem answered with "OK" (without the carriage return);
// empty when none was. The port is open, set to the carrier's line settings, and the modem has
// answered "AT".
QString GetValidInitString(common::ModemDialogue& dialogue, const QString& modem_settings);

}  // namespace twpdial
