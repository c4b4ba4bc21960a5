/*
 * Decides whether a sound file may be accepted by walking its RIFF structure from the front: the
 * RIFF and WAVE marks, a fmt chunk that must come first, then the other chunks until data is
 * found. Every read moves the same file position, so the steps cannot be reordered. The first
 * failed test returns its message, and an empty string means the file passed. The samples
 * themselves are not read.
 */
#include "desktop/telephony/audio/wav_check.h"

#include <QFile>
#include <QFileInfo>
#include <cstdint>

namespace dorvik::desktop {

namespace {

// Builds the number from little-endian bytes whatever the machine's own order: 10 00 00 00 in hex
// gives 16. The cast through unsigned char keeps a byte such as 80 hex from being sign-extended
// over the higher bits.
std::uint32_t Le32(const char* b) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(b[0])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[3])) << 24;
}
unsigned Le16(const char* b) {
    return static_cast<unsigned>(static_cast<unsigned char>(b[0])) |
           static_cast<unsigned>(static_cast<unsigned char>(b[1])) << 8;
}

const QString kReadError = QStringLiteral("Ошибка чтения файла.");

QString PastEnd(const QByteArray& id) {
    return QStringLiteral("Неверный формат файла: блок \"") + QString::fromLatin1(id) +
           QStringLiteral("\" выходит за конец файла");
}

}  // namespace

QString CheckWavFile(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile())
        return QStringLiteral("Файл не найден");
    QFile f(path);
    // A file the library cannot read would be stored unchecked and fail later, when the
    // robot plays it: refused here.
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("Не удалось открыть файл для чтения: ") + f.errorString();
    const qint64 size = f.size();
    const QByteArray riff = f.read(8);
    if (!riff.startsWith("RIFF"))
        return QStringLiteral("Неверный формат файла: не найден RIFF");
    if (riff.size() != 8)
        return kReadError;
    if (f.read(4) != "WAVE")
        return QStringLiteral("Неверный формат файла: не найден WAVE");
    char chunk[8];
    if (f.read(chunk, 8) != 8)
        return kReadError;
    const std::uint32_t fmtSize = Le32(chunk + 4);
    if (QByteArray(chunk, 4) != "fmt " || fmtSize < 16)
        return QStringLiteral("Неверный формат файла: не найден fmt");
    char fmt[16];
    if (f.read(fmt, 16) != 16)
        return kReadError;
    const unsigned tag = Le16(fmt), channels = Le16(fmt + 2), bits = Le16(fmt + 14);
    if (tag != 1 || channels != 1 || bits != 16)
        return QStringLiteral(
                   "Неверный формат файла: wFormatTag=%1 nChannels=%2 wBitsPerSample=%3 nSamplesPerSec=%4")
            .arg(tag)
            .arg(channels)
            .arg(bits)
            .arg(Le32(fmt + 4));
    // The rest of the format block must be there, not merely skipped over.
    const qint64 afterFmt = 20 + static_cast<qint64>(fmtSize);
    // The 20 is the 12-byte RIFF header plus the 8-byte fmt chunk header, so a 16-byte block puts
    // the next chunk at 36 and an 18-byte one at 38. The size is compared first because seeking
    // past the end of a file can succeed.
    if (afterFmt > size || !f.seek(afterFmt) || f.pos() != afterFmt)
        return kReadError;
    // Each pass consumes at least the 8 header bytes, so even chunks of zero length bring the loop
    // to the end of the file.
    for (;;) {
        if (f.read(chunk, 8) != 8)
            return QStringLiteral("Неверный формат файла: не найден data");
        const QByteArray id(chunk, 4);
        // The sum is 64-bit, so a length near 4 GiB cannot wrap round and pass the test. With a
        // header at 36 and a length of 1000, end is 44 + 1000 = 1044.
        const qint64 end = f.pos() + static_cast<qint64>(Le32(chunk + 4));
        // A chunk announcing more than the file holds: the file was cut short or is damaged.
        if (end > size)
            return PastEnd(id);
        if (id == "data")
            return {};
        if (!f.seek(end))
            return kReadError;
    }
}

}  // namespace dorvik::desktop
