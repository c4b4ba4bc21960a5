// Small modal input dialogs shared by many screens: multi-line text (which also sends
// the error report), one-line text, number, range, list, period and report date.
#pragma once

#include <QDate>
#include <QDialog>
#include <functional>

class QButtonGroup;
class QComboBox;
class QDateEdit;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTimeEdit;

namespace dorvik::desktop {

// The OK and "Отмена" buttons of a small dialog, wired to accept and reject.
class QDialogButtonBox* OkCancelButtons(QDialog* d);

// Confirms OK: false keeps the dialog open.
class TCheckedDialog : public QDialog {
    Q_OBJECT
  public:
    using QDialog::QDialog;
    void done(int r) override;

  protected:
    virtual bool canAccept() { return true; }
};

class TFormSelectPlainText : public TCheckedDialog {
    Q_OBJECT
  public:
    explicit TFormSelectPlainText(QWidget* parent = nullptr);
    void SetOptions(bool patternButton, bool sendPanel, bool emptyAllowed);
    QPlainTextEdit* Memo;
    QPushButton* FromPattern;  // "Из шаблона"
    QWidget* SendPanel;
    QPushButton* Send;  // "Отправить разработчику"
    // What the error report says about the workplace.
    QString packageVersion;
    QString orgInfo;
    // Where the pattern button takes its text from (the message pattern list); set it
    // before SetOptions.
    std::function<bool(QString&)> pickPattern;
    void SendClick();

  protected:
    bool canAccept() override;

  private:
    bool emptyAllowed_ = false;
};

class TFormSelectString : public TCheckedDialog {
    Q_OBJECT
  public:
    explicit TFormSelectString(QWidget* parent = nullptr);
    QLabel* Label;
    QLineEdit* Edit;

  protected:
    bool canAccept() override;
};

class TFormSelectNum : public QDialog {
    Q_OBJECT
  public:
    explicit TFormSelectNum(QWidget* parent = nullptr);
    QDoubleSpinBox* Num;
};

class TFormSelectRange : public QDialog {
    Q_OBJECT
  public:
    explicit TFormSelectRange(QWidget* parent = nullptr);
    QDoubleSpinBox* From;
    QDoubleSpinBox* To;
};

class TFormSelectList : public QDialog {
    Q_OBJECT
  public:
    explicit TFormSelectList(QWidget* parent = nullptr);
    QListWidget* List;
};

class TFormSelectDate : public TCheckedDialog {
    Q_OBJECT
  public:
    explicit TFormSelectDate(QWidget* parent = nullptr);
    QRadioButton* ByMonth;
    QComboBox* Month;
    QRadioButton* ByYear;
    QSpinBox* Year;
    QRadioButton* Quarter[4];
    QRadioButton* ByPeriod;
    QDateEdit* DateFrom;
    QDateEdit* DateTo;
    // The results of OK.
    QDate dateFrom, dateTo;
    QString periodText;

  protected:
    void showEvent(QShowEvent* e) override;
    bool canAccept() override;

  private:
    void enableEdits();
};

class TFormDateTimeSelect : public TCheckedDialog {
    Q_OBJECT
  public:
    explicit TFormDateTimeSelect(QWidget* parent = nullptr);
    QDateEdit* DateEdit;
    QTimeEdit* TimeEdit;

  protected:
    bool canAccept() override;
};

// "Поиск по номеру борта": one whole number.
class TFormFindByTaxiNum : public QDialog {
    Q_OBJECT
  public:
    explicit TFormFindByTaxiNum(QWidget* parent = nullptr);
    QSpinBox* NUM;
};

}  // namespace dorvik::desktop
