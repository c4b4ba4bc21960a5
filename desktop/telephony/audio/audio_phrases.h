// The library phrases that describe one thing to a client (a car), played in their order:
// a list docked in that thing's card, written at once by its own buttons.
#pragma once

#include <functional>
#include <string>

#include "database/procedures/codes/P_AudioFiles.h"
#include "desktop/core/dialogs/list_frame.h"

namespace dorvik::desktop {

class TFrameAudioPhrases : public ListFrame {
    Q_OBJECT
  public:
    // The codes of one owner's phrases: the list, adding, removing and the two moves.
    struct Codes {
        proc::P_AudioFiles::Code list, add, remove, up, down;
    };
    static constexpr Codes kCarCodes{proc::P_AudioFiles::CarPhrases, proc::P_AudioFiles::AddCarPhrase,
                                     proc::P_AudioFiles::DeleteCarPhrase, proc::P_AudioFiles::CarPhraseUp,
                                     proc::P_AudioFiles::CarPhraseDown};
    // The owner's key parameter and the codes of its phrases.
    TFrameAudioPhrases(QWidget* parent, std::string ownerParam, const Codes& codes);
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
    Codes codes_;
};

}  // namespace dorvik::desktop
