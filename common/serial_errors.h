#pragma once
// How a failure of a serial port reaches an error policy. The serial module itself returns status
// codes and raises nothing; a caller that cannot go on without the port (a modem sender, the modem
// dialogue) raises a SerialError, and the engine's error routine retries it as a modem error:
// every number from 8000 to 8020 belongs to that class, whatever raised it.
//
//   8000  PortError      any other failure of the port
//   8001  OpenFailed     the port (its device) cannot be opened or is held by another program
//   8002  SetupFailed    speed, framing or time-outs cannot be set
//   8003  NotOpen        the port is not open
//   8004  ReadFailed     a read from the port failed
//   8005  WriteFailed    a write to the port failed or did not complete
//   8006  LineFailed     the modem lines (DTR, RTS, carrier) cannot be set or read
//   8007..8020           free for further conditions
#include "platform/seams/tw_error.h"

namespace common::serial {
constexpr int First = 8000;
constexpr int Last = 8020;
constexpr int PortError = 8000;
constexpr int OpenFailed = 8001;
constexpr int SetupFailed = 8002;
constexpr int NotOpen = 8003;
constexpr int ReadFailed = 8004;
constexpr int WriteFailed = 8005;
constexpr int LineFailed = 8006;

constexpr bool isSerialError(int number) { return number >= First && number <= Last; }
}  // namespace common::serial

namespace common {

class SerialError : public platform::TwError {
public:
    // number must be one of serial::First..serial::Last (anything else becomes PortError).
    SerialError(int number, const QString& description)
        : platform::TwError(serial::isSerialError(number) ? number : serial::PortError, description)
    {
    }
};

}  // namespace common
