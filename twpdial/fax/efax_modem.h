#pragma once
// The fax modem over Debian's efix and efax, each started as a child process with an argument
// list (never through a shell). efix turns the text into TIFF-G3 pages at its defaults (66 lines
// a page, A4, fine resolution); efax dials and sends them, and its session log, read line by line
// as it comes, gives the status: 6 from the start ("Dialing" is reported once efax has opened the
// port) until it reports "connected", then 7; when it ends, 18 and 16
// after exit status 0, else 16 with the exit status as the error and its last error line as the
// description. An abort asks efax to stop (SIGTERM) and kills it when it has not ended 10 s later.
#include "twpdial/fax/fax_modem.h"

#include <QObject>
#include <QProcess>
#include <QTimer>

namespace twpdial {

class EfaxModem final : public QObject, public FaxModem {
public:
    // The programs by name, looked up on PATH when a call needs them.
    explicit EfaxModem(QString efix = QStringLiteral("efix"), QString efax = QStringLiteral("efax"));
    ~EfaxModem() override;

    QStringList convert(const QString& textFile, const QString& folder, QString* problem) override;
    void start(const FaxCall& call) override;
    FaxStatus status() const override { return m_status; }
    int lineState() const override;
    void abort() override;
    void release() override;

    // The longest efix may take for one document.
    static constexpr int kConvertMs = 60000;
    // How long efax has to end after SIGTERM.
    static constexpr int kKillAfterMs = 10000;

private:
    void readOutput();
    void line(const QString& text);
    void finished(int exitCode, QProcess::ExitStatus exitStatus);
    void report(int code, const QString& text);
    // efax's error line with what the user can do about it, where we know.
    QString explained(const QString& error) const;

    QString m_efix;
    QString m_efax;
    QProcess* m_process = nullptr;
    QTimer m_killTimer;
    FaxStatus m_status;
    QByteArray m_pending;  // output not yet ended by a line feed
    QString m_lastError;  // efax's last error line
    QString m_lastLine;  // efax's last line of any kind
    QString m_device;  // the call's port and number
    QString m_number;
};

}  // namespace twpdial
