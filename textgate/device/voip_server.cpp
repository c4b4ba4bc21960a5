/*
 * Runs a gateway's TCP connection under the shared command machine. InitDevice empties the queue,
 * puts a login entry at its front and connects; ReadGateway then feeds received bytes to the base
 * class, whose parser fills that entry with an answer for each prompt. The device is open but not
 * ready until login and init commands are done. A lost connection or failed send ends in
 * CloseDevice, which also clears LoggedIn.
 */
#include "textgate/device/voip_server.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "textgate/device/tcp_link.h"

namespace textgate {

k_voip_server::~k_voip_server() {
    CloseDevice();
}

bool k_voip_server::StartThread() {
    LoggedIn = false;
    socket_ = -1;
    // Init has written the row's state (not open) already.
    return k_textgate_base_class::StartThread();
}

bool k_voip_server::InitDevice() {
    {
        sys::CriticalSectionGuard g(QueueLock, "PROGRAM: InitDevice k_voip_server", BusyLogger());
        // Commands and text left from an earlier connection would be matched with the new one's
        // answers.
        DropAllCommands();
        ClearInBuffer();
        DeviceCommand login;
        login.Kind = kLogin;
        // Has no text yet: TakeLoginPrompts supplies it when a prompt comes.
        Commands.push_front(std::move(login));
    }
    if (!Connect())
        return false;
    WorkEvent.Set();
    return true;
}

bool k_voip_server::Connect() {
    if (const int old = socket_.exchange(-1); old >= 0)
        ::close(old);
    const int fd =
        TcpConnectDevice(row.PortName, row.ServerAddress, row.ServerPort,
                         {"Используем IP адрес для подключения.", "Используем DNS имя для подключения.",
                          "Error: Невозможно создать сокет для устройства: ",
                          "Устройство " + row.PortName + " успешно подключено."});
    if (fd < 0)
        return false;
    socket_ = fd;
    SetDeviceState(true, true);
    return true;
}

int k_voip_server::SendData(const char* bytes, std::size_t count) {
    if (!IsOpen || socket_ < 0)
        return 0;
    int error = 0;
    if (!TcpSendAll(socket_, bytes, count, error)) {
        DeviceLog.Write(sk::LogTimeStamp() + " Ошибка отправки данных:" + std::to_string(error) + "\r\n");
        // Part of the command may already be out, so the connection is given up rather than
        // reused.
        CloseDevice();
        return 0;
    }
    return static_cast<int>(count);
}

bool k_voip_server::CloseDevice() {
    if (!IsOpen && socket_ < 0)
        return true;
    // exchange hands the descriptor to one caller only, so it is not closed twice.
    if (const int fd = socket_.exchange(-1); fd >= 0)
        ::close(fd);
    IsOpen = false;
    LoggedIn = false;
    host_.Repaint();
    DeviceLog.Write("Соединение закрыто: " + row.PortName + " " + sk::LogTimeStamp() + "\r\n");
    return true;
}

bool k_voip_server::ReadGateway() {
    if (!IsOpen || socket_ < 0)
        return false;
    char buf[4096];
    const ssize_t n = ::recv(socket_, buf, sizeof buf, MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EINTR))
        return false;
    // 0 means that the peer closed the connection in an orderly way; it is no error, so errno says
    // nothing.
    if (n == 0) {
        CloseDevice();
        DeviceLog.Write(sk::LogTimeStamp() + " Соединение закрыто удаленной стороной.\r\n");
        return false;
    }
    if (n < 0) {
        // Saved first, as closing may change errno.
        const int error = errno;
        CloseDevice();
        DeviceLog.Write(sk::LogTimeStamp() + " Ошибка получения данных:" + std::to_string(error) + "\r\n");
        return false;
    }
    // The login answers pass here too: a gateway echoes the password, so only the kind's
    // own data log shows the bytes, never the service log.
    DataLogLine("IN: ", std::string_view(buf, static_cast<std::size_t>(n)));
    TakeInput(buf, static_cast<std::size_t>(n));
    return true;
}

void k_voip_server::LogOpenFailure() {
    Log("Error: Невозможно открыть порт: " + row.PortName, 0);
}

}  // namespace textgate
