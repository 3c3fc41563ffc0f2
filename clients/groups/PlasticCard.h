#pragma once

// "KV Karvelin Zebra - Печать пластиковых карт": a client's plastic card. Either side is printed
// through a one-page report on a card-sized page (side 1 carries the PIN over the design), and the
// magnetic stripe is encoded by sending the Zebra command bytes to the card printer, whose track 2
// then holds the bare PER_NO that the clients list's card reader reads back.

#include "core/report/Report.h"

#include <QByteArray>
#include <QDialog>
#include <QString>

#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

// --- card contents
// ---------------------------------------------------------------------------------

// The PIN as printed: the key with leading zeros to nine digits in groups of three
// ("000 001 234" for 1234).
QString CardPinText(qint64 perNo);
// One printer command: ESC, the command, CR (no line feed).
QByteArray ZebraLine(const QByteArray& command);
// The commands that write the PIN on track 2 and eject the card.
QByteArray MagstripeCommands(qint64 pin);
// The report of one side: the design stretched over the card, and on side 1 the PIN label. The
// copies and the orientation ("Ландшафт" true) are applied to the page.
TReportDocument BuildCardReport(const QString& pinText, const QString& sideFile, int copies,
                                bool landscape);

// --- the card printer
// ------------------------------------------------------------------------------

class ICardPrinter
{
public:
    virtual ~ICardPrinter() = default;
    // Sends the command bytes to the printer on the port ("LPT1" or "LPT2"); false with the
    // reason when the device cannot be written.
    virtual bool Send(const QString& port, const QByteArray& bytes, QString* error) = 0;
};

// Writes the bytes straight to the device the settings name for the port (per-user settings
// "CardPrinter/LPT1" and "CardPrinter/LPT2"; /dev/lp0 and /dev/lp1 when unset). No command file
// is left anywhere.
class TDeviceCardPrinter : public ICardPrinter
{
public:
    static QString DevicePath(const QString& port);
    bool Send(const QString& port, const QByteArray& bytes, QString* error) override;
};

// Keeps what would have been sent (for tests).
class TRecordingCardPrinter : public ICardPrinter
{
public:
    bool Send(const QString& port, const QByteArray& bytes, QString* error) override;
    QStringList Ports;
    QList<QByteArray> Sent;
    bool Fail = false;
};

// The printer the card dialog uses; null puts the device printer back. Returns the previous one
// (not owned).
ICardPrinter* SetCardPrinter(ICardPrinter* printer);
ICardPrinter& CardPrinter();

// --- the dialog
// ------------------------------------------------------------------------------------

class TPrintCardForm : public QDialog
{
    Q_OBJECT
public:
    // The side designs are looked for in the templates folder.
    TPrintCardForm(double perNo, const QString& templatesDir, QWidget* parent = nullptr);

    // The card report of a side as the dialog would show it (1 or 2).
    TReportDocument SideReport(int side);
    // "Печать сторона N": asks, then shows the side in the preview.
    bool PrintSide(int side);
    // "Записать магнитный код".
    bool WriteMagstripe();

    QLabel* Side1L;
    QLabel* Side2L;
    QLabel* PersonL;
    QLabel* PinL;
    QLineEdit* CopiesE;
    QRadioButton* Lpt1RB;
    QRadioButton* Lpt2RB;
    QRadioButton* LandscapeRB;
    QRadioButton* PortraitRB;
    QPushButton* Side1Btn;
    QPushButton* Side2Btn;
    QPushButton* MagBtn;
    QLineEdit* ReadBackE;
    QPushButton* ExitBtn;

private:
    double FPerNo;
    QString FSideFile[2];
};

// Opens the dialog for the client, modally.
void ShowPlasticCard(double perNo, QWidget* parent = nullptr);
