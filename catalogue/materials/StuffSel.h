#pragma once

// "Выбор материала или оборудования": the modal picker of one or several catalogue materials,
// listed by group or subgroup with a search.
//
// Callers use PickStuff / PickStuffs: they hand in the start text of the search and get back the
// chosen rows; a cancelled picker leaves the caller's value as it was.

#include "catalogue/materials/StuffData.h"
#include "catalogue/materials/StuffEdit.h"
#include "core/lib/LibPickers.h"

#include <QDialog>

class QButtonGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QTableWidget;

struct TStuffChoice
{
    qint64 No = 0;
    QString Code;
    QString Name;
    double PriceWithoutVat = 0;
    double Price = 0;
    QString Currency;
    QString Unit;
    qint64 CurrencyNo = 0;
};

class TStfSelForm : public QDialog
{
    Q_OBJECT
public:
    TStfSelForm(TDatabase& db, QWidget* parent = nullptr);

    // The search text the picker starts with (it fills the list when not empty).
    void SetStartText(const QString& text);

    // The current row, and the selected rows (the current one when none is selected).
    TStuffChoice Current() const;
    QList<TStuffChoice> Selected() const;
    int RowCount() const;

    void RefreshGroups();
    void RefreshSubgroups();
    void RefreshStuffs();
    // "Добавить новый материал в справочник..." (the search text is the new trade name; the new
    // material joins the chosen group or subgroup) and "Редактировать материал".
    void InsStf();
    void UpdStf();
    // The materials stored through the two commands, in order.
    QList<TStoredStuff> Stored;

    QLineEdit* SearchE;
    QComboBox* ModeCB;
    QRadioButton* ByGroupRB;
    QRadioButton* BySubRB;
    QRadioButton* AllRB;
    QListWidget* GroupsList;
    QListWidget* SubList;
    QLabel* StuffL; // "Материалы и оборудование", the list's caption
    QTableWidget* StuffGrid;
    // A click on a material chooses it and closes the picker (off: rows are only selected).
    bool ClickChooses = true;
    QPushButton* InsBtn;
    QPushButton* UpdBtn;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;

protected:
    void showEvent(QShowEvent* event) override;

private:
    TStuffScope Scope() const;
    TStuffChoice RowAt(int row) const;

    TDatabase& FDb;
    QString FStartText;
    QList<TStuffChoice> FRows;
    TStuffEditMemory FMemory;
};

// Opens the picker; on OK `choice` takes the current material and true is returned; on cancel
// `choice` is left untouched.
// `stored` (when given) receives the materials added or edited in the picker, cancelled or not.
bool PickStuff(TDatabase& db, QWidget* parent, const QString& startText, TStuffChoice& choice,
               QList<TStoredStuff>* stored = nullptr);
// The same for several materials; an empty list on cancel.
QList<TStuffChoice> PickStuffs(TDatabase& db, QWidget* parent, const QString& startText);

// Answers the library's material picker with this window: STUFF_NO, STUFF_NAME and UNIT_DENOTE of
// the current material, and STUFF_NAMES, the names of every selected one (the current one when
// none is selected). The request's captions and click-to-choose switch are applied.
TLibPickResult PickLibraryStuff(const TLibPickRequest& request);
