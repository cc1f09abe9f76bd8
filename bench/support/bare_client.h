#pragma once
// A plain client of the bench's own: the same conversation the engine holds with a peer, on a bare
// blocking socket, with nothing else to do (no queue, no log, no message to build). Its CPU time a
// message is the cheapest a conversation can cost on the machine at hand in the same round, and
// so the yardstick the engine's own CPU time is held to: a figure of another round or of another
// machine's speed would mean nothing beside it.
//
// The bench's own program runs it: started again with "--bare-client PORT COUNT", it holds COUNT
// conversations and prints "cpu_ms <figure>", its CPU time a message over its loop alone.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <arpa/inet.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace bench {

// One command and the first digit of the reply it must get ('2' or '3'); an empty command only
// reads a reply (the greeting).
struct Exchange {
    QByteArray command;
    char reply = '2';
};

struct Conversation {
    std::vector<Exchange> open;  // from the greeting on, once a session
    std::vector<Exchange> each;  // once a message
    std::vector<Exchange> close;  // before the session is closed
    bool sessionPerMessage = false;  // a session a message (as the engine's mail), or one for all (pages)
};

namespace detail {

class LineSocket {
public:
    explicit LineSocket(quint16 port)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (m_fd < 0 || ::connect(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            std::fprintf(stderr, "bare client: no connection to port %u\n", unsigned(port));
            std::exit(3);
        }
        const int one = 1;
        ::setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    }
    ~LineSocket() { ::close(m_fd); }

    // Sends the command (when there is one) and reads its reply, up to the last line of a
    // several-line reply ("250-..." lines go on, "250 ..." ends it).
    void exchange(const Exchange& e)
    {
        if (!e.command.isEmpty()) {
            const QByteArray line = e.command + "\r\n";
            for (qsizetype sent = 0; sent < line.size();) {
                const ssize_t n = ::send(m_fd, line.constData() + sent, size_t(line.size() - sent), MSG_NOSIGNAL);
                if (n <= 0)
                    fail(e, "the peer hung up");
                sent += n;
            }
        }
        for (;;) {
            const QByteArray reply = readLine(e);
            if (reply.size() < 4 || reply.at(3) != '-') {
                if (reply.isEmpty() || reply.at(0) != e.reply)
                    fail(e, reply.constData());
                return;
            }
        }
    }

private:
    QByteArray readLine(const Exchange& e)
    {
        for (;;) {
            const qsizetype end = m_buffer.indexOf('\n');
            if (end >= 0) {
                const QByteArray line = m_buffer.left(end).trimmed();
                m_buffer.remove(0, end + 1);
                return line;
            }
            char chunk[4096];
            const ssize_t n = ::recv(m_fd, chunk, sizeof chunk, 0);
            if (n <= 0)
                fail(e, "the peer hung up");
            m_buffer.append(chunk, n);
        }
    }

    [[noreturn]] static void fail(const Exchange& e, const char* reply)
    {
        std::fprintf(stderr, "bare client: %s: %s\n", e.command.left(40).constData(), reply);
        std::exit(3);
    }

    int m_fd = -1;
    QByteArray m_buffer;
};

inline void exchangeAll(LineSocket& s, const std::vector<Exchange>& list)
{
    for (const Exchange& e : list)
        s.exchange(e);
}

inline double cpuMs()
{
    rusage r{};
    ::getrusage(RUSAGE_SELF, &r);
    return (r.ru_utime.tv_sec + r.ru_stime.tv_sec) * 1e3 + (r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e3;
}

}  // namespace detail

inline bool isBareClient(int argc, char** argv) { return argc == 4 && !std::strcmp(argv[1], "--bare-client"); }

// The command line the bench starts itself with to hold count conversations on the port.
inline QStringList bareClientArgs(quint16 port, int count)
{
    return {QStringLiteral("--bare-client"), QString::number(port), QString::number(count)};
}

// The bench's main when isBareClient: count conversations, then "cpu_ms <figure>".
inline int bareClientMain(const Conversation& c, char** argv)
{
    const auto port = quint16(std::atoi(argv[2]));
    const int count = std::max(1, std::atoi(argv[3]));
    const Exchange greeting{QByteArray(), '2'};
    const double start = detail::cpuMs();
    if (c.sessionPerMessage) {
        for (int i = 0; i < count; ++i) {
            detail::LineSocket s(port);
            s.exchange(greeting);
            detail::exchangeAll(s, c.open);
            detail::exchangeAll(s, c.each);
            detail::exchangeAll(s, c.close);
        }
    } else {
        detail::LineSocket s(port);
        s.exchange(greeting);
        detail::exchangeAll(s, c.open);
        for (int i = 0; i < count; ++i)
            detail::exchangeAll(s, c.each);
        detail::exchangeAll(s, c.close);
    }
    std::printf("cpu_ms %f\n", (detail::cpuMs() - start) / count);
    return 0;
}

}  // namespace bench
