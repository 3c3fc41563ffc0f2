#pragma once

// "Документ": the editor of one identity document of a person (a SERVICE_CARDS row), and the
// document commands of the client card over the client data module's queries.

#include "core/ui/EditorForm.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
class TPatsDM;
class TQuery;

class TDocPerForm : public TEditorForm
{
    Q_OBJECT
public:
    // `udi` is the document row in edit or insert state (Tag 1 new, 2 change); `perNo` the person
    // a new document belongs to.
    TDocPerForm(TQuery& udi, double perNo, QWidget* parent = nullptr);

    QLineEdit* DtpsCodeE;
    QLineEdit* DtpsNameE;
    QPushButton* DocTypeBtn;
    QLineEdit* SerE;
    QLineEdit* NumberE;
    QLineEdit* DateE;
    QLineEdit* ExpDateE;
    QLineEdit* OrgCodeE;
    QLineEdit* OrgNameE;
    QPushButton* OrgBtn;
    QCheckBox* MainCB;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;

    // The type chosen by its code or by the picker: key, name and the prescribed lengths.
    void SetType(double dtpsNo);
    bool TypeByCode(); // leaving the code edit
    void SetOrganisation(double orgNo);
    // "Календарь" of a date: the date picker on the edit's date (today when empty).
    void CalendarClick(QLineEdit* date);

protected:
    bool Validate() override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    TQuery& FUdi;
    double FPerNo;
    int FSerMax = 0;
    int FNumMax = 0;
    bool FInitialised = false;
};

// The document commands of the client card; each true when something was stored or deleted.
bool InsertClientDocument(TPatsDM& dm, double perNo);
bool UpdateClientDocument(TPatsDM& dm);
bool DeleteClientDocument(TPatsDM& dm);

void AddDocPerMessages();
