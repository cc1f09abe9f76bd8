#include "common/port_paths.h"

#include "common/modcomm.h"
#include "platform/registry/registry.h"
#include "tests/support/lib/temp_folders.h"

#include <gtest/gtest.h>

TEST(PortPaths, RegistryNamesTheDeviceOfAPortOtherwiseTheDefault)
{
    twtest::TempFolders folders;
    twreg::setRegistry(nullptr);
    const QString key = QStringLiteral("SOFTWARE\\Corvane\\Ports");
    twreg::registry().createKey(twreg::Root::LocalMachine, key);
    twreg::registry().writeText(twreg::Root::LocalMachine, key, "COM3", " /dev/ttyUSB0 ");
    twreg::registry().writeDword(twreg::Root::LocalMachine, key, "COM4", 7);
    tw::install_registry_port_paths();
    EXPECT_EQ(modCOMM::PortPath(3), "/dev/ttyUSB0");
    EXPECT_EQ(modCOMM::PortPath(1), "/dev/ttyS0");  // no value
    EXPECT_EQ(modCOMM::PortPath(4), "/dev/ttyS3");  // not a text
    modCOMM::setPortPathResolver({});
}
