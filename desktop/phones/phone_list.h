// The client phone directory as a list: the whole directory, or the numbers of one owner
// (an employee, a legal person, a driver, a VIP client, a client card).
#pragma once

#include "desktop/core/dialogs/list_frame.h"

namespace dorvik::desktop {

class TFramePhoneList : public ListFrame {
    Q_OBJECT
  public:
    explicit TFramePhoneList(QWidget* parent = nullptr);
    // Set by the host before InitFrame: the owner kind ("" for the whole directory) and key.
    QString ownerKind;
    std::int32_t ownerKey = 0;
    void InitFrame(bool filterFirst);

    // The owner's condition of the list ("" for the whole directory).
    static QString OwnerCondition(const QString& kind, std::int32_t key);

    void Add();
    void Up();
    void Del();
    void UnLink();
    void MakeAsMain();
};

}  // namespace dorvik::desktop
