#pragma once
// The one message-box function of both programs. The main program installs a Widgets prompter,
// the engine one that writes to standard error (and shows a box only where a display exists),
// tests a scripted one, so that no test ever blocks on a modal box.
#include <QString>
#include <QStringList>
#include <deque>
#include <optional>
#include <vector>

namespace platform {

enum class Buttons { Ok, OkCancel, YesNo, YesNoCancel, RetryCancel, AbortRetryIgnore };
enum class Icon { None, Information, Warning, Critical, Question };
enum class Answer { Ok, Cancel, Yes, No, Retry, Abort, Ignore };

struct PromptRequest {
    QString title;
    QString text;
    Buttons buttons = Buttons::Ok;
    Icon icon = Icon::None;
    // The button that has the focus and answers Enter; unset: the first. A question whose Yes
    // cannot be undone defaults to No, so that typing on into a box that popped up answers nothing.
    std::optional<Answer> default_answer;
};

class Prompter {
public:
    virtual ~Prompter() = default;
    virtual Answer ask(const PromptRequest& r) = 0;
};

// Writes the box to standard error and answers with the first button (OK, Yes, Retry...).
class StderrPrompter : public Prompter {
public:
    Answer ask(const PromptRequest& r) override;
};

// For tests of whole programs: appends "title<TAB>text" of every box to a file and answers with
// the first button. A program installs it when $TWP_PROMPT_LOG names a file, so an end-to-end test
// can read what a user would have been shown without a box ever blocking.
class FilePrompter : public Prompter {
public:
    explicit FilePrompter(QString path) : m_path(std::move(path)) {}
    Answer ask(const PromptRequest& r) override;

private:
    QString m_path;
};

// The FilePrompter of $TWP_PROMPT_LOG, or nullptr when the variable is unset.
Prompter* promptLogFromEnvironment();

// For tests: records every box and answers from a queue (the first button when it runs dry).
class ScriptedPrompter : public Prompter {
public:
    Answer ask(const PromptRequest& r) override;
    void script(std::initializer_list<Answer> answers) { m_answers.insert(m_answers.end(), answers); }
    const std::vector<PromptRequest>& shown() const { return m_shown; }
    QStringList texts() const;
    void clear()
    {
        m_shown.clear();
        m_answers.clear();
    }

private:
    std::deque<Answer> m_answers;
    std::vector<PromptRequest> m_shown;
};

Prompter& prompter();
void setPrompter(Prompter* p);  // nullptr restores the standard-error prompter

inline Answer msgbox(const QString& text, Buttons b = Buttons::Ok, const QString& title = {}, Icon icon = Icon::None,
                     std::optional<Answer> default_answer = std::nullopt)
{
    return prompter().ask({title, text, b, icon, default_answer});
}

Answer firstAnswer(Buttons b);

}  // namespace platform
