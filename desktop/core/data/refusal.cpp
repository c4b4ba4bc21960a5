/*
 * Turns the text of a refused statement into a message for the operator. RefusalText takes the
 * first line and, if it is already worded in Russian, shows the text as it came; otherwise Reason
 * matches the line against an ordered table of SQLite and PostgreSQL wordings and supplies a
 * Russian sentence, with the database's text added below. A line that matches nothing gets a
 * general sentence, so the operator never sees an empty message.
 */
#include "desktop/core/data/refusal.h"

#include <QRegularExpression>

namespace dorvik::desktop {

namespace {

// The database's text without the backend's prefix and its continuation lines.
QString FirstLine(const QString& text) {
    QString s = text.trimmed();
    static const QRegularExpression prefix(QStringLiteral("^(ERROR|ОШИБКА|FATAL|ВАЖНО):\\s*"));
    s.remove(prefix);
    const qsizetype eol = s.indexOf(QLatin1Char('\n'));
    return (eol < 0 ? s : s.left(eol)).trimmed();
}

// Needs a Cyrillic letter and no run of three or more Latin letters. One or two Latin letters, as
// in a car's number, are allowed, while a Russian server message that quotes a table name such as
// "zone" fails the test and goes to Reason.
bool WordedForTheOperator(const QString& line) {
    static const QRegularExpression cyrillic(QStringLiteral("[А-Яа-яЁё]"));
    static const QRegularExpression latin(QStringLiteral("[A-Za-z]{3,}"));
    return cyrillic.match(line).hasMatch() && !latin.match(line).hasMatch();
}

// What was refused, for the texts SQLite and PostgreSQL give; the name caught by the
// pattern's first group goes into the sentence.
QString Reason(const QString& line) {
    // The first match wins, so order matters: the entry with the bare "constraint failed" must
    // stay after the UNIQUE, FOREIGN KEY and NOT NULL ones, whose texts it would also match. Being
    // static, the patterns are built once, on the first call.
    static const struct {
        QRegularExpression pattern;
        const char* sentence;  // %1: the name caught
        // Null marks a sentence without %1, for which no name is looked up.
        const char* unnamed;   // when the text names nothing
    } kinds[] = {
        {QRegularExpression(QStringLiteral("no such table: ([\\w.]+)|relation \"([^\"]+)\" does not exist")),
         "В базе данных нет таблицы %1: данные не получены.",
         "В базе данных нет нужной таблицы: данные не получены."},
        {QRegularExpression(
             QStringLiteral("no such column: ([\\w.]+)|column \"?([^\" ]+)\"? does not exist")),
         "В базе данных нет поля %1: данные не получены.",
         "В базе данных нет нужного поля: данные не получены."},
        {QRegularExpression(
             QStringLiteral("no such function: (\\w+)|(?:function|procedure) ([^ (]+)\\(.*does not exist")),
         "В базе данных нет процедуры %1: действие не выполнено.",
         "В базе данных нет нужной процедуры: действие не выполнено."},
        {QRegularExpression(QStringLiteral(
             "permission denied for (?:table|relation|view|sequence|function|procedure|schema) "
             "\"?([\\w.]+)\"?|not authorized")),
         "У вашей учетной записи базы данных нет прав на %1: база данных отказала в доступе.",
         "У вашей учетной записи базы данных нет прав на эти данные: база данных отказала в доступе."},
        {QRegularExpression(QStringLiteral("readonly database|read-only transaction")),
         "База данных открыта только для чтения: изменения не записаны.", nullptr},
        {QRegularExpression(QStringLiteral("division by zero|divide by zero")),
         "Деление на ноль при расчете в базе данных: результат не получен.", nullptr},
        {QRegularExpression(QStringLiteral("UNIQUE constraint failed|duplicate key value")),
         "Такая запись уже есть в базе данных: запись не сохранена.", nullptr},
        {QRegularExpression(QStringLiteral("FOREIGN KEY constraint failed|violates foreign key constraint")),
         "Запись связана с другими данными: база данных отказала в изменении.", nullptr},
        {QRegularExpression(
             QStringLiteral("NOT NULL constraint failed: ([\\w.]+)|null value in column \"([^\"]+)\"")),
         "Не заполнено обязательное поле %1: запись не сохранена.",
         "Не заполнено обязательное поле: запись не сохранена."},
        {QRegularExpression(
             QStringLiteral("CHECK constraint failed|violates check constraint|constraint failed")),
         "Значение не прошло проверку базы данных: запись не сохранена.", nullptr},
        {QRegularExpression(QStringLiteral("value too long|string or blob too big|too long")),
         "Значение длиннее, чем допускает поле базы данных: запись не сохранена.", nullptr},
        {QRegularExpression(QStringLiteral("syntax error|near \".*\": syntax")),
         "База данных не приняла текст запроса: данные не получены.", nullptr},
        {QRegularExpression(
             QStringLiteral("invalid input syntax|datatype mismatch|invalid input value|out of range")),
         "Значение не подходит полю базы данных: база данных отказала в запросе.", nullptr},
        {QRegularExpression(QStringLiteral(
             "database is locked|deadlock|lock timeout|canceling statement|statement timeout")),
         "Данные заняты другой программой: база данных не выполнила запрос, повторите его позже.", nullptr},
        {QRegularExpression(QStringLiteral("UTF-8|encoding")),
         "Текст в неверной кодировке: база данных отказала в запросе.", nullptr},
    };
    for (const auto& k : kinds) {
        const QRegularExpressionMatch m = k.pattern.match(line);
        if (!m.hasMatch())
            continue;
        QString name;
        // Each alternative of a pattern has its own group, and those that took no part are empty,
        // so the first non-empty one is the name. For `relation "zone" does not exist` group 1 is
        // empty and group 2 gives zone.
        for (int g = 1; g <= m.lastCapturedIndex() && name.isEmpty(); ++g) name = m.captured(g);
        if (!k.unnamed)
            return QString::fromUtf8(k.sentence);
        // Happens when the alternative that matched has no group, as with "not authorized".
        if (name.isEmpty())
            return QString::fromUtf8(k.unnamed);
        return QString::fromUtf8(k.sentence).arg(QStringLiteral("«") + name + QStringLiteral("»"));
    }
    return QStringLiteral("База данных отказала в выполнении запроса.");
}

}  // namespace

// Joins the parts in the order sentence, `kept`, database text; `kept` begins a new line and
// leaves no blank line behind when it is empty.
QString RefusalText(const QString& databaseText, const QString& kept) {
    const QString line = FirstLine(databaseText);
    const QString then = kept.isEmpty() ? QString() : QStringLiteral("\n") + kept;
    // With no first line there is nothing to explain or quote, so the general sentence stands
    // without the database's part.
    if (line.isEmpty())
        return QStringLiteral("База данных отказала в выполнении запроса.") + then;
    // Only the first line is tested, but the whole trimmed text is shown, so the further lines of
    // a procedure's message are not lost.
    if (WordedForTheOperator(line))
        return databaseText.trimmed() + then;
    return Reason(line) + then + QStringLiteral("\n\nСообщение базы данных: ") + databaseText.trimmed();
}

}  // namespace dorvik::desktop
