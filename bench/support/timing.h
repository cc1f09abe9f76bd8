#pragma once
// How the benches take their figures: the median of several rounds, and Debian's sqlite3 program
// timed on the same file as the yardstick our own code is held against.
#include <QElapsedTimer>
#include <QProcess>
#include <QString>
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace bench {

inline double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// "min/median/max" of the rounds, each with `decimals` places.
inline std::string spread(std::vector<double> v, int decimals = 3)
{
    if (v.empty())
        return "-";
    std::sort(v.begin(), v.end());
    char out[96];
    std::snprintf(out, sizeof out, "%.*f/%.*f/%.*f", decimals, v.front(), decimals, v[v.size() / 2], decimals,
                  v.back());
    return out;
}

// Seconds sqlite3 takes to run sql on the file at path, start-up included; its complaint, if any,
// goes to stderr.
inline double sqlite3Seconds(const QString& path, const QString& sql)
{
    QElapsedTimer t;
    t.start();
    QProcess p;
    p.start(QStringLiteral("sqlite3"), {path, sql});
    p.waitForFinished(-1);
    const double s = t.nsecsElapsed() / 1e9;
    if (p.exitCode() != 0)
        std::fprintf(stderr, "sqlite3: %s\n", p.readAllStandardError().constData());
    return s;
}

}  // namespace bench
