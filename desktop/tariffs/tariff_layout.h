// Small layout pieces the tariff cards share: buttons and labels set on a field's own row.
#pragma once

#include <QString>
#include <functional>
#include <initializer_list>
#include <string>

#include "desktop/core/dialogs/field_card.h"

class QFormLayout;
class QLabel;
class QPushButton;
class QWidget;

namespace dorvik::desktop {

// Takes the row of `field` out of `form`, its widgets kept; gives the row's caption, or null,
// and where the row stood. The caller places the caption again or deletes it: a caption
// left out of every layout lies over the window and takes its clicks.
QWidget* TakeRow(QFormLayout* form, QWidget* field, int* at = nullptr);
// Puts `buttons` on the row of a form's `field`, to its right.
void ButtonsBeside(QFormLayout* form, QWidget* field, std::initializer_list<QPushButton*> buttons);
// The form of a card's page that holds the field.
QFormLayout* FormOf(FieldCard& card, const std::string& name);
// The national currency's name on the row of a money field, to its right.
QLabel* CurrencyBeside(FieldCard& card, const std::string& name);
// "..." and a clear button beside a drop-down of keys: "..." asks `pick` with the current key
// (0 for none) and takes what it gives (0 is nothing picked and keeps the choice when
// `keepOnEmpty`, else chooses key 0); the clear button sets `cleared`.
void PickAndClear(FieldCard& card, const std::string& name,
                  const std::function<std::int32_t(std::int32_t)>& pick, bool keepOnEmpty,
                  const db::Value& cleared = {});

// A read-only line of the card's header: who made or changed the row, or when.
QLabel* AuditLine(FieldCard& card, const QString& caption, const char* objectName);
// A moment as the cards show it; "" for none.
QString WhenText(const db::Value& v);

}  // namespace dorvik::desktop
