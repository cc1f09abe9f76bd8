#pragma once
// Scripted stand-ins for the fax modem and the fax service, for the senders' run tests: the modem
// reaches the statuses of its script at given times after the call starts (on platform::clock(), so the
// senders' one-second polls cost nothing), the service answers each submission from a list. Both
// record what they were given, including the work file's text and mode while it existed.
#include "platform/seams/clock.h"
#include "twpdial/fax/fax_modem.h"
#include "twpdial/fax/fax_service.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <functional>
#include <sys/stat.h>
#include <vector>

namespace faxtest {

struct WorkFile {
    QByteArray text;
    unsigned mode = 0;  // the permission bits
};

inline WorkFile readWorkFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return {f.readAll(), unsigned(st.st_mode & 07777)};
}

class ScriptedFaxModem : public twpdial::FaxModem {
public:
    struct Step {
        qint64 atMs;
        twpdial::FaxStatus status;
    };
    static twpdial::FaxStatus status(int code, int error = 0, const char* description = "", const char* text = nullptr)
    {
        return {code, error, 0, QString::fromLatin1(description),
                text ? QString::fromLatin1(text) : QStringLiteral("status %1").arg(code)};
    }
    // A call that goes through: dialling, connected, done, ended.
    static std::vector<Step> sent()
    {
        return {{0, status(6, 0, "", "Dialing")},
                {4000, status(7, 0, "", "Connected")},
                {30000, status(18, 0, "", "Fax transmitted")},
                {30000, status(16, 0, "Fax transmitted", "Call ended")}};
    }

    std::vector<Step> script = sent();
    qint64 idleAfterMs = 0;  // the line is idle this long after the call ended; -1: never
    bool convertFails = false;
    std::function<void()> onStart;

    std::vector<twpdial::FaxCall> calls;
    std::vector<WorkFile> files;
    std::vector<qint64> abortsAtMs;  // after the start of the call
    int releases = 0;

    QStringList convert(const QString& textFile, const QString& folder, QString* problem) override
    {
        files.push_back(readWorkFile(textFile));
        if (convertFails) {
            *problem = QStringLiteral("Unable to convert the fax: scripted");
            return {};
        }
        const QString page = QDir(folder).filePath(QStringLiteral("page.001"));
        QFile f(page);
        f.open(QIODevice::WriteOnly);
        return {page};
    }
    void start(const twpdial::FaxCall& call) override
    {
        calls.push_back(call);
        m_started = true;
        m_startMs = platform::clock().monotonicMs();
        m_next = 0;
        m_endedAtMs = -1;
        m_current = {};
        if (onStart)
            onStart();
    }
    twpdial::FaxStatus status() const override
    {
        advance();
        return m_current;
    }
    int lineState() const override
    {
        advance();
        if (!m_started)
            return 1;
        if (m_endedAtMs < 0 || idleAfterMs < 0)
            return 0;
        return platform::clock().monotonicMs() >= m_endedAtMs + idleAfterMs ? 1 : 0;
    }
    void abort() override
    {
        advance();
        abortsAtMs.push_back(platform::clock().monotonicMs() - m_startMs);
        if (m_endedAtMs < 0) {
            m_endedAtMs = platform::clock().monotonicMs();
            m_next = script.size();
            m_current.code = 16;
            if (onStatus)
                onStatus(m_current);
        }
    }
    void release() override
    {
        ++releases;
        m_started = false;
    }

private:
    void advance() const
    {
        if (!m_started)
            return;
        const qint64 now = platform::clock().monotonicMs();
        while (m_next < script.size() && now - m_startMs >= script.at(m_next).atMs) {
            m_current = script.at(m_next++).status;
            if (m_current.code == 16)
                m_endedAtMs = now;
            if (onStatus)
                onStatus(m_current);
        }
    }

    bool m_started = false;
    qint64 m_startMs = 0;
    mutable std::size_t m_next = 0;
    mutable qint64 m_endedAtMs = -1;
    mutable twpdial::FaxStatus m_current;
};

class ScriptedFaxService : public twpdial::FaxService {
public:
    std::vector<Result> answers{{Outcome::Submitted, QStringLiteral("17"), {}}};  // the last repeats
    std::vector<twpdial::FaxJob> jobs;
    std::vector<WorkFile> files;

    Result submit(const twpdial::FaxJob& job) override
    {
        jobs.push_back(job);
        files.push_back(readWorkFile(job.document));
        const std::size_t i = std::min(jobs.size() - 1, answers.size() - 1);
        return answers.at(i);
    }
};

}  // namespace faxtest
