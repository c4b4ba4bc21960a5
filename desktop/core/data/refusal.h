// What the operator reads when the database refuses a statement on a sound connection: a
// Russian sentence saying what was refused, the database's own text below it for whoever
// has to mend the database.
#pragma once

#include <QString>

namespace dorvik::desktop {

// The whole message: the sentence, a blank line and the database's text. A refusal a stored
// procedure words for the operator (Russian already) is shown as it is.
// `kept` says, after the sentence, what the user still has (the card with what he typed).
QString RefusalText(const QString& databaseText, const QString& kept = QString());

}  // namespace dorvik::desktop
