#pragma once

// "Пользователи": the accounts, each one's rights in the fixed rights tree, and the workplaces
// granted to each. Every change goes through the routines of UsersData.h, which are for the
// administrator only (rights also for a holder of right 100073).

#include "core/shell/Navigator.h"

#include <QDialog>
#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QTableWidget;
class QTreeWidget;
class QTreeWidgetItem;

// "Пользователь": the name, the password typed twice (on edit a blank pair keeps the old one) and
// the employee the account belongs to.
class TUserForm : public QDialog
{
    Q_OBJECT
public:
    // `useNo`: the account edited (0 while inserting, when the division cannot be set yet).
    explicit TUserForm(bool inserting, QWidget* parent = nullptr, double useNo = 0);
    QLineEdit* NameE;
    QLineEdit* PasswordE;
    QLineEdit* RepeatE;
    QLineEdit* PersonE;
    QLineEdit* IdE;  // "ID:", the account's key (a new account's drawn before), read-only
    QLineEdit* DivE; // "Подразделение:" of the account's private settings, read-only
    QLineEdit* CabE; // "Кабинет:"
    double PerNo = 0;
    double UseNo = 0;
    // "Установить по штатному расписанию": the account's division and room from the person's
    // position, stored at once (they stay even when the dialog is then cancelled).
    void SetByStaffing();
    // Shows the division and room of the account's private settings by name and code.
    void ShowPlace();
};

class TUsersForm : public QWidget, public INavigatorFollower
{
    Q_OBJECT
public:
    explicit TUsersForm(QWidget* parent = nullptr);

    // The navigator's division changed: the list follows its filter.
    void NavigatorRefresh() override { Refresh(); }

    // Re-reads the list and keeps the current account when it is still there.
    void Refresh(double keepUseNo = 0);
    double CurrentUseNo() const;
    void SelectUser(double useNo);

    // The commands of the window.
    void NewUser();
    void EditUser();
    void CopyCurrentUser();
    void DeleteCurrentUser();
    // Grants the leaf's right when the user lacks it, removes it otherwise.
    void ToggleRight(QTreeWidgetItem* leaf);
    // "Прикрепить к выделенному подразделению" / "Открепить от подразделения": the selected
    // accounts, after a question.
    void AttachSelectedToDivision();
    void DetachSelectedFromDivision();
    QList<double> SelectedUseNos() const;
    void ConnectSelected();
    void DisconnectSelected();
    // "Настройки": the private settings of the current account, created when it has none.
    void EditUserSettings();
    // Sorts the list by a column of the grid (0 name, 1 person, 2 division, 3 position).
    void SortBy(int column);
    QString OrderColumn() const { return FOrder; }
    // "Цвет": rows painted in their division's colour.
    void PaintColors();

    QTableWidget* UsersG;

protected:
    // The rights' names stay whole when the grid font (bold, say) comes after they were sized.
    bool eventFilter(QObject* watched, QEvent* event) override;
    // The rights' name column as wide as the longest name at its depth.
    void FitRightsColumn();

public:
    // The administrator's warning of accounts without a password (nobody can log in with them;
    // the login does not tell them from a wrong password). Their names are marked in the list.
    QLabel* NoPasswordL;
    QCheckBox* ColorCB;
    QTreeWidget* RightsTree;
    QLabel* RightsL;
    QWidget* RightsPanel;
    QListWidget* ArmsL;     // "Доступные рабочие места"
    QListWidget* UserArmsL; // "Предоставленные рабочие места"

private:
    void ReadUserDetails();
    QString FOrder = QStringLiteral("U.USE_NAME");
};
