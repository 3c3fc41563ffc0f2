/*
 * Wires a choose button and a print button to one remembered template. Choosing fills the template
 * context, runs the selection on a copy of the current choice, records the result here and in the
 * data module's DotChoices, and prints. Printing reuses FChosen, or goes to the chooser while its
 * path is empty. The context callback runs before the selection as well as before a repeated
 * print.
 */
#include "clients/card/CardDotPrint.h"

#include "clients/list/PatientsData.h"
#include "core/shell/PreData.h"

#include <QHBoxLayout>
#include <QPushButton>

TCardDotPrint::TCardDotPrint(QWidget* parent, const char* chooseName, const char* printName,
                             const QString& printCaption, std::function<void()> setContext,
                             std::function<int()> copies)
    : QObject(parent), FSetContext(std::move(setContext)), FCopies(std::move(copies))
{
    ChooseBtn = new QPushButton(QStringLiteral("..."), parent);
    // The object name is also the key into DotChoices, so two lists given the same chooseName
    // share one remembered template.
    ChooseBtn->setObjectName(QLatin1String(chooseName));
    ChooseBtn->setToolTip(QStringLiteral("Выбор шаблона документа для печати"));
    ChooseBtn->setMaximumWidth(30);
    PrintBtn = new QPushButton(printCaption, parent);
    PrintBtn->setObjectName(QLatin1String(printName));
    // The template this list printed last, while the client data module lives.
    if (const TPatsDM* dm = PatsDM(); dm && dm->DotChoices.contains(ChooseBtn->objectName())) {
        FChosen = dm->DotChoices.value(ChooseBtn->objectName());
        ShowChosen();
    }
    connect(ChooseBtn, &QPushButton::clicked, this, &TCardDotPrint::DotSelBtnClick);
    connect(PrintBtn, &QPushButton::clicked, this, &TCardDotPrint::PrintQRBtnClick);
}

QWidget* TCardDotPrint::Together(QWidget* parent)
{
    auto* pair = new QWidget(parent);
    auto* l = new QHBoxLayout(pair);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(2);
    // The pair becomes the parent of both buttons, so from here on they live as long as it does.
    ChooseBtn->setParent(pair);
    PrintBtn->setParent(pair);
    l->addWidget(ChooseBtn);
    l->addWidget(PrintBtn);
    return pair;
}

void TCardDotPrint::ShowChosen()
{
    const QFontMetrics metrics = PrintBtn->fontMetrics();
    PrintBtn->setText(
        metrics.elidedText(FChosen.Name, Qt::ElideRight, metrics.averageCharWidth() * 24));
    PrintBtn->setToolTip(FChosen.Name);
}

void TCardDotPrint::DotSelBtnClick()
{
    if (FSetContext)
        FSetContext();
    // The previous choice goes in as the starting value; FChosen takes the result only after a
    // non-zero answer.
    TDotParams params = FChosen;
    if (SelectDot(params, PreDM() ? PreDM()->TemplatesDir : QString()) == 0)
        return; // a cancelled choice keeps the previous template
    FChosen = params;
    if (TPatsDM* dm = PatsDM())
        dm->DotChoices.insert(ChooseBtn->objectName(), FChosen);
    ShowChosen();
    // The copy count is asked for at print time; without a callback it is 1.
    PrintRtfFile(FChosen.Path, FChosen.PaperCode, FCopies ? FCopies() : 1, FChosen.Orientation);
}

void TCardDotPrint::PrintQRBtnClick()
{
    if (FChosen.Path.isEmpty()) {
        DotSelBtnClick();
        return;
    }
    if (FSetContext)
        FSetContext();
    PrintRtfFile(FChosen.Path, FChosen.PaperCode, FCopies ? FCopies() : 1, FChosen.Orientation);
}
