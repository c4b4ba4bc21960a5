// "О программе": the program's name, its versions and the database's version.
#pragma once

#include <QDialog>

class QLabel;

namespace dorvik::desktop {

class TAboutBox : public QDialog {
    Q_OBJECT
  public:
    // productVersion: three numbers; fileVersion: the four of the build.
    TAboutBox(const QString& productVersion, const QString& fileVersion, QWidget* parent = nullptr);
    QLabel* ProductName;
    QLabel* Version;
    QLabel* FileVersion;
    QLabel* DBVersion;
    QLabel* Copyright;
};

}  // namespace dorvik::desktop
