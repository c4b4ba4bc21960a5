// The order operations the consoles and other screens share.
#pragma once

#include <QString>
#include <cstdint>

namespace dorvik::desktop {

// Asks "Вы действительно хотите удалить заказ?" with the text below it and deletes the
// order; the database's refusal is shown. True when the order was deleted.
bool AskAndDeleteZakaz(std::int32_t orderKey, const QString& text);
// The user has seen the order (operators and radio dispatchers).
void MarkOrderSeenByUser(std::int32_t orderKey);
// The condition " IN (<states>)" on the order states a console of the type shows to the
// user's profile; empty when it shows them all or the database cannot say.
void GetConsoleStatesFilter(int consoleType, QString& filter);
// The condition on the order states of the orders not yet closed.
QString UnfinishedStatesFilter();
// Frees the order's soft lock whoever holds it: the consoles offer it only with the
// unlock right, and the database checks that right again.
void UnlockBaseRow(std::int32_t orderKey);

}  // namespace dorvik::desktop
