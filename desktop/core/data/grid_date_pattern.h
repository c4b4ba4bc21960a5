// How a grid column shows its dates.
#pragma once

#include <QString>
#include <cstdint>

namespace dorvik::desktop {

// The date format of one grid column, read by the date cell painter.
struct TGridDatePattern {
    QString FieldName;           // upper case
    std::uint8_t Alignment = 0;  // 0 left, 1 right, 2 centre
    QString DatePattern;
};

}  // namespace dorvik::desktop
