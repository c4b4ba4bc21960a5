// The library phrases that describe one thing to a client (a car), played in their order:
// a list docked in that thing's card, written at once by its own buttons.
#pragma once

#include <functional>
#include <string>

#include "desktop/core/dialogs/list_frame.h"

namespace dorvik::desktop {

class TFrameAudioPhrases : public ListFrame {
    Q_OBJECT
  public:
    // The owner's key parameter and the list code; adding, removing and the two moves are
    // the four codes after it.
    TFrameAudioPhrases(QWidget* parent, std::string ownerParam, int listCode);
    // Reads the owner's phrases; nothing changes them read-only or without an owner.
    void InitFrame(long long owner, bool readOnlyList);
    long long Owner = 0;
    // The phrase to add, 0 for none (the library as a picker unless a test puts its own).
    std::function<long long()> pickPhrase;

    void Add();
    void Delete();
    void Move(int step);

  private:
    std::string ownerParam_;
};

}  // namespace dorvik::desktop
