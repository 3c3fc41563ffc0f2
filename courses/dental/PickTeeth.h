#pragma once

// "Выбор зуба": a click on the jaw picture picks a tooth (objects 1 to 32); the buttons "1" and
// "2" pick the upper jaw (33), "3" and "4" the lower one (34). OK gives the picked object, 0 when
// nothing was clicked; a double click on the picture is OK.

#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;
class TDatabase;

class TPickTeethForm : public QDialog
{
    Q_OBJECT
public:
    explicit TPickTeethForm(TDatabase& db, QWidget* parent = nullptr);

    // The picked object; 0 until something was picked.
    int ObjNo = 0;
    QString ObjCode;
    QString ObjName;

    void PickAt(int x, int y);
    void PickObject(int objNo);

    QLabel* JawImage;
    QLineEdit* TeethNameE;
    QPushButton* Btn1;
    QPushButton* Btn2;
    QPushButton* Btn3;
    QPushButton* Btn4;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TDatabase& FDb;
};

struct TPickedTooth
{
    int ObjNo = 0;
    QString Code; // OBJ_CODE
    QString Name; // OBJ_NAME
};
// Shows the picker on the main database; true on OK (with object 0 when nothing was picked),
// false on cancel, which leaves `picked` as it was.
bool PickTeeth(QWidget* parent, TPickedTooth& picked);

// Puts the picker where the service line editor and the picture editor ask for a tooth.
void InstallToothPickers();
