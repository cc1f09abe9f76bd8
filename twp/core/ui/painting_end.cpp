#include "twp/core/ui/painting_end.h"

#include "platform/print/print_password_relay.h"
#include "twp/core/asking_wait.h"
#include "twp/core/on_thread.h"

#include <QPainter>
#include <QPrinter>
#include <optional>
#include <system_error>

namespace core {

bool end_painting(QPainter& p, const std::function<void()>& waiting, const std::function<bool()>& may_ask)
{
    // To a printer the end hands the job to the print system, which may ask for a password.
    const auto* printer = dynamic_cast<const QPrinter*>(p.device());
    const bool to_print_system = printer && printer->outputFormat() == QPrinter::NativeFormat
        && printer->outputFileName().isEmpty();
    if (!waiting || (to_print_system && !platform::PrintPasswordRelay::available()))
        return p.end();
    // Qt paints on a printer from any thread; the fonts the file takes come from font engines this
    // thread's font cache keeps while the painter holds them.
    AskingWait wait(waiting, may_ask);
    platform::PrintPasswordRelay relay([&wait](const std::function<void()>& question) { return wait.ask(question); });
    bool painted = false;
    bool begun = false;
    try {
        on_thread(
            [&] {
                begun = true;
                std::optional<platform::PrintPasswordRelay::Here> here;
                if (to_print_system)
                    here.emplace(relay);
                painted = p.end();
            },
            [&wait] { wait.end(); }, [&wait] { wait.wait(); });
        return painted;
    } catch (const std::system_error&) {
        // Once the thread ran (it is joined by now), the painter has ended there, and this came
        // from the wait.
        if (begun)
            throw;
        // No thread could be made: the painter is as it was, and ends here.
    }
    return p.end();
}

}  // namespace core
