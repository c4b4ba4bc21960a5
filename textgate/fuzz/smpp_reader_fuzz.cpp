// libFuzzer harness of the SMPP reader: the stream cutter, the body decoders and the
// client's handling of every PDU a centre might send, malformed ones included.
//   (build as at_reply_fuzz.cpp says) build-fuzz/bin/textgate_smpp_reader_fuzz -max_total_time=600
#include <cstddef>
#include <cstdint>
#include <string>

#include "textgate/smpp/pdu.h"
#include "textgate/smpp/smpp_server.h"

namespace {

using namespace textgate;

struct Host : DeviceHost {
    void QueueWrite(db::Call) override {}
    bool StoreNow(db::Call&) override { return true; }
    void Repaint() override {}
    sys::Event* ExitEvent() override { return &exit; }
    sys::Event exit{sys::ResetMode::kManual};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    DeviceRow row;
    row.UniKey = 1;
    row.DeviceType = kSmppCentre;
    Host host;
    k_smpp_server device(row, host);
    smpp::StreamReader reader;
    // Fed in two reads, cut where the first octet says.
    const std::size_t cut = size == 0 ? 0 : size * data[0] / 256;
    for (const auto& [from, to] : {std::pair{std::size_t{0}, cut}, std::pair{cut, size}}) {
        reader.Feed(reinterpret_cast<const char*>(data) + from, to - from);
        for (;;) {
            smpp::Pdu pdu;
            const smpp::StreamReader::Result r = reader.Next(pdu);
            if (r != smpp::StreamReader::Result::kPdu)
                break;
            (void)smpp::DecodeShortMessage(pdu.body);
            (void)smpp::DecodeBind(pdu.body);
            (void)smpp::DecodeIdResponse(pdu.body);
            device.HandlePdu(pdu);
        }
    }
    return 0;
}
