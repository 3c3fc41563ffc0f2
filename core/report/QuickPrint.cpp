#include "core/report/QuickPrint.h"

#include "core/db/Query.h"
#include "core/lib/BaseLib.h"
#include "core/lib/LibData.h"
#include "core/shell/FormsRegistry.h"
#include "core/shell/PreData.h"

#include <QGridLayout>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>

#include <map>

namespace {
std::map<int, TPrintContextProvider>& Providers()
{
    static std::map<int, TPrintContextProvider> providers;
    return providers;
}

QString N(const char* text, int n)
{
    return QString::fromUtf8(text).arg(n);
}
} // namespace

void RegisterPrintContextProvider(int slot, TPrintContextProvider provider)
{
    Providers()[slot] = std::move(provider);
}

void SetPrintContext(int activeFormCode)
{
    TemplateContext = TTemplateContext();
    if (!FormsRegistry().Created(activeFormCode))
        return;
    const auto it = Providers().find(activeFormCode);
    if (it != Providers().end() && it->second)
        it->second(TemplateContext);
}

TQuickPrintPanel::TQuickPrintPanel(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("QuickPrintPanel"));
    auto* grid = new QGridLayout(this);
    for (int n = 1; n <= ButtonCount; ++n) {
        TButton& b = Button(n);
        b.PrintBtn = new QPushButton(QString::number(n), this);
        b.PrintBtn->setObjectName(N("PrintQR%1Btn", n));
        b.PrintBtn->setToolTip(N("Печать документа по шаблону %1", n));
        b.SelBtn = new QToolButton(this);
        b.SelBtn->setText(QStringLiteral("..."));
        b.SelBtn->setObjectName(N("DotSel%1Btn", n));
        b.SelBtn->setToolTip(N("Выбор шаблона документа %1", n));
        b.CopiesE = new QSpinBox(this);
        b.CopiesE->setObjectName(N("SpinE%1", n));
        b.CopiesE->setRange(1, 99);
        b.CopiesE->setValue(1);
        b.CopiesE->setToolTip(N("Количество копий печати документа %1", n));
        grid->addWidget(b.PrintBtn, n - 1, 0);
        grid->addWidget(b.SelBtn, n - 1, 1);
        grid->addWidget(b.CopiesE, n - 1, 2);
        connect(b.PrintBtn, &QPushButton::clicked, this, [this, n] { PrintBtnClick(n); });
        connect(b.SelBtn, &QToolButton::clicked, this, [this, n] { DotSelBtnClick(n); });
    }
    grid->setColumnStretch(0, 1);
    grid->setRowStretch(ButtonCount, 1);
}

void TQuickPrintPanel::Load(TPreDM& pre)
{
    TQuery& opt = pre.TabOptQuery();
    TQuery& gen = pre.TabPreQuery();
    const auto value = [](TQuery& q, const QString& field) {
        return q.Active() && !q.IsEmpty() && q.HasField(field) ? q.FieldByName(field).AsFloat()
                                                               : 0.0;
    };
    for (int n = 1; n <= ButtonCount; ++n) {
        TButton& b = Button(n);
        double key = value(opt, N("OPT_DOT_NO%1", n));
        if (key == 0)
            key = value(gen, N("PRE_DOT_NO%1", n));
        double copies = value(opt, N("OPT_DOT_COPIES%1", n));
        if (copies == 0)
            copies = value(gen, N("PRE_DOT_COPIES%1", n));
        b.Dot = TDotParams();
        GetDotParams(b.Dot, key, pre.TemplatesDir);
        b.CopiesE->setValue(copies > 0 ? int(copies) : 1);
        b.PrintBtn->setText(b.Dot.Name.isEmpty() ? QString::number(n) : b.Dot.Name);
    }
}

void TQuickPrintPanel::Save(TPreDM& pre, double userNo)
{
    TQuery& gen = pre.TabPreQuery();
    const auto general = [&gen](const QString& field) {
        return gen.Active() && !gen.IsEmpty() ? gen.FieldByName(field).AsFloat() : 0.0;
    };
    // Column names come from this code only; values are bound.
    for (int n = 1; n <= ButtonCount; ++n) {
        const TButton& b = Button(n);
        const QVariantMap values{{QStringLiteral("Key"), b.Dot.Key},
                                 {QStringLiteral("Copies"), b.CopiesE->value()},
                                 {QStringLiteral("UseNo"), userNo}};
        if (general(N("PRE_DOT_NO%1", n)) == 0)
            ExecSqlText(N("update PREFERENCES set PRE_DOT_NO%1 = :Key where PRE_NO = 100", n),
                        values);
        if (general(N("PRE_DOT_COPIES%1", n)) == 0)
            ExecSqlText(
                N("update PREFERENCES set PRE_DOT_COPIES%1 = :Copies where PRE_NO = 100", n),
                values);
        ExecSqlText(N("update OPTIONS set OPT_DOT_NO%1 = :Key where OPT_USE_NO = :UseNo", n),
                    values);
        ExecSqlText(N("update OPTIONS set OPT_DOT_COPIES%1 = :Copies where OPT_USE_NO = :UseNo", n),
                    values);
    }
}

void TQuickPrintPanel::Print(int n)
{
    const TButton& b = Button(n);
    PrintRtfFile(b.Dot.Path, b.Dot.PaperCode, b.CopiesE->value(), b.Dot.Orientation);
}

void TQuickPrintPanel::PrintBtnClick(int n)
{
    if (SetPrintContext)
        SetPrintContext();
    if (Button(n).Dot.Path.isEmpty()) {
        DotSelBtnClick(n);
        return;
    }
    Print(n);
}

void TQuickPrintPanel::DotSelBtnClick(int n)
{
    if (SetPrintContext)
        SetPrintContext();
    TButton& b = Button(n);
    TDotParams chosen = b.Dot;
    if (SelectDot(chosen, TemplatesDir ? TemplatesDir() : QString()) != 0) {
        b.Dot = chosen;
        b.PrintBtn->setText(b.Dot.Name);
    }
    Print(n);
}
