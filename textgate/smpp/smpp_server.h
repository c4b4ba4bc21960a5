// An SMS centre over SMPP 3.4, the service being the client (ESME): the link (connect,
// bind as transmitter or transceiver, enquire_link both ways, unbind), the submit_sm of
// queued parts within a window of unanswered ones, and what the centre sends: responses,
// delivery receipts and incoming SMS.
#pragma once

#include "textgate/device/device.h"
#include "textgate/smpp/pdu.h"

namespace textgate {

class k_smpp_server final : public k_textgate_base_class {
  public:
    using k_textgate_base_class::k_textgate_base_class;
    ~k_smpp_server() override;

    bool StartThread() override;
    bool InitDevice() override;
    int SendData(const char* bytes, std::size_t count) override { return SendPdu(bytes, count, false); }
    bool CloseDevice() override;
    void CommandTimeOutEvent() override;

    bool Connect();
    // `logged`: what the data log shows in place of the bytes (a bind hides its password).
    int SendPdu(const char* bytes, std::size_t count, bool keepOpen, const std::string* logged = nullptr);
    // Reads what the centre sent and acts on every whole PDU; false when the link closed.
    bool RecvData();
    void SendCommandToSMPP();

    // Acts on one PDU from the centre (the tests and the fuzzer feed it directly).
    void HandlePdu(const smpp::Pdu& pdu);

  protected:
    int InputFd() const override { return socket_; }
    void OnInput() override { RecvData(); }
    void OnSendTick() override { SendCommandToSMPP(); }
    int PeriodicTimerMs() const override { return row.SMPPEnquireLink * 1000; }
    void OnPeriodicTimer() override;
    void LogOpenFailure() override;
    int OpenRetryMs() const override { return 1000; }
    std::string ThreadFailureLine() const override {
        return "Error: Cann't create thread for " + row.PortName;
    }
    const char* ThreadStopLines(bool stopped) const override {
        return stopped ? "Error: Поток для smpp порта остановлен"
                       : "Error: Невозможно остановить поток smpp порта";
    }

  private:
    std::uint32_t NextSequence();
    void SendBind();
    bool SendSubmitSm(DeviceCommand& c);
    void PushFront(int kind, std::uint32_t sequence, std::uint32_t status = 0);
    // After a response: the time-out covers the oldest request still unanswered.
    void RearmTimeout();
    void OnSubmitSmResp(const smpp::Pdu& pdu);
    void OnIncoming(const smpp::Pdu& pdu, std::uint32_t respId);
    void DeviceLogLine(std::string_view text, bool always = false);

    std::atomic<int> socket_{-1};
    smpp::StreamReader reader_;
    std::uint32_t lastSequence_ = 0;
};

}  // namespace textgate
