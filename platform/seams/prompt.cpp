/*
 * Answers message boxes without waiting for a user: each prompter here writes or records the
 * request and returns at once, with the first button unless a scripted answer is queued.
 * prompter() hands out the installed one, falling back to standard error.
 */
#include "platform/seams/prompt.h"

#include "platform/folders/data_modes.h"

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#include <memory>

namespace platform {

Answer firstAnswer(Buttons b)
{
    switch (b) {
    case Buttons::Ok:
    case Buttons::OkCancel: return Answer::Ok;
    case Buttons::YesNo:
    case Buttons::YesNoCancel: return Answer::Yes;
    case Buttons::RetryCancel: return Answer::Retry;
    case Buttons::AbortRetryIgnore: return Answer::Abort;
    }
    return Answer::Ok;
}

Answer StderrPrompter::ask(const PromptRequest& r)
{
    const QByteArray line = (r.title.isEmpty() ? r.text : r.title + QStringLiteral(": ") + r.text).toUtf8();
    std::fprintf(stderr, "%s\n", line.constData());
    std::fflush(stderr);
    return firstAnswer(r.buttons);
}

Answer FilePrompter::ask(const PromptRequest& r)
{
    // Opened anew for each box; when that fails the box goes unlogged and the caller still gets
    // its answer.
    const int fd = platform::folders::openDataFile(m_path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC);
    if (fd >= 0) {
        QString text = r.text;
        // One box must stay one line, so a text of "a\nb" is logged as "a b".
        text.replace(QLatin1Char('\n'), QLatin1Char(' '));
        const QByteArray line = (r.title + QLatin1Char('\t') + text + QLatin1Char('\n')).toUtf8();
        // One write: answers of several programs logged to one file never interleave.
        [[maybe_unused]] const ssize_t n = ::write(fd, line.constData(), size_t(line.size()));
        ::close(fd);
    }
    return firstAnswer(r.buttons);
}

Prompter* promptLogFromEnvironment()
{
    static std::unique_ptr<FilePrompter> p;
    const QString path = qEnvironmentVariable("TWP_PROMPT_LOG");
    if (path.isEmpty())
        return nullptr;
    // Built once, with the path found then; a later call with another path in the variable still
    // gets this prompter.
    if (!p)
        p = std::make_unique<FilePrompter>(path);
    return p.get();
}

Answer ScriptedPrompter::ask(const PromptRequest& r)
{
    // Recorded before the queue is looked at, so boxes answered by default show up in shown() too.
    m_shown.push_back(r);
    if (m_answers.empty())
        return firstAnswer(r.buttons);
    Answer a = m_answers.front();
    m_answers.pop_front();
    return a;
}

QStringList ScriptedPrompter::texts() const
{
    QStringList out;
    for (const auto& r : m_shown)
        out << r.text;
    return out;
}

namespace {
StderrPrompter g_stderr;
Prompter* g_prompter = &g_stderr;
}

Prompter& prompter() { return *g_prompter; }
void setPrompter(Prompter* p) { g_prompter = p ? p : &g_stderr; }

}  // namespace platform
