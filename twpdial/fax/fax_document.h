#pragma once
// The text of one fax and the values its call needs, worked out without touching a file, a
// process or the database, so both fax senders share one composition and tests can table it.
//
// The text: the template (or the default fax layout), the subject cut from the message when the
// layout asks for one, the recipient's character filter, the macros, TAB to seven blanks and the
// cut to the recipient's maximum. The work file holds it in ISO-8859-1 followed by CR LF.
#include "twpdial/engine/message_format.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace twpdial {

// The layout used when no template file has a non-blank content.
QString default_fax_template(bool sendSubject);

struct FaxDocumentInput {
    QString layout;  // the template file's content (empty when there is none)
    bool sendSubject = false;
    bool dropControl = false;
    QString subjectDelimiter;  // connector.subject_delimiter (empty: a carriage return)
    qint64 subjectSearch = 0;  // connector.subject_search_length (0: 40)
    qint64 carrierMax = 0;  // the carrier's tw_maxchars
    qint64 recipientMax = 0;  // the recipient's tw_maxchars
    MacroValues macros;  // subject and message are filled in by the composition
};

// The fax's text, without the closing CR LF.
QString compose_fax_text(const FaxDocumentInput& in);

// The bytes of the work file: the text in ISO-8859-1 (a character outside it becomes "~")
// followed by CR LF.
QByteArray fax_file_bytes(const QString& text);

// The fax number: the dial prefix without its outer blanks, then the recipient's number.
QString fax_number(const QString& dialPrefix, const QString& number);

// Why a number cannot be dialled or submitted (an empty text when it can): it must hold at least
// one digit and nothing but digits, blanks and + - , * # W P T, so no outside text ever reaches
// the modem or the fax client as anything but a number.
QString fax_number_problem(const QString& number);
// Why the dial prefix (connector.dial_prefix) cannot go before any fax number (an empty text when
// it can): it may hold nothing but what a number holds.
QString fax_prefix_problem(const QString& dialPrefix);

// The fax class asked for by the carrier's modem settings: its leading number when that is 1, 2
// or 3, else 1.
int fax_class(const QString& modemSettings);

// The init string as efax takes it (without a leading "AT", any case), or none with *problem set
// when it would be read as an option or holds a character a modem command cannot carry. An empty
// result: no -i option.
std::optional<QString> efax_init(const QString& initString, QString* problem);

// The recipient name as the fax client takes it: "@" and control characters removed.
QString fax_client_name(const QString& fullName);

// The complete argument lists of the two client programs (no shell ever sees them).
QStringList efax_arguments(const QString& device, int faxClass, const QString& init, const QString& number,
                           const QStringList& pages);
QStringList sendfax_arguments(const QString& name, const QString& number, const QString& server,
                              const QString& document);

}  // namespace twpdial
