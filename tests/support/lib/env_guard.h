/*
 * set() and unset() note a variable's state before its first change and the destructor writes it
 * back, with nullopt standing for a variable that was not set.
 */
#pragma once
// Sets environment variables for one test and puts the old values back afterwards.
#include <QByteArray>
#include <map>
#include <optional>

namespace twtest {

class EnvGuard {
public:
    ~EnvGuard()
    {
        for (const auto& [name, old] : m_saved) {
            if (old)
                qputenv(name.constData(), *old);
            else
                qunsetenv(name.constData());
        }
    }
    void set(const char* name, const QByteArray& value)
    {
        save(name);
        qputenv(name, value);
    }
    void unset(const char* name)
    {
        save(name);
        qunsetenv(name);
    }

private:
    void save(const char* name)
    {
        // Only the first change saves: after set() and then unset() of one name, the value from
        // before both comes back.
        if (m_saved.count(name))
            return;
        m_saved[name] = qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt;
    }
    std::map<QByteArray, std::optional<QByteArray>> m_saved;
};

}  // namespace twtest
