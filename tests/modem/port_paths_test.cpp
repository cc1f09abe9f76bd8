// COM numbers mapped to devices through the registry.
#include "modem_fixture.h"

#include "common/port_paths.h"
#include "platform/registry/file_registry.h"

#include <QTemporaryDir>

TEST(PortPaths, TheRegistryNamesTheDeviceOfAComNumber)
{
    QTemporaryDir dir;
    twreg::FileRegistry store(dir.filePath(QStringLiteral("machine.reg")), dir.filePath(QStringLiteral("user.reg")));
    twreg::setRegistry(&store);
    ASSERT_EQ(store.createKey(twreg::Root::LocalMachine, QStringLiteral("SOFTWARE\\Corvane\\Ports")), twreg::Status::Ok);
    store.writeText(twreg::Root::LocalMachine, QStringLiteral("SOFTWARE\\Corvane\\Ports"), QStringLiteral("COM3"),
                    QStringLiteral(" /dev/ttyUSB0 "));
    modCOMM::install_registry_port_paths();

    EXPECT_EQ(modCOMM::PortPath(3), "/dev/ttyUSB0");
    EXPECT_EQ(modCOMM::PortPath(1), "/dev/ttyS0");
    EXPECT_EQ(modCOMM::DevicePath(QStringLiteral("\\\\.\\COM3")), "/dev/ttyUSB0");

    modCOMM::setPortPathResolver({});
    twreg::setRegistry(nullptr);
}
