#pragma once
// The print system's password questions asked on a thread of work, put to the thread that can
// answer them. The print system's library keeps its password callback once per thread, and the
// print support sets up one for the window's thread alone (a box that asks user and password);
// on any other thread the library would read the password from the console, and a job handed to
// it there could wait for that for good. The library is reached as the program loaded it (the
// print support loads it with its printers): when it is not loaded, nothing can ask.
#include <functional>
#include <string>

namespace platform {

class PrintPasswordRelay {
public:
    // Runs the question on the answering thread and returns once it has run there; false when it
    // was not put (the print was stopped meanwhile): the print system gets no password then.
    using PutThere = std::function<bool(const std::function<void()>& question)>;

    // True when the print system's library is loaded in the program.
    static bool available();

    // Made on the answering thread: the user named there (by an earlier answer) goes with the
    // work, as it would had the work run there.
    explicit PrintPasswordRelay(PutThere put_there);
    PrintPasswordRelay(const PrintPasswordRelay&) = delete;
    PrintPasswordRelay& operator=(const PrintPasswordRelay&) = delete;

    // While one lives on a thread of work, the password questions asked on that thread go to the
    // answering thread's callback, and the user and password it answers come back. Made and let
    // go on the same thread; the relay outlives it.
    class Here {
    public:
        explicit Here(PrintPasswordRelay& relay);
        ~Here();
        Here(const Here&) = delete;
        Here& operator=(const Here&) = delete;

    private:
        bool m_installed = false;
    };

private:
    static const char* ask(const char* prompt, void* http, const char* method, const char* resource, void* data);

    PutThere m_put_there;
    bool m_user_known = false;
    std::string m_user;
    // The last answer, kept: the library reads the password after the callback returned.
    std::string m_answer;
};

}  // namespace platform
