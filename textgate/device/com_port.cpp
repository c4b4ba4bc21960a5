#include "textgate/device/com_port.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace textgate {

namespace {

speed_t SpeedOf(int baud) {
    switch (baud) {
        case 1200:
            return B1200;
        case 2400:
            return B2400;
        case 4800:
            return B4800;
        case 9600:
            return B9600;
        case 19200:
            return B19200;
        case 38400:
            return B38400;
        case 57600:
            return B57600;
        case 115200:
            return B115200;
        case 230400:
            return B230400;
        case 460800:
            return B460800;
        case 921600:
            return B921600;
        default:
            return 0;
    }
}

}  // namespace

k_COM_port::~k_COM_port() {
    CloseDevice();
}

bool k_COM_port::StartThread() {
    port_ = -1;
    // Init has written the row's state (not open) already.
    return k_textgate_base_class::StartThread();
}

bool k_COM_port::OpenCOMPort(const std::string& portName) {
    const int fd = ::open(portName.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    termios tio{};
    if (::tcgetattr(fd, &tio) != 0) {
        Log("COMPort: could not retrieve serial port state.", 0);
        ::close(fd);
        return false;
    }
    // Raw bytes, 8 data bits; parity, stop bits and flow control stay as the driver has them.
    ::cfmakeraw(&tio);
    tio.c_cflag &= ~CSIZE;
    tio.c_cflag |= CS8 | CREAD | CLOCAL;
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    if (row.BaudRate != 0) {
        if (const speed_t speed = SpeedOf(row.BaudRate)) {
            ::cfsetispeed(&tio, speed);
            ::cfsetospeed(&tio, speed);
        } else {
            Log("COMPort: unsupported speed " + std::to_string(row.BaudRate) + " for " + row.PortName, 0);
        }
    }
    ::tcsetattr(fd, TCSANOW, &tio);
    ::tcflush(fd, TCIOFLUSH);
    int dtr = TIOCM_DTR;
    // A pseudo-terminal has no modem lines; a real port raises DTR.
    (void)::ioctl(fd, TIOCMBIS, &dtr);
    port_ = fd;
    SetDeviceState(true, NotReady);
    host_.Repaint();
    return true;
}

bool k_COM_port::InitDevice() {
    {
        sys::CriticalSectionGuard g(QueueLock);
        ClearInBuffer();
    }
    if (!OpenCOMPort(row.COMPortName))
        return false;
    {
        // A command that went out on the port before it closed is never answered on the
        // port opened now; left in flight it would hold the queue until its time-out, and
        // for good when that time-out fell while the port was still closed.
        sys::CriticalSectionGuard g(QueueLock);
        bool inFlight = false;
        for (DeviceCommand& c : Commands) {
            if (c.State != kWaiting) {
                c.State = kWaiting;
                inFlight = true;
            }
        }
        if (inFlight)
            CancelCommandTimeout();
    }
    PushATInitCommand();
    return true;
}

int k_COM_port::SendData(const char* bytes, std::size_t count) {
    const int fd = port_;
    if (fd < 0)
        return 0;
    std::size_t done = 0;
    // The port is non-blocking: a full driver queue is waited out for up to a second.
    for (int waited = 0; done < count && waited < 1000;) {
        const ssize_t n = ::write(fd, bytes + done, count - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            ::usleep(10000);
            waited += 10;
        } else {
            break;
        }
    }
    if (done < count) {
        ::tcflush(fd, TCIOFLUSH);
        CloseDevice();
        return 0;
    }
    return static_cast<int>(done);
}

bool k_COM_port::CloseDevice() {
    DeviceLog.Write("COM PORT CLOSED: " + sk::LogTimeStamp() + "\r\n");
    bool ok = true;
    const int fd = port_.exchange(-1);
    if (fd >= 0) {
        int dtr = TIOCM_DTR;
        (void)::ioctl(fd, TIOCMBIC, &dtr);
        ::tcflush(fd, TCIOFLUSH);
        ok = ::close(fd) == 0;
    }
    IsOpen = false;
    host_.Repaint();
    return ok;
}

bool k_COM_port::ReadPort() {
    if (!IsOpen)
        return false;
    const int fd = port_;
    if (fd < 0)
        return false;
    char buf[4096];
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && (errno == EAGAIN || errno == EINTR))
        return false;
    if (n <= 0) {
        // The modem is gone (unplugged, or the other side of the line closed).
        CloseDevice();
        return false;
    }
    DataLogLine("IN: ", std::string_view(buf, static_cast<std::size_t>(n)));
    TakeInput(buf, static_cast<std::size_t>(n));
    if (sk::AdvancedLog() > 0)
        DeviceLog.Write("ResultBuf: " + InBufferSnapshot() + "\r\n");
    return true;
}

void k_COM_port::LogOpenFailure() {
    Log("Error: Невозможно открыть порт: " + row.COMPortName, 0);
}

}  // namespace textgate
