#include "common/port_paths.h"

#include "common/modcomm.h"
#include "platform/registry/registry.h"

namespace modCOMM {

void install_registry_port_paths()
{
    setPortPathResolver([](int comNumber) {
        const twreg::Value v = twreg::registry().readValue(twreg::Root::LocalMachine, QStringLiteral("SOFTWARE\\Corvane\\Ports"),
                                                           QStringLiteral("COM") + QString::number(comNumber));
        return v.isText() ? v.text.trimmed() : QString();
    });
}

}  // namespace modCOMM
