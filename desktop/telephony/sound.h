// Sounds of the program: rings, hang-up, key tones and the new-message signals. Screens play
// through one player so tests can put a recording one in its place.
#pragma once

#include <QString>

namespace dorvik::desktop {

class TSoundPlayer {
  public:
    virtual ~TSoundPlayer() = default;
    // Plays a WAV file, over and over when `loop` is set, in place of what plays now.
    virtual void Play(const QString& path, bool loop) = 0;
    // Stops what plays.
    virtual void Stop() = 0;
    // The desktop's short signal.
    virtual void Beep() = 0;
};

// The program's player (Qt Multimedia unless a test put another in its place).
TSoundPlayer& SoundPlayer();
// Puts a player in place of the program's own (nullptr gives the own one back); the caller
// keeps ownership.
void SetSoundPlayer(TSoundPlayer* player);
// Makes `player` the program's own, the one SetSoundPlayer(nullptr) gives back (a test
// program that must not reach the sound system); nullptr restores Qt Multimedia.
void SetOwnSoundPlayer(TSoundPlayer* player);
// A sound file as the settings name it (".\Sounds\ringin.wav", a relative or an absolute
// path) found against the program's folder, never the current directory.
QString ResolveSoundFile(const QString& configured);

}  // namespace dorvik::desktop
