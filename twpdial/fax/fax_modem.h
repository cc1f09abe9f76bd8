#pragma once
// The fax modem as the fax-modem sender drives it: convert a text file into fax pages, start one
// call, read its status while it runs, abort it, and learn when the line is idle again. The engine
// uses EfaxModem (efix and efax as child processes); tests script a fake.
//
// Status codes as the sender reads them: 6 while the call is being set up, 7 once connected, 18
// when the fax went through (reported through the status callback), 16 when the call has ended.
#include <QString>
#include <QStringList>
#include <functional>

namespace twpdial {

struct FaxStatus {
    int code = 0;
    int error = 0;  // 0: no error
    int third = 0;  // a further number, only shown in the failure line
    QString description;  // the outcome, shown in the failure line
    QString text;  // the status as a line for the log
};

struct FaxCall {
    QString device;  // the modem's device path
    int faxClass = 1;
    QString init;  // without "AT"; empty: none
    QString number;
    QStringList pages;
};

class FaxModem {
public:
    virtual ~FaxModem() = default;

    // Converts the text file into page files in the folder; the page paths in order, or none with
    // *problem set.
    virtual QStringList convert(const QString& textFile, const QString& folder, QString* problem) = 0;
    // Starts the call; it runs while the caller waits.
    virtual void start(const FaxCall& call) = 0;
    virtual FaxStatus status() const = 0;
    // 1 when the line is idle (no call running).
    virtual int lineState() const = 0;
    // Aborts the call and hangs up.
    virtual void abort() = 0;
    // The call is over for the sender: nothing of it may go on running.
    virtual void release() = 0;

    // Called with each status the modem reports, on the engine's thread while the sender waits.
    std::function<void(const FaxStatus&)> onStatus;
};

}  // namespace twpdial
