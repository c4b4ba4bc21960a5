// Profiles and rights: the template tree of structure elements, the parameter values of
// the chosen profile, the profile card and the element/parameter dialog.
#pragma once

#include <QStringList>
#include <QWidget>

#include "desktop/core/dialogs/field_card.h"
#include "platform/db/recordset.h"
#include "platform/db/value.h"

class QAction;
class QComboBox;
class QListWidget;
class QListWidgetItem;
class QToolBar;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace dorvik::db {
class Call;
}

namespace dorvik::desktop {

class LinkList;

class TFrameRights : public QWidget {
    Q_OBJECT
  public:
    explicit TFrameRights(QWidget* parent = nullptr);
    // Names of the main window's actions, offered as a profile's default action.
    QStringList mainActions;

    void InitFrame();
    void SetProfile(long long key);
    long long profileKey() const;
    void RefreshExecute();
    void TVChange();
    // "Вкл." (true) and "Выкл." (false) of the selected parameter, and the double click.
    void SetParameter(bool on);
    void ToggleParameter();
    void AddElement();
    void ChangeElement();
    void DeleteElement();
    void AddParameter();
    void ChangeParameter();
    void ProfileAdd();
    void ProfileChange();
    void ProfileDelete();
    void ExpandAll();

    QToolBar* toolBar;
    QComboBox* ProfilesCombo;
    QToolButton* ProfileAddButton;
    QToolButton* ProfileDeleteButton;
    QToolButton* ProfileChangeButton;
    QTreeWidget* TV;
    QListWidget* Det;
    QAction* action(const QString& name) const;
    db::Recordset profiles;   // @R=1
    db::Recordset structure;  // @R=2
    db::Recordset values;     // @R=4 of the chosen profile

  private:
    void loadProfiles();
    void loadValues();
    // Whether the chosen profile's values may change now; shows the refusal when not.
    bool mayChangeValues(bool plainMessage);
    QTreeWidgetItem* makeNode(const std::vector<db::Value>& row, int uniKey, int text, int image);
    db::Value profileValue(const char* column) const;
    long long selectedElement() const;
    long long selectedValueRow() const;
    bool runCall(db::Call& call, const QString& where);
};

class TFormAddProfile : public FieldCard {
    Q_OBJECT
  public:
    TFormAddProfile(long long key, QWidget* parent = nullptr);
    // The main-menu elements that name an action of the main window; the one whose inner
    // name is exactly `defaultAction` is chosen.
    void FillDefaultActions(const QString& defaultAction, const QStringList& mainActions);
    // The chosen element's inner name; "" without a choice.
    QString defaultActionName() const;
    long long key;
    LinkList* cashTypes = nullptr;
};

class TFormAddProfileStructure : public FieldCard {
    Q_OBJECT
  public:
    explicit TFormAddProfileStructure(QWidget* parent = nullptr);
    // Parameters have no picture and no main-menu flag.
    void AsParameter(const QString& caption, const QString& heading);
    // The picture's index; NULL without a choice.
    db::Value imageId() const;
    void setImageId(const db::Value& v);
    QLabel* LabelKey;
};

}  // namespace dorvik::desktop
