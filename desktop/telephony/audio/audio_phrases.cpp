/*
 * Runs an ordered list of phrases belonging to one owner, with the procedure codes and the owner's
 * parameter name passed in, so the same code can serve another kind of owner. InitFrame sets the
 * owner that the list's filter and the later writes read, so it comes before Add, Delete and Move.
 * Each of those first checks the read-only flag, then sends its own code with the keys it needs.
 */
#include "desktop/telephony/audio/audio_phrases.h"

#include <QAction>
#include <QKeySequence>

#include "desktop/telephony/audio/audio_library.h"
#include "desktop/telephony/audio/audio_pattern_parts.h"
#include "platform/db/call.h"

namespace dorvik::desktop {

TFrameAudioPhrases::TFrameAudioPhrases(QWidget* parent, std::string ownerParam, const Codes& codes)
    : ListFrame(parent), ownerParam_(std::move(ownerParam)), codes_(codes) {
    setObjectName(QStringLiteral("FrameAudioPhrases"));
    logName = QStringLiteral("TFrameAudioPhrases");
    procedure = "P_AudioFiles";
    listCode = codes_.list;
    keyField = "UNIKEY";
    // Owner is read when the filter runs, not here, so InitFrame can switch owners without setting
    // the filter again.
    filterParams = [this](db::Call& c) { c.set(ownerParam_, Owner); };
    model->setColumns({{"AudioName", QStringLiteral("Фраза"), 300}});
    model->applyWidths(MainGrid);
    pickPhrase = [] { return PickAudioPhrase(0); };
    addAction(QStringLiteral("AudioAdd"), QStringLiteral("Аудио файл (Ins)"), QString(), true, [this] {
        Add();
    })->setShortcut(QKeySequence(Qt::Key_Insert));
    addAction(QStringLiteral("AudioDel"), QStringLiteral("Удалить"), QString(), true, [this] { Delete(); });
    addAction(QStringLiteral("AudioUp"), QStringLiteral("Вверх"), QString(), true, [this] { Move(-1); });
    addAction(QStringLiteral("AudioDown"), QStringLiteral("Вниз"), QString(), true, [this] { Move(+1); });
}

void TFrameAudioPhrases::InitFrame(long long owner, bool readOnlyList) {
    Owner = owner;
    readOnly = readOnlyList || owner == 0;
    applyRights();
    Refresh();
}

void TFrameAudioPhrases::Add() {
    if (readOnly)
        return;
    // An empty pickPhrase counts as a cancelled choice: both give 0 and nothing is written.
    const long long phrase = pickPhrase ? pickPhrase() : 0;
    if (phrase == 0)
        return;
    db::Call c(procedure);
    c.set("@R", codes_.add).set(ownerParam_, Owner).set("@AudioFile", phrase);
    if (write(c, true, false))
        setChanged();
}

void TFrameAudioPhrases::Delete() {
    // The order matters: the question is asked only when the list can be changed and has a row to
    // delete.
    if (readOnly || model->recordset().empty() || !AskAudioDelete(this))
        return;
    db::Call c(procedure);
    c.set("@R", codes_.remove).set("@UniKey", currentKey());
    if (write(c, true, false))
        setChanged();
}

void TFrameAudioPhrases::Move(int step) {
    if (readOnly || model->recordset().empty())
        return;
    // Only the sign of step counts: -1 and -3 both choose the up code, while 0 or more chooses
    // down.
    moveCurrent(step < 0 ? codes_.up : codes_.down, [this](db::Call& c) {
        c.set("@Pos", currentValue("Pos").asInt()).set(ownerParam_, Owner).set("@UniKey", currentKey());
    });
}

}  // namespace dorvik::desktop
