// The phone card of one number of the client directory: type, black list, code word,
// usual region, carried-over statistics, discount remainders, saved routes and history.
#pragma once

#include "desktop/core/data/phone_record.h"
#include "desktop/core/dialogs/field_card.h"

class QLabel;
class QPushButton;

namespace dorvik::desktop {

class ListFrame;
class TFrameRoutesByPhone;
class TMaskEdit;

class TAddPhoneToBlackList : public FieldCard {
    Q_OBJECT
  public:
    explicit TAddPhoneToBlackList(QWidget* parent = nullptr);
    // Fills the card from the record, which the card writes back on a successful OK.
    void LoadPhoneCard(TPhoneRecord* rec);

    // The link of an owner kind ("User", "LP", "Driver", "VIP", "Card"); false for another kind.
    static bool LinkToOwner(const QString& kind, std::int32_t phone, std::int32_t owner);
    static bool IsOwnerKind(const QString& kind);

    void PhoneTypesChange();
    // "генерировать": a new code word from the database.
    void GenerateWord();
    void RefreshVIP();

    TMaskEdit* NUMTEL;
    QLabel* CreateDatePhone;
    QLabel* UpdateDate;
    QLabel* LabelVIP;
    QPushButton* ViewVIP;
    QPushButton* GenerateButton;
    QLabel* RegionLabel;
    QLabel* StatCallAll;
    QLabel* StatRefusal;
    QLabel* CardCount;
    ListFrame* QDiscount;
    ListFrame* QPhoneChangeLog;
    TFrameRoutesByPhone* routes;
    std::int32_t vipKey = 0;
    bool isReadOnly = false;

  private:
    static bool LinkPhone(int code, std::int32_t phone, std::int32_t owner);
    bool save();
    TPhoneRecord* rec_ = nullptr;
    QWidget* tabDiscounts_;
    QWidget* tabRemainders_;
    QWidget* tabRoutes_;
    QWidget* tabChanges_;
    void setTabShown(QWidget* tab, bool shown);
};

}  // namespace dorvik::desktop
