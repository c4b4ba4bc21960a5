/*
 * Packs an event into a fixed-size little-endian record and unpacks it again, turns result codes
 * into names or Russian messages, and builds a test-style tone as a WAV in memory. Encoding and
 * decoding use the same byte offsets through a matching pair of text helpers, so a change to a
 * field's place or length must be made on both sides. The code-to-text functions and the tone
 * builder stand apart from the record. No function keeps state between calls.
 */
#include "outside/sprecord/sp_event.h"

#include <QtEndian>
#include <cmath>
#include <cstring>

namespace dorvik::sprecord {

namespace {

// Writes no terminator itself: it relies on the record being zero-filled beforehand. The caller
// must also make sure that offset + 2 * maxChars lies inside the record, since nothing here checks
// it.
void PutText(QByteArray& rec, int offset, int maxChars, const QString& text) {
    const QString t = text.left(maxChars - 1);  // room for the terminating zero
    for (int i = 0; i < t.size(); ++i)
        qToLittleEndian<quint16>(t.at(i).unicode(), rec.data() + offset + 2 * i);
}

// Stops at the first zero unit or after maxChars units, so a field filled to the brim without a
// terminator is still read without running into the next one.
QString GetText(const QByteArray& rec, int offset, int maxChars) {
    QString out;
    for (int i = 0; i < maxChars; ++i) {
        const quint16 c = qFromLittleEndian<quint16>(rec.constData() + offset + 2 * i);
        if (c == 0)
            break;
        out.append(QChar(c));
    }
    return out;
}

}  // namespace

// Bytes that no field covers, such as the first four, stay zero.
QByteArray EncodeEvent(const Event& e) {
    QByteArray rec(kEventSize, '\0');
    qToLittleEndian<qint32>(e.code, rec.data() + 4);
    // The double travels as its raw 64 bits, so that byte order can be fixed with an integer
    // conversion; the assert guards the equal sizes that memcpy needs.
    quint64 bits;
    static_assert(sizeof bits == sizeof e.time);
    std::memcpy(&bits, &e.time, sizeof bits);
    qToLittleEndian<quint64>(bits, rec.data() + 8);
    // Number and data share offset 16, so only one fits: a non-empty number wins and data is
    // dropped. The number's 48 units take 96 bytes and end at 112, just where the channel name
    // begins.
    if (!e.number.isEmpty())
        PutText(rec, 16, 48, e.number);
    else
        qToLittleEndian<qint32>(e.data, rec.data() + 16);
    PutText(rec, 112, 48, e.channelName);
    PutText(rec, 308, 260, e.filePath);
    return rec;
}

Event DecodeEvent(const QByteArray& record) {
    QByteArray rec = record;
    // A short record is padded in the local copy, so its absent fields read as zero or empty text;
    // bytes beyond the known fields are ignored.
    if (rec.size() < kEventSize)
        rec.append(QByteArray(kEventSize - rec.size(), '\0'));
    Event e;
    e.code = qFromLittleEndian<qint32>(rec.constData() + 4);
    const quint64 bits = qFromLittleEndian<quint64>(rec.constData() + 8);
    std::memcpy(&e.time, &bits, sizeof bits);
    // Both views of the shared bytes are filled, and the reader must know which one applies. The
    // number "12" also gives data 3276849 (0x00320031), while data 5 gives a one-character number,
    // U+0005.
    e.data = qFromLittleEndian<qint32>(rec.constData() + 16);
    e.number = GetText(rec, 16, 48);
    e.channelName = GetText(rec, 112, 48);
    e.filePath = GetText(rec, 308, 260);
    return e;
}

// Codes not listed give a null string, even some that the message functions below do know, such as
// SPR_E_NOTSUPPORTED.
QString ResultName(std::uint32_t code) {
    switch (code) {
        case SPR_S_FALSE:
            return QStringLiteral("SPR_S_FALSE");
        case SPR_E_ACCESS_DENIED:
            return QStringLiteral("SPR_E_ACCESS_DENIED");
        case SPR_E_CONNECT_LIMIT:
            return QStringLiteral("SPR_E_CONNECT_LIMIT");
        case SPR_E_NOTFOUNDCHANNELNAME:
            return QStringLiteral("SPR_E_NOTFOUNDCHANNELNAME");
        case SPR_E_SOCKETOPEN:
            return QStringLiteral("SPR_E_SOCKETOPEN");
        case SPR_E_CLIENTSOCKETOPEN:
            return QStringLiteral("SPR_E_CLIENTSOCKETOPEN");
        case SPR_E_NOCONNECT:
            return QStringLiteral("SPR_E_NOCONNECT");
        case SPR_E_ALREADYUSE:
            return QStringLiteral("SPR_E_ALREADYUSE");
        case SPR_E_INEXCLUSIVEMODE:
            return QStringLiteral("SPR_E_INEXCLUSIVEMODE");
        case SPR_E_CMDWAITERROR:
            return QStringLiteral("SPR_E_CMDWAITERROR");
        case SPR_E_LIBVERSION:
            return QStringLiteral("SPR_E_LIBVERSION");
        case SPR_E_SPRECORDPRGNOTFOUND:
            return QStringLiteral("SPR_E_SPRECORDPRGNOTFOUND");
        case SPR_E_USERNAMEORPASSWORD:
            return QStringLiteral("SPR_E_USERNAMEORPASSWORD");
        case SPR_E_INVALIDARG:
            return QStringLiteral("SPR_E_INVALIDARG");
        default:
            return QString();
    }
}

QString SeizeText(std::uint32_t code) {
    switch (code) {
        case SPR_E_NOCONNECT:
            return QStringLiteral("Подключение не выполнено");
        case SPR_E_NOTSUPPORTED:
            return QStringLiteral("Операция не поддерживается устройством записи.");
        case SPR_E_CMDWAITERROR:
            return QStringLiteral("Ошибка ожидания выполнения команды.");
        case SPR_E_OUTPUTBYOTHER:
            return QStringLiteral("Режим вывода включен другим пользователем.");
        case SPR_E_LOOPBYOTHER:
            return QStringLiteral("Шлейф замкнут другим пользователем.");
        case SPR_E_ANSWERING:
            return QStringLiteral("Работает автоответчик.");
        default:
            return QString();
    }
}

// Kept apart from SeizeText because the sets of codes differ and shared codes may differ in their
// final full stop.
QString DialText(std::uint32_t code) {
    switch (code) {
        case SPR_E_NOCONNECT:
            return QStringLiteral("Подключение не выполнено");
        case SPR_E_NOTSUPPORTED:
            return QStringLiteral("Операция не поддерживается устройством записи");
        case SPR_E_BADNUMBER:
            return QStringLiteral("Неверный телефонный номер");
        case SPR_E_NUMBERDIALLING:
            return QStringLiteral("Телефонный номер уже набирается");
        case SPR_E_CMDWAITERROR:
            return QStringLiteral("Ошибка ожидания выполнения команды");
        case SPR_E_OUTPUTOFF:
            return QStringLiteral("Режим вывода не включен");
        case SPR_E_LOOPOPEN:
            return QStringLiteral("Шлейф не замкнут");
        case SPR_E_INVALIDARG:
            return QStringLiteral("Параметр задан неверно");
        default:
            return QString();
    }
}

QByteArray ToneWav(double seconds, int hz) {
    const int rate = 8000;
    // The cast drops a fraction of a sample: 0.5 s gives 4000 samples, hence 8000 bytes of PCM.
    const int samples = static_cast<int>(seconds * rate);
    QByteArray pcm(samples * 2, '\0');
    for (int i = 0; i < samples; ++i) {
        // M_PI makes the whole product a double, so hz * i can't overflow an int. At 1000 Hz a
        // period is 8 samples, and i = 2 hits the peak of 8000, about a quarter of the 16-bit
        // range.
        const double v = std::sin(2 * M_PI * hz * i / rate) * 8000.0;
        qToLittleEndian<qint16>(static_cast<qint16>(v), pcm.data() + 2 * i);
    }
    QByteArray wav(44, '\0');
    char* h = wav.data();
    std::memcpy(h, "RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes: 44 - 8 = 36, plus the samples.
    qToLittleEndian<quint32>(36 + pcm.size(), h + 4);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    qToLittleEndian<quint32>(16, h + 16);
    qToLittleEndian<quint16>(1, h + 20);  // PCM
    qToLittleEndian<quint16>(1, h + 22);  // mono
    qToLittleEndian<quint32>(rate, h + 24);
    // Bytes per second: each mono sample takes 2 bytes, so this, the block size of 2 and the 16
    // bits below must change together.
    qToLittleEndian<quint32>(rate * 2, h + 28);
    qToLittleEndian<quint16>(2, h + 32);
    qToLittleEndian<quint16>(16, h + 34);
    std::memcpy(h + 36, "data", 4);
    qToLittleEndian<quint32>(pcm.size(), h + 40);
    return wav + pcm;
}

}  // namespace dorvik::sprecord
