// Acts of work done: the list (all acts or one contract's, also inside the legal person
// card), the generation dialog, the act card and printing.
#pragma once

#include <QDialog>

#include "desktop/core/dialogs/field_card.h"
#include "desktop/core/dialogs/list_frame.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QDoubleSpinBox;
class QGroupBox;
class QTimeEdit;

namespace dorvik::desktop {

// "Параметры генерации акта".
class TFormSelectActParam : public QDialog {
    Q_OBJECT
  public:
    explicit TFormSelectActParam(QWidget* parent = nullptr);
    QComboBox* OurLegalPerson;
    QComboBox* LegalPerson;
    QCheckBox* OnlyClient;
    QGroupBox* ClientGroup;
    QDateEdit* DateBegin;
    QTimeEdit* TimeBegin;
    QDateEdit* DateEnd;
    QTimeEdit* TimeEnd;
    QDateEdit* UseDate;
    QDoubleSpinBox* NPercent;
    QString complaints() const;
    void done(int r) override;
};

// The act card.
class TFormAddAct : public FieldCard {
    Q_OBJECT
  public:
    explicit TFormAddAct(QWidget* parent = nullptr);
    bool isReadOnly = false;
    long long act = 0;
    void LoadAct(long long key);
    ListFrame* Orders;
};

class TFrameActs : public ListFrame {
    Q_OBJECT
  public:
    explicit TFrameActs(QWidget* parent = nullptr);
    long long contract = 0;  // 0: every contract's acts
    void InitFrame();
    void Generate();
    void Edit();
    void Delete();
    void PrintDocs();
};

}  // namespace dorvik::desktop
