#include "desktop/core/data/language.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

namespace dorvik::desktop {

TLanguage& Language() {
    return *TLanguage::Current();
}

void TLanguage::LoadLanguage(const QString& name, const QString& programDir) {
    translations_.clear();
    if (name.isEmpty() || name == QLatin1String("ru"))
        return;
    // The language files of the folder are scanned; the last one of that name wins.
    const QDir dir(programDir + QStringLiteral("/languages"));
    QString chosen;
    for (const QFileInfo& fi : dir.entryInfoList({QStringLiteral("*.lng")}, QDir::Files, QDir::Name))
        if (fi.completeBaseName().compare(name, Qt::CaseInsensitive) == 0)
            chosen = fi.filePath();
    if (chosen.isEmpty())
        return;
    QFile f(chosen);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return;
    // One original and its translation a line, separated by a tab.
    QTextStream in(&f);
    in.setEncoding(QStringConverter::Utf8);
    while (!in.atEnd()) {
        const QString line = in.readLine();
        const int tab = line.indexOf(QLatin1Char('\t'));
        if (tab > 0)
            translations_[line.left(tab)] = line.mid(tab + 1);
    }
}

QString TLanguage::Tr(const QString& original) const {
    auto it = translations_.find(original);
    return it == translations_.end() ? original : it->second;
}

}  // namespace dorvik::desktop
