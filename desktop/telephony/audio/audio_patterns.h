// The voice robot's patterns: what it plays and does on an incoming call, an outgoing call
// to a client and a connection of two parties. The list makes an empty row before a new
// pattern's card opens, so the card's entries and key actions are written under its key at
// once; a new card cancelled with nothing written under it takes its row away again.
#pragma once

#include "database/procedures/codes/P_AudioFiles.h"
#include "desktop/core/dialogs/field_card.h"
#include "desktop/core/dialogs/list_frame.h"
#include "platform/db/fwd.h"

class QToolButton;

namespace dorvik::desktop {

class TFrameAudioPatternFiles;
class TFrameAudioIVR;

// What the three pattern cards share: the key, the new flag, the docked lists, and the
// Cancel that is withdrawn once something is written under a new pattern.
class TAudioPatternCard : public FieldCard {
    Q_OBJECT
  public:
    TAudioPatternCard(const QString& caption, QWidget* parent);
    long long PatternKey = 0;
    bool isNew = false;
    int Kind = 1;
    TFrameAudioPatternFiles* Files = nullptr;
    TFrameAudioIVR* IVR = nullptr;
    void reject() override;

  protected:
    // Lays out the fields on the card's page of settings; Lookup fields named in `clearable`
    // get a button that clears them.
    void layFields(const std::vector<CardField>& fields, const std::vector<std::string>& clearable = {});
    // Docks the pattern's entries (and its key actions) for the key.
    void dockLists(bool withIVR);
    // Writes the card's fields with the code; `extra` sets what the fields do not.
    bool save(proc::P_AudioFiles::Code code, const std::vector<std::string>& names,
              const std::function<void(db::Call&)>& extra = {});
    std::vector<std::string> cleared_;  // Lookups cleared with their buttons
    bool wasCleared(const std::string& name) const;
};

// Outgoing call to a client (InOut 1).
class TFormAddAudioPattern : public TAudioPatternCard {
    Q_OBJECT
  public:
    explicit TFormAddAudioPattern(QWidget* parent = nullptr);
    void Setup(long long key, long long phoneType, bool newPattern, long long taxiService);
    // A state box's parameter: its key, or -1 when it was cleared or empty on opening; a new
    // card never touched gives NULL.
    db::Value StateParam(const std::string& name) const;

  private:
    std::vector<std::string> emptyOnOpen_;
};

// Incoming call (InOut 0).
class TFormAddAudioPatternIn : public TAudioPatternCard {
    Q_OBJECT
  public:
    explicit TFormAddAudioPatternIn(QWidget* parent = nullptr);
    void Setup(long long key, bool newPattern);
};

// Connection of two parties (InOut 2 to 5).
class TFormAddAudioPatternDrv : public TAudioPatternCard {
    Q_OBJECT
  public:
    explicit TFormAddAudioPatternDrv(QWidget* parent = nullptr);
    bool Setup(long long key, bool newPattern, int kind);
};

// The name of a pattern kind, as the list's menu and the connection card's caption say it.
QString AudioPatternKindName(int kind);

class TFrameAudioPattern : public ListFrame {
    Q_OBJECT
  public:
    explicit TFrameAudioPattern(QWidget* parent = nullptr);
    void InitFrame();
    // A new pattern of the kind: its row, then its card; the key kept, 0 when none is.
    long long New(int kind);
    void Update();
    void Delete();
    void AudioFiles();
};

}  // namespace dorvik::desktop
