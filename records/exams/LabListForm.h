#pragma once

// "Комплексное обследование": the editor of an examination list (LABLISTS) with its report header
// on the rich-text editor and its addressees, the bases that receive its records. Addressees
// are written in the editor's transaction: Cancel of a new list leaves none behind, also where a
// new organisation confirmed in the picker committed them with the list (the list is then removed
// by the rows this window wrote), unless another workstation meanwhile wrote into the list: then
// it stays whole and stored, and the user is told.

#include "core/ui/EditorForm.h"

#include <QList>

#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class TQuery;
class TQueryModel;
class TRichEditor;

class TLabListForm : public TEditorForm
{
    Q_OBJECT
public:
    explicit TLabListForm(QWidget* parent = nullptr);
    ~TLabListForm() override;
    TQuery& Udi();

    // The current base of "Доступные", or every selected one, into "Назначенные".
    void AddAddressees();
    void AddAddressee();
    void RemoveAddressee();
    void RefreshAddressees();
    TQuery& AssignedQuery() { return *FBdi; }
    TQuery& AvailableQuery() { return *FBas; }

    QLabel* NameL;
    QLineEdit* NameE;
    QLineEdit* OrgE;
    QPushButton* OrgBtn;
    QLineEdit* DateSE;
    QLineEdit* DateFE;
    QPushButton* DateSBtn;
    QPushButton* DateFBtn;
    TRichEditor* HeaderEditor;
    QPushButton* LoadHeaderBtn; // hidden
    QLineEdit* NoE;
    QLineEdit* CodeE;
    QTableView* AssignedG;
    QTableView* AvailableG;
    QPushButton* AddBtn;
    QPushButton* RemoveBtn;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;

protected:
    void showEvent(QShowEvent* event) override;
    bool Validate() override;

private:
    double ListNo();
    void StoreWithFirstAddressee();
    void NoteCommitted();
    int FContinueHook = 0;
    // A new list's addressees as this window's commits stored them (shared by the windows of one
    // edit step: a refused OK shows the list again), for its Cancel.
    std::shared_ptr<QList<double>> FCommittedAddressees;
    std::unique_ptr<TQuery> FBdi;
    std::unique_ptr<TQuery> FBas;
    TQueryModel* FBdiModel;
    TQueryModel* FBasModel;
};
