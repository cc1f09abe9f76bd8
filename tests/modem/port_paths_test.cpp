/*
 * Checks that a port's device path comes from the registry value named after it, and that a
 * missing value or one that is not text gives the default path instead.
 */
#include "common/port_paths.h"

#include "common/modcomm.h"
#include "platform/registry/registry.h"
#include "tests/support/lib/temp_folders.h"

#include <gtest/gtest.h>

TEST(PortPaths, RegistryNamesTheDeviceOfAPortOtherwiseTheDefault)
{
    twtest::TempFolders folders;
    platform::reg::setRegistry(nullptr);
    const QString key = QStringLiteral("SOFTWARE\\Corvane\\Ports");
    platform::reg::registry().createKey(platform::reg::Root::LocalMachine, key);
    // The blanks around the path are expected to be trimmed.
    platform::reg::registry().writeText(platform::reg::Root::LocalMachine, key, "COM3", " /dev/ttyUSB0 ");
    platform::reg::registry().writeDword(platform::reg::Root::LocalMachine, key, "COM4", 7);
    common::install_registry_port_paths();
    EXPECT_EQ(common::modCOMM::PortPath(3), "/dev/ttyUSB0");
    EXPECT_EQ(common::modCOMM::PortPath(1), "/dev/ttyS0");  // no value
    EXPECT_EQ(common::modCOMM::PortPath(4), "/dev/ttyS3");  // not a text
    common::modCOMM::setPortPathResolver({});
}
