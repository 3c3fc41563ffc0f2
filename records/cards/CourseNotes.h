#pragma once

// The client's records under his courses: the sub-page "Записи" (PerNotTS) beside the payments
// on the card's page "Счета и платежи". The same list as the records page's "Записи и
// обследования" ("Только Z-записи"), following the shared filter "По счету" of the payments part;
// its commands are the records page's.

#include "clients/card/PatCard.h"

#include <QWidget>

#include <memory>

class QLabel;
class QPushButton;
class QTableView;
class TQuery;
class TQueryModel;

class TCourseNotesList : public QWidget, public ICardCourseList
{
    Q_OBJECT
public:
    TCourseNotesList(double perNo, bool writable, QWidget* parent = nullptr);
    ~TCourseNotesList() override;

    void SetCourseFilter(double ordNo) override { FOrdNo = ordNo; }
    void InitRefresh() override;
    bool NotInsClick();
    bool NotUpdClick();
    bool NotDelClick();
    TQuery& NotQuery() { return *FNot; }

    QLabel* NotsL3;
    QTableView* NotsG3;
    QPushButton *NotInsBtn3, *NotUpdBtn3, *NotDelBtn3, *RefreshBtn3;

private:
    double FPerNo;
    bool FWritable;
    double FOrdNo = 0;
    QString FOrder = QStringLiteral("NOTE_CODE, NOTE_DATE");
    QString FRecordsCaption; // the panel's caption of the edition
    std::unique_ptr<TQuery> FNot;
    TQueryModel* FNotModel;
};

// Registers the list with the client card (made by the payments part among its sub-pages).
void RegisterCourseNotesList();
