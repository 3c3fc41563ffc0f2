#pragma once

// "Печать карты клиента": an A4 report of one client with his particulars, his first identity
// document and every course with its diagnoses, services, materials and totals, closed by grand
// totals. A small question dialog chooses the sections first.

#include <QDialog>

class QCheckBox;
class QPushButton;
class TDatabase;
class TReportDocument;

struct TCardPrintChoice
{
    bool Notes = false;
    bool Diagnoses = true;
    bool Services = true;
    bool Payments = true; // the course totals
    bool Materials = true;
};

class TKVCardQstForm : public QDialog
{
    Q_OBJECT
public:
    explicit TKVCardQstForm(QWidget* parent = nullptr);
    TCardPrintChoice Choice() const;

    QCheckBox* NoteCB;
    QCheckBox* DiasCB;
    QCheckBox* JobsCB;
    QCheckBox* PaidCB;
    QCheckBox* StfsCB;
    QPushButton* OKBtn;

protected:
    void showEvent(QShowEvent* event) override;
};

// The laid-out report of the client.
TReportDocument BuildClientCardReport(TDatabase* db, double perNo, const TCardPrintChoice& choice);
// Asks the sections, then shows the report (or hands it to the report sink of the tests). Closing
// the question without OK prints nothing.
void PrintClientCard(TDatabase* db, double perNo);
