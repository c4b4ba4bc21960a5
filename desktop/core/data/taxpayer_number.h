// The taxpayer number (ИНН) of a person or a company.
#pragma once

#include <QString>

namespace dorvik::desktop {

// True for 10 (a company) or 12 (a person) digits whose check digits agree.
bool CheckINN(const QString& inn);

}  // namespace dorvik::desktop
