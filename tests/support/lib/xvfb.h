#pragma once
// A virtual X server of the test's own, for the programs a test shows on a display. The server
// picks a free display number itself (a number chosen here could be taken by another test's server
// between our looking and its starting) and is not reset when its last client leaves: a reset in
// the moment a program connects refuses that program, and it drops what the root window holds
// (the accessibility bus's address among it). The display is handed out only once it takes a
// connection. The server keeps none of the test's descriptors and ends with the test process.
#include <QProcess>
#include <QString>

namespace twtest {

class Xvfb {
public:
    // geometry: the screen's "WIDTHxHEIGHTxDEPTH".
    explicit Xvfb(const QString& geometry = QStringLiteral("1280x1024x24"));
    ~Xvfb();
    Xvfb(const Xvfb&) = delete;
    Xvfb& operator=(const Xvfb&) = delete;

    bool isValid() const { return !m_display.isEmpty(); }
    // Why there is no display (the server's own words where it gave some).
    QString error() const { return m_error; }
    // For the DISPLAY of a program (":N").
    QString display() const { return m_display; }
    bool running() const { return m_server.state() == QProcess::Running; }

private:
    bool start(const QString& tool, const QString& geometry);
    void stop();

    QProcess m_server;
    QString m_display;
    QString m_error;
};

}  // namespace twtest
