// The check every phrase of the audio library passes before it is stored: the voice robot
// plays RIFF WAVE files in PCM, one channel, 16 bits per sample, and nothing else.
#pragma once

#include <QString>

namespace dorvik::desktop {

// "" when the file is accepted, else the reason it is refused. A file that cannot be
// opened or read to the end of what its headers announce is refused as well.
QString CheckWavFile(const QString& path);

// The note the library shows above its buttons.
inline const char* const kWavFormatNote =
    "Внимание! Добавлять только аудиофайлы в формате WAV PCM 16бит моно.";

}  // namespace dorvik::desktop
