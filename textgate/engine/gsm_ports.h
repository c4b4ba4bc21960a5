// The engine of k_textgate: one device object per enabled DeviceState row, one fetch
// thread that takes waiting SMS from the database queue, splits them into parts and hands
// them to a free device, and the start and stop of all of it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/sys/event.h"
#include "platform/sys/thread.h"
#include "servicekit/window/window_program.h"
#include "textgate/device/device.h"
#include "textgate/engine/settings.h"

namespace textgate {

// Parts of one SMS, as queued on a device. Texts are cut in UTF-16 units and never inside
// a surrogate pair; a part holds at most `maxLength` units and never more than 140 octets
// of user data (70 units alone, 67 beside the concatenation header); an SMS has at most
// six parts. `reference` is the engine's ConcatReference, used up by a multi-part SMS.
struct SplitResult {
    std::vector<DeviceCommand> parts;
    bool cut = false;  // the text was longer than six parts
};
SplitResult SplitSms(int key, const std::string& text, const std::string& phone, const std::string& smppName,
                     int maxLength, std::uint8_t& reference);

// Lamp colours of the status window by device: empty slot, not open, open but not ready, ready.
enum class Lamp { kEmpty, kClosed, kNotReady, kReady };

// Delay of the first fetch (10 s in service) and, when not 0, the fetch period in place of
// GetNewSMSTimeInterval's seconds (the tests shorten both).
extern int g_fetchDueMs;
extern int g_fetchPeriodMs;

class GSMPorts final : public DeviceHost {
  public:
    static constexpr int kMaxDevices = 100;

    GSMPorts();
    ~GSMPorts() override;

    // The settings in force; set before Start.
    TextgateSettings Settings;

    bool Start();
    void Stop();
    bool LoadDevices();
    void GetNewSMSFromDataBase();
    bool IsSmsQueued(int key);

    // Asked after every change of a lamp; may be called from any thread, never waits.
    void SetRepaint(std::function<void()> repaint);
    std::vector<Lamp> Lamps(std::size_t count);

    // A stop asked for from outside (the signal, the window) also ends a start that still
    // waits for the database.
    void RequestStop() { exit_.Set(); }
    void ClearStopRequest() { exit_.Reset(); }

    std::uint8_t ConcatReference = 0;

    // DeviceHost.
    void QueueWrite(db::Call call) override;
    bool StoreNow(db::Call& call) override;
    void Repaint() override;
    void SmsReleased(int key) override;
    sys::Event* ExitEvent() override { return &exit_; }

  private:
    void GetSMSThread();
    void StopDevices();

    sys::Event exit_{sys::ResetMode::kManual};
    sys::Thread fetchThread_;
    // Guards the device table: Start and Stop change it, the fetch and the window read it.
    std::mutex devicesLock_;
    std::vector<std::unique_ptr<Device>> Devices;
    sk::window::ThreadHook repaint_;
    // SMS handed to a device whose rows the queue still shows waiting: their state may
    // still be on its way to the database, even after the device is done with them.
    std::mutex handedLock_;
    std::set<int> handedOut_;
};

// The program's one engine.
GSMPorts& Engine();

}  // namespace textgate
