// libFuzzer harness of the modem and gateway reply parser: whatever a device answers, the
// parser must neither crash nor loop, and the queue must stay whole.
//   cmake -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang -DTEXTGATE_FUZZ=ON \
//     -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link,address,undefined
//   cmake --build build-fuzz --target textgate_at_reply_fuzz && build-fuzz/bin/textgate_at_reply_fuzz
//   -max_total_time=600
#include <cstddef>
#include <cstdint>
#include <string>

#include "textgate/device/device.h"

namespace {

using namespace textgate;

struct Host : DeviceHost {
    void QueueWrite(db::Call) override {}
    bool StoreNow(db::Call&) override { return store; }
    void Repaint() override {}
    sys::Event* ExitEvent() override { return &exit; }
    bool store = true;
    sys::Event exit{sys::ResetMode::kManual};
};

class FuzzDevice final : public k_textgate_base_class {
  public:
    using k_textgate_base_class::k_textgate_base_class;
    bool InitDevice() override { return true; }
    int SendData(const char*, std::size_t count) override { return static_cast<int>(count); }
    bool CloseDevice() override { return true; }
    void Feed(const std::uint8_t* data, std::size_t size) {
        TakeInput(reinterpret_cast<const char*>(data), size);
    }
    void Queue(int kind, int state) {
        DeviceCommand c;
        c.Kind = kind;
        c.State = state;
        c.Text = "AT\r\n";
        c.PartCount = 2;
        c.PartNumber = 2;
        sys::CriticalSectionGuard g(QueueLock);
        Commands.push_back(c);
    }

  protected:
    int InputFd() const override { return -1; }
    void OnInput() override {}
    void LogOpenFailure() override {}
    std::string ThreadFailureLine() const override { return {}; }
    const char* ThreadStopLines(bool) const override { return ""; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2)
        return 0;
    // The first octet chooses the device and the command awaiting an answer; the second
    // where the input is cut into two reads.
    DeviceRow row;
    row.UniKey = 1;
    row.DeviceType = data[0] & 1 ? kNetworkGateway : kSerialModem;
    row.DeviceName = data[0] & 2 ? "PORTECH" : "";
    row.ModuleNumber = 2;
    row.ServerUserName = "u";
    row.ServerPassword = "p";
    row.SMSRepeatAfterError = 1;
    Host host;
    host.store = (data[0] & 4) == 0;
    FuzzDevice device(row, host);
    device.Init();
    device.IsOpen = true;
    static const int kinds[] = {kSmsPart, kLogin, kListSms, kInitCommand, kDeleteSms};
    static const int states[] = {kWaiting, kHeaderSent, kPromptSeen, kSent};
    device.Queue(kinds[(data[0] >> 3) % 5], states[(data[0] >> 6) % 4]);
    device.Queue(kSmsPart, kWaiting);
    const std::size_t cut = 2 + (size - 2) * data[1] / 256;
    device.Feed(data + 2, cut - 2);
    device.SendCommandToPort();
    device.Feed(data + cut, size - cut);
    device.SendCommandToPort();
    return 0;
}
