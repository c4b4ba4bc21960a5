// The TCP connection of a network gateway or an SMPP centre.
#pragma once

#include <atomic>
#include <string>

namespace textgate {

struct ConnectLines {
    const char* byAddress;      // "Используем IP адрес для подключения."
    const char* byName;         // "Используем DNS имя для подключения."
    const char* socketFailure;  // followed by the device's name
    std::string connected;      // the whole line
};

struct ConnectResult {
    int fd = -1;
    // Set when it failed: what went wrong and the error code.
    enum Failure { kNone, kSocket, kResolve, kConnect } failure = kNone;
    int error = 0;
};

// Connects to the address (dotted IPv4, used as it is, or a host name whose first address
// is taken) and port, waiting at most `timeoutMs`. Logs which form was used.
ConnectResult TcpConnect(const std::string& address, int port, int timeoutMs, const ConnectLines& lines);

// TcpConnect for a device, logging why it failed; the socket, or -1.
int TcpConnectDevice(const std::string& portName, const std::string& address, int port,
                     const ConnectLines& lines);

// Sends every byte (waiting up to a second for a full socket buffer); false on an error,
// with the error code in `error`.
bool TcpSendAll(int fd, const char* bytes, std::size_t count, int& error);

}  // namespace textgate
