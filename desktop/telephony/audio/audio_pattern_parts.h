// The two ordered lists of a voice robot pattern, docked in its card: the entries it plays
// and the actions of the keys the caller presses, with the key action's card.
#pragma once

#include <QDialog>

#include "database/procedures/codes/P_AudioFiles.h"
#include "desktop/core/dialogs/list_frame.h"
#include "platform/db/fwd.h"

class QComboBox;
class QLineEdit;
class QFormLayout;

namespace dorvik::desktop {

// Rows a screen reads; empty after an error, which the data module has dealt with.
db::Recordset OpenAudioRows(const QString& where, db::Call call);
// The question before a row of these lists is deleted: true for Yes.
bool AskAudioDelete(QWidget* owner);

class TFrameAudioPatternFiles : public ListFrame {
    Q_OBJECT
  public:
    explicit TFrameAudioPatternFiles(QWidget* parent = nullptr);
    // Keeps the pattern's key and loads its entries.
    void InitFrame(long long pattern);
    long long PatternKey = 0;

    // Appends a library phrase chosen in the library (0: the library is opened to choose).
    void AddAudioFile(long long phrase = 0);
    // Appends a value spoken from the order (kinds 2 to 5).
    void AddSpoken(int kind);
    void Delete();
    void Move(proc::P_AudioFiles::Code code);

  private:
    bool append(int kind, const db::Value& file);
};

// One key's action: which key, what it does, and the fields its kind needs.
class TFormAddAudioAction : public QDialog {
    Q_OBJECT
  public:
    explicit TFormAddAudioAction(QWidget* parent = nullptr);
    // The key list, the action kinds, the order states, the end kinds and the patterns.
    void LoadLists();
    // Fills the card from an action row.
    void FillFrom(const ListFrame& list);
    // Sets the action's parameters of P_Audio_IVR; fields the kind does not show are NULL.
    void Bind(db::Call& call) const;
    // The complaints OK would show, "" when the card may close.
    QString Complaints() const;
    void done(int r) override;

    QComboBox* DTMF;
    QComboBox* AActionKey;
    QLineEdit* TransferPhone;
    QComboBox* NextPattern;
    QComboBox* OrderState;
    QComboBox* OrderExitType;
    QComboBox* NextAction;
    // Shows the fields of the chosen kind and hides the rest.
    void ShowKindFields();
    bool shown(QWidget* field) const;

  private:
    QFormLayout* form_;
    int kind() const;
};

class TFrameAudioIVR : public ListFrame {
    Q_OBJECT
  public:
    explicit TFrameAudioIVR(QWidget* parent = nullptr);
    void InitFrame(long long pattern);
    long long PatternKey = 0;

    void New();
    void Update();
    void Delete();
};

}  // namespace dorvik::desktop
