// VIP clients: named clients with a client number, a discount and their own numbers.
#pragma once

#include "desktop/core/dialogs/list_frame.h"

namespace dorvik::desktop {

class TFrameVIP : public ListFrame {
    Q_OBJECT
  public:
    explicit TFrameVIP(QWidget* parent = nullptr);
    // The host sets readOnly and extraCondition before; a client key to stand on.
    void InitFrame(std::int32_t preselect = 0);
    void Delete();
    // One SMS text to the mobile numbers of the selected clients.
    void SendSMS();
};

}  // namespace dorvik::desktop
