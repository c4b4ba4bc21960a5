// The SMS codec's throughput: one SMS-SUBMIT or SMS-DELIVER written to its hexadecimal PDU
// and read back, per item; the goal is a million PDUs a second on one core.
//
//   build/bin/textgate_pdu_bench
#include <benchmark/benchmark.h>

#include "textgate/pdu/sms_message.h"

#include <type_traits>

using namespace textgate::pdu;

namespace {

// 49 characters, which take 98 octets in UCS-2: within the 140 of a single SMS, with room left for
// the header.
const char* const kCyrillic =
    "\u041C\u0430\u0448\u0438\u043D\u0430 \u043F\u043E\u0434\u044A\u0435\u0434\u0435\u0442 "
    "\u0447\u0435\u0440\u0435\u0437 "
    "5 \u043C\u0438\u043D\u0443\u0442: \u0431\u0435\u043B\u0430\u044F \u041B\u0430\u0434\u0430, "
    "\u0410123\u0412\u0421";
// 71 characters of the 7-bit alphabet, packed into 63 octets.
const char* const kLatin = "Your car arrives in 5 min: white Lada A123BC, driver Ivan, +79102132435";
const Octets kConcat = {0x00, 0x03, 0x2A, 0x02, 0x01};

// Builds the message that EncodeDecode repeats. Any type other than SMSSubmitMessage takes the
// second branch, so it must have an originating address and a service centre timestamp.
template <typename Message>
Message filled(bool ucs2, bool header) {
    Message m;
    m.setSCAddress(SMSAddress("+79168999100"));
    m.setDataCodingScheme(ucs2 ? 0x08 : 0x00);
    m.setUserData(ucs2 ? kCyrillic : kLatin);
    if (header)
        m.setUserDataHeader(kConcat);
    // The branch not taken is never instantiated, so neither message type needs the other's
    // setters.
    if constexpr (std::is_same_v<Message, SMSSubmitMessage>) {
        m.setRejectDuplicates(false);
        m.setMessageReference(255);
        m.setDestinationAddress(SMSAddress("+79102132435"));
    } else {
        m.setOriginatingAddress(SMSAddress("+79102132435"));
        m.setSCTimestamp(SMSTimestamp{24, 5, 3, 14, 5, 9, 180, false});
    }
    return m;
}

// The message is built once, outside the loop, so only encoding and decoding are timed.
// `fromServiceCenter` must agree with `Message`: the type bits of a PDU mean different things in
// each direction, so the octets alone do not tell which message they hold.
template <typename Message>
void EncodeDecode(benchmark::State& state, bool ucs2, bool header, bool fromServiceCenter) {
    const Message message = filled<Message>(ucs2, header);
    for (auto _ : state) {
        const std::string pdu = message.encodePdu();
        const SMSMessageRef back = SMSMessage::decodePdu(pdu, fromServiceCenter);
        benchmark::DoNotOptimize(back->userData().data());
    }
    // One item is a full round trip, an encode and a decode together.
    state.SetItemsProcessed(state.iterations());
}

void Submit(benchmark::State& state, bool ucs2, bool header) {
    EncodeDecode<SMSSubmitMessage>(state, ucs2, header, false);
}
void Deliver(benchmark::State& state, bool ucs2, bool header) {
    EncodeDecode<SMSDeliverMessage>(state, ucs2, header, true);
}

}  // namespace

// The captured flags are `ucs2`, then `header`.
BENCHMARK_CAPTURE(Submit, submit_ucs2, true, false);
BENCHMARK_CAPTURE(Submit, submit_ucs2_header, true, true);
BENCHMARK_CAPTURE(Submit, submit_7bit, false, false);
BENCHMARK_CAPTURE(Submit, submit_7bit_header, false, true);
BENCHMARK_CAPTURE(Deliver, deliver_ucs2, true, false);
BENCHMARK_CAPTURE(Deliver, deliver_ucs2_header, true, true);
BENCHMARK_CAPTURE(Deliver, deliver_7bit, false, false);
BENCHMARK_CAPTURE(Deliver, deliver_7bit_header, false, true);

BENCHMARK_MAIN();
