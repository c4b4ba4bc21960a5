// The SMS service's database writes: every one is a call of P_SMS_GSM with bound values.
#pragma once

#include <string>

#include "database/procedures/codes/P_SMS_GSM.h"
#include "platform/db/call.h"

namespace textgate::calls {

namespace db = dorvik::db;

// SMS states the service writes.
enum SmsState : int {
    kBackInQueue = 2,
    kTaken = 3,
    kSendError = 4,
    kSent = 5,
    kReceived = 6,
    kExpired = 12,
    kNoDevice = 13,
};

inline db::Call SetSmsState(int key, int state) {
    db::Call c("P_SMS_GSM");
    c.set("@R", proc::P_SMS_GSM::SetState).set("@SmsState", state).set("@UniKey", key);
    return c;
}

inline db::Call SetDeviceState(int device, int state) {
    db::Call c("P_SMS_GSM");
    c.set("@R", proc::P_SMS_GSM::DeviceState).set("@DeviceState", state).set("@Device", device);
    return c;
}

// A received SMS; `centreDate` "%d.%m.%Y %H:%M:%S" or empty.
inline db::Call StoreReceived(const std::string& text, const std::string& phone, int device,
                              const std::string& centreDate) {
    db::Call c("P_SMS_GSM");
    c.set("@R", proc::P_SMS_GSM::StoreReceived)
        .set("@SmsState", static_cast<int>(kReceived))
        .set("@SmsText", text)
        .set("@Phone", phone)
        .set("@Device", device);
    if (!centreDate.empty())
        c.set("@SMSCDate", centreDate);
    return c;
}

// A delivery receipt for the part the centre knows by `messageId`.
inline db::Call Receipt(bool delivered, const std::string& messageId, const std::string& phone, int device) {
    db::Call c("P_SMS_GSM");
    c.set("@R", delivered ? proc::P_SMS_GSM::Delivered : proc::P_SMS_GSM::NotDelivered)
        .set("@message_id", messageId)
        .set("@Phone", phone)
        .set("@Device", device);
    return c;
}

inline db::Call StoreMessageId(int key, int device, const std::string& messageId) {
    db::Call c("P_SMS_GSM");
    c.set("@R", proc::P_SMS_GSM::StoreMessageId)
        .set("@UniKey", key)
        .set("@Device", device)
        .set("@message_id", messageId);
    return c;
}

}  // namespace textgate::calls
