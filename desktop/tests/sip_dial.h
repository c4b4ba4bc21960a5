// The operator typing a number on the dial dialog's pad and pressing "call", as the
// phone panel tests answer the dialog.
#pragma once

#include <QDialog>
#include <QString>
#include <functional>

#include "desktop/telephony/sip_phone_select.h"

namespace dorvik::desktop::test {

// An answer for ScriptedUi::dialog: the dial dialog gets `number`, any other dialog is cancelled.
inline std::function<int(QDialog&)> DialNumber(const QString& number) {
    return [number](QDialog& d) {
        auto* pick = qobject_cast<TFormSIP_Phone_Select*>(&d);
        if (!pick)
            return int(QDialog::Rejected);
        pick->Clear();
        for (QChar k : number) pick->PressKey(k);
        pick->CallClick();
        return pick->result();
    };
}

}  // namespace dorvik::desktop::test
