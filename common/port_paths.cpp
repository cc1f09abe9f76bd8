/*
 * Gives modCOMM a resolver that reads the registry afresh at each call, so port 3 is looked up as
 * COM3.
 */
#include "common/port_paths.h"

#include "common/modcomm.h"
#include "platform/registry/registry.h"

namespace common {

void install_registry_port_paths()
{
    common::modCOMM::setPortPathResolver([](int n) -> QString {
        const platform::reg::Value v = platform::reg::registry().readValue(platform::reg::Root::LocalMachine,
                                                                           QStringLiteral("SOFTWARE\\Corvane\\Ports"),
                                                                           QStringLiteral("COM%1").arg(n));
        // A missing or non-text value gives a null string.
        return v.isText() ? v.text.trimmed() : QString();
    });
}

}  // namespace common
