// A GSM modem on a serial port: the port opened raw at 8 data bits with DTR raised, bytes
// moved between the port and the base class.
#pragma once

#include "textgate/device/device.h"

namespace textgate {

class k_COM_port final : public k_textgate_base_class {
  public:
    using k_textgate_base_class::k_textgate_base_class;
    ~k_COM_port() override;

    bool StartThread() override;
    bool InitDevice() override;
    int SendData(const char* bytes, std::size_t count) override;
    bool CloseDevice() override;

    bool OpenCOMPort(const std::string& portName);
    bool ReadPort();

  protected:
    int InputFd() const override { return port_; }
    void OnInput() override { ReadPort(); }
    void LogOpenFailure() override;
    std::string ThreadFailureLine() const override {
        return "Error: Невозможно создать поток для отправки AT команд в COM порт";
    }
    const char* ThreadStopLines(bool stopped) const override {
        return stopped ? "Error: Поток для COM порта остановлен"
                       : "Error: Невозможно остановить поток COM порта";
    }
    const char* CloseFailureLine() const override { return "Error: Невозможно закрыть дескриптор COM порта"; }

  private:
    std::atomic<int> port_{-1};
};

}  // namespace textgate
