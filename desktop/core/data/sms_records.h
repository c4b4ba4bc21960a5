// What an SMS is made of: the order's pattern fields and the recipients of a mass SMS.
#pragma once

#include <QString>

namespace dorvik::desktop {

struct TSMSPatternRecord {
    QString FromStreet;
    QString ToStreet;
    QString Price;
    QString GovNumber;
};

// One recipient of a mass SMS; openers fill what they know (the drivers list all six).
struct AListPhones {
    QString Phone{}, FIO{}, Login{}, Password{}, UpdateURL{}, CallSign{};
};

}  // namespace dorvik::desktop
