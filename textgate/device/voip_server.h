// A network GSM gateway: a TCP connection, a short login that chooses one of its modules,
// then the same AT machine as a serial modem.
#pragma once

#include "textgate/device/device.h"

namespace textgate {

class k_voip_server final : public k_textgate_base_class {
  public:
    using k_textgate_base_class::k_textgate_base_class;
    ~k_voip_server() override;

    bool StartThread() override;
    bool InitDevice() override;
    int SendData(const char* bytes, std::size_t count) override;
    bool CloseDevice() override;

    bool Connect();
    bool ReadGateway();

  protected:
    int InputFd() const override { return socket_; }
    void OnInput() override { ReadGateway(); }
    void OnPeriodicTimer() override {
        if (LoggedIn)
            PushCheckNewSMSCommand();
    }
    void LogOpenFailure() override;
    int OpenRetryMs() const override { return 1000; }
    std::string ThreadFailureLine() const override {
        return "Error: Невозможно создать поток для устройства " + row.PortName;
    }
    const char* ThreadStopLines(bool stopped) const override {
        return stopped ? "Поток для VOIPThread порта остановлен"
                       : "Error: Невозможно остановить поток VOIPThread порта";
    }

  private:
    std::atomic<int> socket_{-1};
};

}  // namespace textgate
