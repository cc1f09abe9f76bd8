// A password the print system asks for on a thread of work (the end of a print, which hands the job
// to the print system there) is asked on the waiting thread, through the callback that thread set
// up (the print support's box), outside the waiting function; its answer and the user it named come
// back to the work. Once the print was stopped the question is not put. No print server is needed:
// the work asks the library itself, as its job submission would.
#include "platform/print/print_password_relay.h"
#include "twp/core/asking_wait.h"
#include "twp/core/on_thread.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <optional>
#include <string>
#include <thread>

namespace {

using PasswordCallback = const char* (*)(const char* prompt, void* http, const char* method, const char* resource,
                                         void* data);

// The print system's library, loaded here as the print support loads it in the program.
struct PrintSystem {
    void (*set_password_callback)(PasswordCallback, void*) = nullptr;
    const char* (*get_password)(const char*, void*, const char*, const char*) = nullptr;
    const char* (*user)() = nullptr;
    void (*set_user)(const char*) = nullptr;

    static const PrintSystem* load()
    {
        static const std::optional<PrintSystem> loaded = []() -> std::optional<PrintSystem> {
            void* library = dlopen("libcups.so.2", RTLD_NOW);
            if (!library)
                return std::nullopt;
            PrintSystem s;
            s.set_password_callback = reinterpret_cast<decltype(s.set_password_callback)>(
                dlsym(library, "cupsSetPasswordCB2"));
            s.get_password = reinterpret_cast<decltype(s.get_password)>(dlsym(library, "cupsGetPassword2"));
            s.user = reinterpret_cast<decltype(s.user)>(dlsym(library, "cupsUser"));
            s.set_user = reinterpret_cast<decltype(s.set_user)>(dlsym(library, "cupsSetUser"));
            if (!s.set_password_callback || !s.get_password || !s.user || !s.set_user)
                return std::nullopt;
            return s;
        }();
        return loaded ? &*loaded : nullptr;
    }
};

// The waiting thread's box: notes what it was asked and where, and answers as its user would.
struct Box {
    const PrintSystem* cups = nullptr;
    const char* answer = nullptr;  // nullptr: the user cancelled
    const char* names_user = nullptr;  // the user typed in the box, nullptr to leave the one shown
    const bool* inside_waiting = nullptr;
    int asked = 0;
    std::thread::id thread;
    bool asked_inside_waiting = false;
    std::string prompt;
    std::string method;
    std::string resource;
    void* http = nullptr;
};

const char* box_asks(const char* prompt, void* http, const char* method, const char* resource, void* data)
{
    auto& box = *static_cast<Box*>(data);
    ++box.asked;
    box.thread = std::this_thread::get_id();
    box.asked_inside_waiting = *box.inside_waiting;
    box.prompt = prompt ? prompt : "";
    box.method = method ? method : "";
    box.resource = resource ? resource : "";
    box.http = http;
    if (box.names_user)
        box.cups->set_user(box.names_user);
    return box.answer;
}

struct Case {
    const char* name;
    const char* answer;
    const char* names_user;
    bool stopped;  // the print was stopped before the question came
    std::optional<std::string> work_gets;
    std::string work_user_after;
};

TEST(PrintPassword, AQuestionOnTheWorkThreadIsAnsweredByTheWaitingThreadsBox)
{
    const PrintSystem* cups = PrintSystem::load();
    if (!cups)
        GTEST_SKIP() << "the print system's library is not installed";
    ASSERT_TRUE(platform::PrintPasswordRelay::available());

    const Case cases[] = {
        {"answered", "s3cret", nullptr, false, "s3cret", "earlier"},
        {"answered for another user", "pw-of-operator", "operator", false, "pw-of-operator", "operator"},
        {"cancelled in the box", nullptr, nullptr, false, std::nullopt, "earlier"},
        {"stopped before the question", "s3cret", "operator", true, std::nullopt, "earlier"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool inside_waiting = false;
        Box box;
        box.cups = cups;
        box.answer = c.answer;
        box.names_user = c.names_user;
        box.inside_waiting = &inside_waiting;
        // An earlier answer on this thread named the user the print goes as.
        cups->set_user("earlier");
        cups->set_password_callback(&box_asks, &box);

        // The waiting function of a print runs the windows' events, user input held back.
        core::AskingWait wait(
            [&inside_waiting] {
                inside_waiting = true;
                std::this_thread::yield();
                inside_waiting = false;
            },
            [&c] { return !c.stopped; });
        platform::PrintPasswordRelay relay([&wait](const std::function<void()>& q) { return wait.ask(q); });
        int connection = 0;
        std::string work_user_before;
        std::optional<std::string> work_gets;
        std::string work_user_after;
        core::on_thread(
            [&] {
                const platform::PrintPasswordRelay::Here here(relay);
                work_user_before = cups->user();
                const char* got = cups->get_password("Password for earlier on printhost? ", &connection, "POST",
                                                     "/printers/q");
                if (got)
                    work_gets = got;
                work_user_after = cups->user();
            },
            [&wait] { wait.end(); }, [&wait] { wait.wait(); });

        EXPECT_EQ(work_user_before, "earlier");
        EXPECT_EQ(work_gets, c.work_gets);
        EXPECT_EQ(work_user_after, c.work_user_after);
        if (c.stopped) {
            EXPECT_EQ(box.asked, 0);
        } else {
            EXPECT_EQ(box.asked, 1);
            EXPECT_EQ(box.thread, std::this_thread::get_id());
            EXPECT_FALSE(box.asked_inside_waiting);
            EXPECT_EQ(box.prompt, "Password for earlier on printhost? ");
            EXPECT_EQ(box.method, "POST");
            EXPECT_EQ(box.resource, "/printers/q");
            EXPECT_EQ(box.http, &connection);
        }
        cups->set_password_callback(nullptr, nullptr);
        cups->set_user(nullptr);
    }
}

}  // namespace
