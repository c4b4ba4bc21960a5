// The library of recorded phrases the voice robot plays: a modal dialog that lists, plays,
// adds, changes, replaces, deletes and loads them from a folder, and serves as the picker
// of a phrase for patterns, order states and cars.
#pragma once

#include <QDialog>
#include <functional>

#include "desktop/core/dialogs/list_frame.h"

class QCheckBox;
class QComboBox;
class QLineEdit;

namespace dorvik::desktop {

// The number words the robot assembles spoken numbers from; a phrase's `Digit` is its
// place in this list.
const QStringList& NumberWords();

// One phrase's properties; the file box is off when only the properties change.
class TFormAddAudioFile : public QDialog {
    Q_OBJECT
  public:
    explicit TFormAddAudioFile(QWidget* parent = nullptr);
    QLineEdit* AudioName;
    QLineEdit* FileName;
    QCheckBox* isDigit;
    QComboBox* Digit;
    // The file chooser behind the box's button (a test's in its place).
    std::function<QString()> chooseFile;
    void done(int r) override;
};

class TFormAudioFiles : public QDialog {
    Q_OBJECT
  public:
    explicit TFormAudioFiles(QWidget* parent = nullptr);
    ~TFormAudioFiles() override;
    // Applies the rights and the column layout, loads the list and stands on the key.
    void InitForm(long long preselect);
    // The phrase the list stands on, 0 when it is empty.
    long long currentKey() const { return List->currentKey(); }

    ListFrame* List;
    QComboBox* QuickSearch;
    // The folder and file choosers (tests put their own in place): "" when none is chosen.
    std::function<QString()> chooseFolder;
    std::function<QString()> chooseFile;

    bool Reload();
    void New();
    void Update();
    void Delete();
    void ReplaceFile();
    void LoadFromFolder();
    void Play();

  private:
    void fillQuickSearch();
    // A checked file's bytes, or the refusal shown with `subject` under it: false.
    bool readChecked(const QString& path, const QString& subject, QByteArray& body);
    QString played_;  // the temporary copy of the phrase played last
};

// The library as a picker: the key of the phrase chosen with OK, else 0.
long long PickAudioPhrase(long long preselect);

}  // namespace dorvik::desktop
