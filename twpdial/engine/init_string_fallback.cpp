/*
 * Tries modem commands in turn and returns the first one the modem accepts. The carrier's settings
 * text yields a speed, the speed picks one of four fixed lists, and each command then goes through
 * send, trigger setup and wait on the dialogue passed in. A step that raises a TwError does not
 * stop the search; it only costs that command its chance.
 */
#include "twpdial/engine/init_string_fallback.h"

namespace twpdial {

namespace {

// Order decides the result in all four lists, because the first accepted command wins. A plain
// "AT&F" moved to the top would hide the more specific commands from every modem that accepts it.
const QStringList List300 = {
    "AT&F0Q0V1X4&D2&B1&K0&M0&N1",
    "AT&FQ0V1X4&D2N0+MS=B103,0",
    "AT&FQ0V1X4&D2N0+MS=B103",
    "AT&FQ0V1X4&D2+MS=B103,0",
    "AT&FQ0V1X4&D2+MS=B103",
    "AT&FQ0V1X4&D2N0+MS=64,0",
    "AT&FQ0V1X4&D2N0+MS=64",
    "AT&FQ0V1X4&D2+MS=64,0",
    "AT&FQ0V1X4&D2+MS=64",
    "AT&FQ0V1X4&D2N0S37=3B16",
    "AT&FQ0V1X4&D2N0S37=3\\N0%C0",
    "AT&FQ0V1X4&D2S37=3\\N0%C0",
    "AT&FQ0V1X4&D2N0S37=3",
    "AT&FQ0V1X4&D2S37=3",
    "AT&FQ0V1X4&D2",
    "AT&F0",
    "AT&F",
};

const QStringList List1200 = {
    "AT&F0Q0V1X4&D2&B1&K0&M0&N2",
    "AT&FQ0V1X4&D2N0+MS=V22,0",
    "AT&FQ0V1X4&D2N0+MS=V22",
    "AT&FQ0V1X4&D2+MS=V22,0",
    "AT&FQ0V1X4&D2+MS=V22",
    "AT&FQ0V1X4&D2N0+MS=1,0",
    "AT&FQ0V1X4&D2N0+MS=1",
    "AT&FQ0V1X4&D2+MS=1,0",
    "AT&FQ0V1X4&D2+MS=1",
    "AT&FQ0V1X4&D2N0S37=5\\N0%C0",
    "AT&FQ0V1X4&D2S37=5\\N0%C0",
    "AT&FQ0V1X4&D2N0S37=5",
    "AT&FQ0V1X4&D2S37=5",
    "AT&FQ0V1X4&D2",
    "AT&F0",
    "AT&F",
};

const QStringList List2400 = {
    "AT&F0Q0V1X4&D2&B1&K0&M0&N3",
    "AT&FQ0V1X4&D2N0+MS=V22B,0",
    "AT&FQ0V1X4&D2N0+MS=V22B",
    "AT&FQ0V1X4&D2+MS=V22B,0",
    "AT&FQ0V1X4&D2+MS=V22B",
    "AT&FQ0V1X4&D2N0+MS=2,0",
    "AT&FQ0V1X4&D2N0+MS=2",
    "AT&FQ0V1X4&D2+MS=2,0",
    "AT&FQ0V1X4&D2+MS=2",
    "AT&FQ0V1X4&D2N0S37=6\\N0%C0",
    "AT&FQ0V1X4&D2S37=6\\N0%C0",
    "AT&FQ0V1X4&D2N0S37=6",
    "AT&FQ0V1X4&D2S37=6",
    "AT&FQ0V1X4&D2",
    "AT&F0",
    "AT&F",
};

// Position 12 is S37=5, the 1200 list's command, where its neighbours carry S37=9.
const QStringList List9600 = {
    "AT&F0Q0V1X4&D2&B1&K0&M0&N6",
    "AT&FQ0V1X4&D2N0+MS=V32,0",
    "AT&FQ0V1X4&D2N0+MS=V32",
    "AT&FQ0V1X4&D2+MS=V32,0",
    "AT&FQ0V1X4&D2+MS=V32",
    "AT&FQ0V1X4&D2N0+MS=9,0",
    "AT&FQ0V1X4&D2N0+MS=9",
    "AT&FQ0V1X4&D2+MS=9,0",
    "AT&FQ0V1X4&D2+MS=9",
    "AT&FQ0V1X4&D2N0S37=9\\N0%C0",
    "AT&FQ0V1X4&D2S37=9\\N0%C0",
    "AT&FQ0V1X4&D2N0S37=5",
    "AT&FQ0V1X4&D2S37=9",
    "AT&FQ0V1X4&D2",
    "AT&F0",
    "AT&F",
};

// "2400,n,8,1" gives 2400. A text without a comma gives 0 even if it is a number, so "9600" alone
// ends up with the 1200 list, as does a part that does not parse.
int speedOf(const QString& modem_settings)
{
    const qsizetype comma = modem_settings.indexOf(QLatin1Char(','));
    if (comma < 0)
        return 0;
    bool ok = false;
    const int speed = modem_settings.left(comma).trimmed().toInt(&ok);
    return ok ? speed : 0;
}

}  // namespace

const QStringList& InitStringList(const QString& modem_settings)
{
    switch (speedOf(modem_settings)) {
    case 300: return List300;
    case 2400: return List2400;
    case 9600: return List9600;
    default: return List1200;
    }
}

QString GetValidInitString(common::ModemDialogue& dialogue, const QString& modem_settings)
{
    // A step that fails is skipped without a report; the dialogue's own procedures report theirs.
    auto skipping = [](auto step) {
        // Only TwError is swallowed; an exception of another type leaves GetValidInitString and
        // ends the search.
        try {
            step();
        } catch (const platform::TwError&) {
        }
    };
    for (const QString& command : InitStringList(modem_settings)) {
        // Reset for each command, so a wait that throws leaves 0 and counts as no "OK".
        int answer = 0;
        skipping([&] { dialogue.SendToModem(command.toLatin1() + '\r', true); });
        // Runs even when the send failed, since each step is guarded separately. "OK" is
        // registered first and the test below takes answer 1 as success, so keep the two triggers
        // in this order.
        skipping([&] {
            dialogue.ClearWaitTriggers();
            dialogue.SetWaitTrigger("OK");
            dialogue.SetWaitTrigger("ERROR");
        });
        skipping([&] { answer = dialogue.WaitForData(5, true, false); });
        if (answer == 1)
            return command;
    }
    return {};
}

}  // namespace twpdial
