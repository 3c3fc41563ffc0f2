#pragma once

// The template-print pair of a list of the client card: a button that chooses a document template
// ("Выбор шаблона документа для печати") and prints it at once, and a print button that prints the
// chosen one again (or chooses first). Each list keeps its own choice for as long as the client
// data module lives, so a card opened again prints the same template; before either prints, the
// list sets the template context from its current row.

#include "core/lib/DotParams.h"

#include <QObject>
#include <QString>

#include <functional>

class QPushButton;
class QWidget;

class TCardDotPrint : public QObject
{
    Q_OBJECT
public:
    // `setContext` fills TemplateContext from the list's row; `copies` gives the number of copies.
    TCardDotPrint(QWidget* parent, const char* chooseName, const char* printName,
                  const QString& printCaption, std::function<void()> setContext,
                  std::function<int()> copies = {});

    QPushButton* ChooseBtn;
    QPushButton* PrintBtn;
    const TDotParams& Chosen() const { return FChosen; }

    void DotSelBtnClick();
    void PrintQRBtnClick();

private:
    std::function<void()> FSetContext;
    std::function<int()> FCopies;
    TDotParams FChosen;
};
