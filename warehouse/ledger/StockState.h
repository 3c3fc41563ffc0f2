#pragma once

// The working state that the stock windows share, held in one object: what a window fills before
// it opens a line, lot or inventory editor, and what those editors read as their defaults. Numbers
// are 0 for none.

#include <QDate>
#include <QString>

// Defaults of a new line, lot or inventory row, filled by the window that opens the editor.
struct TStockContext
{
    QDate DocDate;
    double PresetStfNo = 0;
    double PresetDivNo = 0; // the store
    double PresetPmtNo = 0;
    double PresetCabNo = 0;
    double PresetDocNo = 0;
    QString PresetPlaNum;
    double PresetGivQnt = 0;
    double PresetKreQnt = 0;
    double PresetPrc = 0;
    double PresetCurNo = 0;
    double PresetParNo = 0;
    bool QuickInsert = false;
    QString PresetSubAcc;
    double ProposedStoreQnt = 0;
    double ProposedOnHandQnt = 0;
    // The overview's filters that choose the kind of a new inventory row: the main window's
    // division filter, then "Специалист:", "Помещение:", "РМ:".
    bool ByDivFilter = false;
    bool ByDocFilter = false;
    bool ByCabFilter = false;
    bool ByPlaFilter = false;
};

// Defaults of a new stock line or lot that the line windows and the course windows fill: the
// store is the current store (the sending store of new documents, the store of new inventory
// rows), the VAT percent the one offered to a new receipt line. The line windows put price,
// currency, packing and payment form here before they open the lot picker (a new lot takes them)
// and clear them afterwards.
struct TStockLineDefaults
{
    QDate Date;
    double OrdNo = 0;
    double CurrentStore = 0;
    double DocNo = 0;
    double CabNo = 0;
    QString PlaNum;
    double PmtNo = 0;
    double CurNo = 0;
    double LineNdsPreset = 0;
    double Prc = 0;
    double Fas = 0; // units per package
    double Fal = 0; // volume of a unit
    double FasNo = 0;

    // What the lot picker is given and what is cleared after it, whatever its answer.
    void ClearLotDefaults()
    {
        Prc = 0;
        CurNo = 0;
        Fas = 0;
        Fal = 0;
        FasNo = 0;
        PmtNo = 0;
    }
};

// The base currency: the system's own row of CURRENCY, whose rate stays 1.
constexpr double BaseCurrencyNo = 100;

// The user's options that the stock windows read, taken from the settings at login (a test sets
// them itself).
struct TStockOptions
{
    int NakNdsType = 0; // OPT_NAK_NDS_TYPE: 0 by hand, 1 top-down, 2 bottom-up
    double NakOrgNo = 0;
    double NakPodNo = 0;
    double NakDivNo = 0;
    double NakNds = 0;
    double OurOrgNo = 0; // PRE_OUR_ORG_NO: both parties of a new issue, act or move
    double Nds = 0;      // PRE_NDS: the VAT percent of a new requisition-invoice
    double CalcCurNo = 0; // PRE_CALC_CUR_NO
    double PmtNo = 0;     // OPT_PMT_NO, else PRE_PMT_NO
    double TrfNo = 0;     // the user's tariff: the service picker of the norms opens on it
    QString Okpo;         // printed in the codes box of the M-4
};

struct TStockState
{
    TStockContext Context;
    TStockLineDefaults LineDefaults;
    TStockOptions Options;
    QString StockDocMode; // "MOV" while a move is open in a receipt or requisition header
    double FocusOsfNo = 0;
};

TStockState& StockState();
// Reads the options from the settings module when it is loaded (the user's row, then the general
// one); keeps the values set otherwise.
void LoadStockOptions();
