#pragma once

// "Диагноз пациенту": the editor of one diagnosis line of a course (the course module's
// single-record ORDDIA query), in insert mode (Tag 1) and edit mode (Tag 2): specialist, date,
// object (by code, the objects picker or the tooth picker), diagnosis (by code or picker), two
// values, the note, and in the dental profile the location on the tooth with its caries class.
// It sets fields and the modal result; the edit protocol stores or discards. Its change-log row
// is written with an accepted change.

#include "courses/lines/OrdLineForm.h"

#include <QImage>
#include <QMap>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class TOrdsDM;
class TQuery;

class TOrdDiaForm : public TOrdLineForm
{
    Q_OBJECT
public:
    TOrdDiaForm();

    QLineEdit* DocNameE;
    QPushButton* DocSelBtn;
    QLineEdit* DateE;
    QPushButton* SelDateBtn;
    QLineEdit* ObjCodeE;
    QLineEdit* ObjectE;
    QPushButton* ObjSelBtn;
    QPushButton* PickTeethBtn;
    QLineEdit* OdiDiaCodeE;
    QLineEdit* DiaNameE;
    QPushButton* DiaSelBtn;
    QLineEdit* OdE;
    QLineEdit* OsE;
    QGroupBox* LocGB;
    QLabel* ToothImage;
    // The region buttons by location number (11 ... 44, 52).
    QMap<int, QToolButton*> LocBtns;
    QPushButton* ClearLocBtn;
    // The class buttons "1" ... "5", "M", "D", "MD".
    QMap<QString, QToolButton*> ClaBtns;
    QLineEdit* LocClaE;
    QGroupBox* TextGB;
    QPlainTextEdit* OdiTextE;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;

    // The class buffer: class and side, both blank when the dialog opens.
    QString ClassBuffer() const { return FClass; }
    const QImage& Tooth() const { return FImage; }

    void LocBtnClick(int location);
    void ClassBtnClick(const QString& caption);
    void ClearLocBtnClick();
    void ApplySurfaceClass();
    bool CheckRequired();
    void PickTeethBtnClick();
    void ObjSelBtnClick();
    void DiaSelBtnClick();
    void DocSelBtnClick();
    void SelDateBtnClick();
    void OdiDiaCodeEExit();
    void ObjCodeEExit();

protected:
    void showEvent(QShowEvent* event) override;
    bool Validate() override;
    void AfterOk() override;
    void done(int result) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The diagnosis line's query; its fields are set without marking the dialog changed.
    TQuery& Q() const override;
    void InitNewDiagnosis();
    void ShowDiagnosis();
    void ShowDia(double diaNo);
    void ShowObject(double objNo);
    void DrawTooth(bool showCode);
    QImage FImage;
    QString FClass = QStringLiteral("  ");
    qint64 FColour = 0;
    bool FActivated = false;
};

void AddDentalMessages();
