#pragma once

// "Конфигурирование рабочих мест": the workplaces, and the windows each one offers. Every change
// goes through the administrator-only routines of UsersData.h.

#include <QDialog>
#include <QWidget>

#include <vector>

class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;

// A window a workplace may offer: its caption and picture index (FORMS.FORM_IND).
struct TArmFormEntry
{
    int Ind;
    const char* Caption; // UTF-8
};
const std::vector<TArmFormEntry>& AvailableArmForms();

// "Рабочее место": the record dialog of a workplace, "ID:" (read-only; empty for a new one) and
// "Наименование:". OK with an empty name is refused with "Следует заполнить поле Наименование"
// and the dialog stays open.
class TArmForm : public QDialog
{
    Q_OBJECT
public:
    TArmForm(double armNo, const QString& name, QWidget* parent = nullptr);
    QString Name() const;
    void OKBtnClick();

    QLineEdit* IdE;
    QLineEdit* NameE;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;
};

class TArmsForm : public QWidget
{
    Q_OBJECT
public:
    explicit TArmsForm(QWidget* parent = nullptr);

    void Refresh(double keepArmNo = 0);
    double CurrentArmNo() const;
    void SelectArm(double armNo);

    // The commands of the window; the name is edited in the record dialog TArmForm.
    void AddArmCommand();
    void EditArmCommand();
    void DeleteArmCommand();
    void ConnectForms(); // " Подключить к АРМ": the selected entries of the available list
    void DisconnectForms(); // " Отключить от АРМ": the selected entries of the workplace's list

    QListWidget* ArmsL;
    QListWidget* FormsL;    // "Доступные формы данных"
    QListWidget* ArmFormsL; // "Предоставленные формы данных"

    // How both lists of windows are shown: "Список", "Крупные значки", "Таблица" (one line per
    // window with its picture index).
    enum TViewStyle { ListView = 0, LargeIconsView = 1, TableView = 2 };
    QComboBox* ViewCB;
    void SetViewStyle(int style);
    int ViewStyle() const { return FViewStyle; }

private:
    void ReadArmForms();
    void ApplyViewStyle(QListWidget* list);
    int FViewStyle = ListView;
};
