// Order states: the list of states and of web states, the state editor with its next
// states and audio phrases, the state picker, and which states each console shows.
#pragma once

#include <QDialog>
#include <functional>

#include "database/procedures/codes/P_AudioFiles.h"
#include "desktop/core/dialogs/field_card.h"
#include "desktop/core/dialogs/list_frame.h"
#include "desktop/core/dialogs/small_dialogs.h"

class QComboBox;
class QLabel;
class QListWidget;
class QTabWidget;
class QTableView;
class QTableWidget;

namespace dorvik::desktop {

class CellPaintDelegate;

class TFrameZakazPlace : public QWidget {
    Q_OBJECT
  public:
    explicit TFrameZakazPlace(QWidget* parent = nullptr);
    void InitFrame();

    QTabWidget* PC;
    ListFrame* States;     // "Статусы заказов"
    ListFrame* WebStates;  // "Статусы WEB заказов"
    QTableView* MainGrid;  // the states' grid

    bool Refresh();
    // The state editor on the current row; true after OK.
    bool Up();
    bool RefreshWeb();
    // Rename (false) or add (true) a web state through the text dialog.
    void WebEdit(bool isNew);
    void WebDelete();
    // Set after every successful change of a web state; a host may read it.
    bool changed = false;
    std::function<void()> onChanged;

  private:
    CellPaintDelegate* painter_;
    void setChanged();
};

class TFormAddZakazPlace : public FieldCard {
    Q_OBJECT
  public:
    TFormAddZakazPlace(const db::Recordset& rows, std::size_t row, QWidget* parent = nullptr);
    int ZPlace = 0;
    QTableWidget* NextGrid;   // PLACE_NAME of each next state
    QTableWidget* AudioGrid;  // AudioName of each phrase
    void RefreshNext();
    void AddNext();
    void RemoveNext();
    void RefreshAudio(long long locateKey);
    void AddAudio();
    void DeleteAudio();
    // 403 one place up, 404 one place down.
    void MoveAudio(proc::P_AudioFiles::Code code);
    // The web-state choice emptied: stored as NULL.
    void ClearWebState();
    // @R=2 with every field but the name; false after a database error.
    bool Save();
    // The audio library as a picker: the chosen phrase's key, 0 for none.
    std::function<long long()> pickAudio;

  private:
    db::Recordset next_;
    db::Recordset audio_;
};

// "Статус заказа": one state chosen from all states.
class TFormAddZakazPlaceShort : public TCheckedDialog {
    Q_OBJECT
  public:
    explicit TFormAddZakazPlaceShort(QWidget* parent = nullptr);
    QComboBox* ZakazPlace;
    // The chosen state's code; 0 for none.
    int chosen() const;

  protected:
    bool canAccept() override;
};

// "Статусы отображаемых заказов": which states a console type lists for a profile.
class TFormSelectZakazPlaces : public QDialog {
    Q_OBJECT
  public:
    explicit TFormSelectZakazPlaces(QWidget* parent = nullptr);
    void SetConsoleType(int consoleType);
    QLabel* Heading;
    QComboBox* Profile;
    // One checkable line per state (never 100), each carrying its own state code.
    QListWidget* StatesList;
    void ProfileChanged();
    // Writes every line (@R=7) for the chosen profile.
    void Save();

  private:
    int consoleType_ = 0;
};

// The audio library as a picker ("Библиотека аудио файлов"): the chosen phrase's key.
long long PickAudioFile(long long preselect);

}  // namespace dorvik::desktop
