#pragma once

// The window "Материалы | Препараты | Оборудование": groups over subgroups on the left, the
// materials of the chosen scope in the middle, the text import memo below.

#include "catalogue/materials/StuffData.h"
#include "catalogue/materials/StuffEdit.h"

#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QRadioButton;
class QTableWidget;
class QTextEdit;

// The window's title by the user's profile.
QString StuffsWindowTitle(const QString& profileCode);

class TStfsForm : public QWidget
{
    Q_OBJECT
public:
    explicit TStfsForm(QWidget* owner = nullptr);

    void InitRefreshAll();
    void InitRefreshSli();
    void InitRefreshSub();
    void InitRefreshStfs();

    // Commands (the toolbars, menus and tests call them).
    void InsStf();
    void UpdStf();
    void DelStf();
    void InsSli();
    void UpdSli();
    void DelSli();
    void InsSub();
    void UpdSub();
    void DelSub();
    void IncludeInGroup(bool subgroup);
    void ExcludeFromGroup(bool subgroup);
    void ImportText();
    // "Импорт из Excel": a workbook chosen by the user, sheet "1", rows 2 to 1970 (the columns:
    // code, name, country, maker); the new materials join the chosen group or subgroup.
    void ImportExcel();
    // "Создать товары...": goods of the price list from the selected materials (the current one
    // when none is selected), in the group and tariff chosen in "Создать товары из материалов".
    void CreateGoods();
    // "Печать списка": the preview of the list as it stands.
    void Print();
    // "&Экспорт в текст...".
    void ExportText();
    // Binds the current group to the navigator's current division, or detaches it (0).
    void SetGroupDivision(bool attach);

    qint64 CurrentStuff() const;
    qint64 CurrentGroup() const;
    qint64 CurrentSub() const;
    QList<qint64> SelectedStuffs() const;

    QLineEdit* SearchE;
    QComboBox* ModeCB;
    // The groups and the current group's subgroups: "Код" and "Наименование", sorted by the
    // column whose title was clicked last.
    QTableWidget* GroupsList;
    QTableWidget* SubList;
    QString GroupOrder = QStringLiteral("SLI_CODE");
    QString SubOrder = QStringLiteral("SLI_CODE");
    QRadioButton *AllRB, *ByGroupRB, *BySubRB;
    // "Выделять цветом подразделения": groups in their division's colour.
    QCheckBox* ColourChk;
    QTableWidget* StuffGrid;
    QLabel *GroupsL, *SubL, *StuffsL;
    QWidget *GroupsBar, *SubBar, *StuffsBar;
    QPlainTextEdit* ImportMemo;
    // "Внешний вид": the current material's appearance while "Показывать" is ticked.
    QCheckBox* ShowPicChk;
    QTextEdit* PicView;
    void ShowAppearance();
    QMenu* StuffsMenu = nullptr;
    QMenu* GroupsMenu = nullptr;
    QMenu* SubMenu = nullptr;
    bool Descending = false;
    QString Order = QStringLiteral("STUFF_NAME");

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    TStuffScope Scope() const;
    void ApplyRight();
    bool Guard(const std::function<void()>& write);

    TStuffEditMemory FMemory;
    QList<TStuffRef> FRows;
};
