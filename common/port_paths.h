#pragma once
// Serial ports by number: COM n is /dev/ttyS<n-1> unless the registry key SOFTWARE\Corvane\Ports
// names another device in its value COM<n> (a USB modem is /dev/ttyUSB0 or /dev/ttyACM0).
namespace common {

// Makes modCOMM look port paths up in the registry; both programs call it at their start.
void install_registry_port_paths();

}  // namespace common
