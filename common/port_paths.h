#pragma once
// Where the programs find COM n: the text value "COM<n>" of the key SOFTWARE\Corvane\Ports under
// HKEY_LOCAL_MACHINE names its device ("/dev/ttyUSB0"); without one, modCOMM's default
// /dev/ttyS<n-1>. Read at every open, so a changed mapping applies from the next open on.
namespace modCOMM {

// Installs this lookup as modCOMM's port path resolver.
void install_registry_port_paths();

}  // namespace modCOMM
