#pragma once

#include "core/lib/DotParams.h"

#include <QWidget>

#include <array>
#include <functional>

class QPushButton;
class QSpinBox;
class QToolButton;
class TPreDM;
struct TTemplateContext;

// The four quick-print buttons of the navigator's "Печать" page: each prints its template for the
// record of the active list window; its chooser picks another template and prints it at once.
class TQuickPrintPanel : public QWidget
{
    Q_OBJECT
public:
    static constexpr int ButtonCount = 4;

    explicit TQuickPrintPanel(QWidget* parent = nullptr);

    struct TButton
    {
        QPushButton* PrintBtn = nullptr; // PrintQR1Btn..
        QToolButton* SelBtn = nullptr;   // DotSel1Btn..
        QSpinBox* CopiesE = nullptr;     // SpinE1..
        TDotParams Dot;
    };
    TButton& Button(int n) { return FButtons[size_t(n - 1)]; }

    // Each button's template and copies: the private value when not 0, else the general one.
    void Load(TPreDM& pre);
    // Stores the choices: the general value only where it is 0, the private value always.
    void Save(TPreDM& pre, double userNo);

    void PrintBtnClick(int n);
    void DotSelBtnClick(int n);

    // Fills the template context before printing (the main window's SetPrintContext).
    std::function<void()> SetPrintContext;
    // The folder the templates' files are in.
    std::function<QString()> TemplatesDir;

private:
    void Print(int n);
    std::array<TButton, ButtonCount> FButtons;
};

// The print context of the active list window. A list window registers how it fills the context
// from its current record; SetPrintContext zeroes every key and asks the provider of the window
// named by the active form code, when that window still exists.
using TPrintContextProvider = std::function<void(TTemplateContext& context)>;
void RegisterPrintContextProvider(int slot, TPrintContextProvider provider);
void SetPrintContext(int activeFormCode);
