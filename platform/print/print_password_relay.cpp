#include "platform/print/print_password_relay.h"

#include <dlfcn.h>
#include <mutex>
#include <optional>

namespace platform {

namespace {

// The print system's password callback (its connection passed on as it came).
using PasswordCallback = const char* (*)(const char* prompt, void* http, const char* method, const char* resource,
                                         void* data);

// What is used of the print system's library.
struct PrintSystem {
    void (*set_password_callback)(PasswordCallback, void*) = nullptr;
    const char* (*get_password)(const char* prompt, void* http, const char* method, const char* resource) = nullptr;
    const char* (*user)() = nullptr;
    void (*set_user)(const char*) = nullptr;
};

template <class F> void look_up(void* library, const char* name, F& f)
{
    f = reinterpret_cast<F>(dlsym(library, name));
}

// The library as the program loaded it, or nullptr when it has not. Looked for again until found:
// the print support loads it with its first printer.
const PrintSystem* print_system()
{
    static std::mutex mutex;
    static std::optional<PrintSystem> found;
    const std::lock_guard lock(mutex);
    if (found)
        return &*found;
    void* library = dlopen("libcups.so.2", RTLD_LAZY | RTLD_NOLOAD);
    if (!library)
        return nullptr;
    PrintSystem s;
    look_up(library, "cupsSetPasswordCB2", s.set_password_callback);
    look_up(library, "cupsGetPassword2", s.get_password);
    look_up(library, "cupsUser", s.user);
    look_up(library, "cupsSetUser", s.set_user);
    if (!s.set_password_callback || !s.get_password || !s.user || !s.set_user) {
        dlclose(library);
        return nullptr;
    }
    // The library stays open from here on: a thread of work may call it at any time.
    found = s;
    return &*found;
}

}  // namespace

bool PrintPasswordRelay::available() { return print_system() != nullptr; }

PrintPasswordRelay::PrintPasswordRelay(PutThere put_there) : m_put_there(std::move(put_there))
{
    if (const PrintSystem* cups = print_system()) {
        if (const char* user = cups->user()) {
            m_user = user;
            m_user_known = true;
        }
    }
}

PrintPasswordRelay::Here::Here(PrintPasswordRelay& relay)
{
    const PrintSystem* cups = print_system();
    if (!cups)
        return;
    if (relay.m_user_known)
        cups->set_user(relay.m_user.c_str());
    cups->set_password_callback(&PrintPasswordRelay::ask, &relay);
    m_installed = true;
}

PrintPasswordRelay::Here::~Here()
{
    // Back to the library's own callback for whatever this thread does later.
    if (m_installed)
        print_system()->set_password_callback(nullptr, nullptr);
}

const char* PrintPasswordRelay::ask(const char* prompt, void* http, const char* method, const char* resource,
                                    void* data)
{
    auto& relay = *static_cast<PrintPasswordRelay*>(data);
    const PrintSystem* cups = print_system();
    // Asked there, through that thread's callback, which may name another user too (the library
    // asks for that user's password and sends the job as that user): both come back here. The
    // connection is this thread's; it is not used here while the question is out.
    std::optional<std::string> answer;
    std::optional<std::string> user;
    const bool put = relay.m_put_there([&] {
        if (const char* a = cups->get_password(prompt, http, method, resource))
            answer = a;
        if (const char* u = cups->user())
            user = u;
    });
    if (!put)
        return nullptr;
    if (user)
        cups->set_user(user->c_str());
    if (!answer)
        return nullptr;
    relay.m_answer = std::move(*answer);
    return relay.m_answer.c_str();
}

}  // namespace platform
