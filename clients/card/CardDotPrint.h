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
    // The two buttons side by side in one widget, so that a row of buttons that wraps keeps them
    // together.
    QWidget* Together(QWidget* parent);
    const TDotParams& Chosen() const { return FChosen; }

    void DotSelBtnClick();
    void PrintQRBtnClick();

private:
    // The print button names the chosen template; a long name is cut to a button's width (the
    // hint shows it whole), so that it does not widen the list's row of buttons.
    void ShowChosen();

    std::function<void()> FSetContext;
    std::function<int()> FCopies;
    TDotParams FChosen;
};
