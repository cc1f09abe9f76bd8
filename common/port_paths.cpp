#include "common/port_paths.h"

#include "common/modcomm.h"
#include "platform/registry/registry.h"

namespace tw {

void install_registry_port_paths()
{
    modCOMM::setPortPathResolver([](int n) -> QString {
        const twreg::Value v = twreg::registry().readValue(twreg::Root::LocalMachine,
                                                           QStringLiteral("SOFTWARE\\Corvane\\Ports"),
                                                           QStringLiteral("COM%1").arg(n));
        return v.isText() ? v.text.trimmed() : QString();
    });
}

}  // namespace tw
