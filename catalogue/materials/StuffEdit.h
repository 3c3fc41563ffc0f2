#pragma once

// The material editor "Материал | Препарат | Оборудование" and the group editor "Группа
// препаратов / материалов / оборудования".

#include "catalogue/materials/StuffData.h"

#include <QDialog>

class QComboBox;
class QLineEdit;
class QPushButton;
class QTextEdit;

// The captions that follow the user's profile: the window's and those of STUFF_LEC_FORM,
// STUFF_LEC_GROUP and STUFF_ARTICUL. The trade profiles speak of goods, the clinics of drugs.
struct TStuffCaptions
{
    QString Title, LecForm, LecGroup, Articul;
};
TStuffCaptions StuffCaptionsOf(const QString& profileCode);

// What the editor remembers between materials while its owner lives.
struct TStuffEditMemory
{
    qint64 LastUnitNo = 0; // the unit of the material last stored
    QString InitialName;   // the trade name a new material starts with (the picker's search)
};

class TStfForm : public QDialog
{
    Q_OBJECT
public:
    TStfForm(TDatabase& db, TStuffRecord& record, TStuffEditMemory& memory,
             QWidget* parent = nullptr);

    QLineEdit *NameE, *FullNameE, *LatE, *RusE, *CodeE, *ArticulE, *NotesE, *IdE;
    QLineEdit* OrgE;
    QPushButton* OrgBtn; // "Выбор организации"
    QLineEdit *LecFormE, *LecGroupE, *SizingE, *DosageE;
    QLineEdit *PrcE, *PriceE, *NdsE;
    QLineEdit *MinDivE, *MinDocE, *MinCabE, *MinPlaE;
    QComboBox *UnitCB, *CurrencyCB;
    QTextEdit* PicE; // "Внешний вид"
    QPushButton *DownBtn, *UpBtn, *OKBtn, *CancelBtn;

    // "Пересчитать все сверху вниз" / "снизу вверх"; false (with a message) on a value that is
    // not a number.
    bool RecalcDown();
    bool RecalcUp();
    void OKBtnClick();
    void PickOrg();

private:
    // False (with a message) when a typed number is not one.
    bool Collect();

    TDatabase& FDb;
    TStuffRecord& FRecord;
    TStuffEditMemory& FMemory;
    bool FChanged = false;
    bool FNameTyped = false;
};

// What a new material starts with: the general calculation currency (0 without settings) and the
// current VAT rate the program holds.
qint64 NewStuffCurrency();
// The VAT rate shown for a material stored without one: the general setting.
double GeneralVatRate();

// Inserts (record.No == 0) or edits a material; true when stored.
bool EditStuff(TDatabase& db, QWidget* parent, TStuffRecord& record, TStuffEditMemory& memory);
// Inserts (sliNo == 0; under `parent`) or edits a group or subgroup; the key when stored, else 0.
qint64 EditStuffList(TDatabase& db, QWidget* parent, qint64 sliNo, qint64 parentNo);
