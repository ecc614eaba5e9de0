// The start of our Winsock 2 library (see WinSock2.h): WSAStartup and
// WSACleanup keep a process-wide count of starts, and every call but the
// byte-order helpers asks Started first.
#pragma once

namespace platform::ws2 {

// True while the library is started; else records WSANOTINITIALISED.
bool Started();

}  // namespace platform::ws2
