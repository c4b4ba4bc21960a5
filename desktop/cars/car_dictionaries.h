// The small reference lists that describe cars: requirement kinds, colours, models.
#pragma once

#include <QDialog>

#include "desktop/core/dialogs/list_frame.h"

class QCheckBox;
class QLineEdit;

namespace dorvik::desktop {

class TFormAddRequirement : public QDialog {
    Q_OBJECT
  public:
    explicit TFormAddRequirement(QWidget* parent = nullptr);
    QLineEdit* RequireName;
    QCheckBox* isRangeValue;
    void done(int r) override;
};

// The three lists share their tool bar: New, "Изменить", "Удалить", "Обновить"; a
// picker hides the first three.
class CarReferenceFrame : public ListFrame {
    Q_OBJECT
  public:
    CarReferenceFrame(QWidget* parent, const QString& newCaption);
    void InitFrame(bool pickMode);
    virtual void New() = 0;
    virtual void Update() = 0;
    virtual void Delete() = 0;

  protected:
    // The delete question; true on Yes.
    bool confirmDelete();
};

class TFrameCarRequirements : public CarReferenceFrame {
    Q_OBJECT
  public:
    explicit TFrameCarRequirements(QWidget* parent = nullptr);
    bool RefreshKinds();
    void New() override;
    void Update() override;
    void Delete() override;
};

// Colours and models: a key, a name, and the one-line text dialog.
class TFrameCarDictionary : public CarReferenceFrame {
    Q_OBJECT
  public:
    TFrameCarDictionary(QWidget* parent, const char* procedure, const char* keyColumn, const char* nameColumn,
                        const QString& title);
    void New() override;
    void Update() override;
    void Delete() override;

  private:
    std::string key_, name_;
    QString title_;
    bool ask(QString& text);
};

class TFrameColors : public TFrameCarDictionary {
    Q_OBJECT
  public:
    explicit TFrameColors(QWidget* parent = nullptr);
};

class TFrameCarModels : public TFrameCarDictionary {
    Q_OBJECT
  public:
    explicit TFrameCarModels(QWidget* parent = nullptr);
};

}  // namespace dorvik::desktop
