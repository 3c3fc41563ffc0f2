/*
 * Builds one dialog that serves both ends of an import: with `before` set it asks a yes/no
 * question, otherwise it reports what was imported and when. All three buttons are made in both
 * cases; the flag decides only the texts, which buttons are visible and which is the default.
 * ShowImportInfo runs the dialog modally and turns its result into a bool.
 */
#include "exchange/ImpInfo.h"

#include "core/ui/ModalRunner.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

TImpInfoForm::TImpInfoForm(const QStringList& packages, bool before, const QDateTime& time,
                           QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("ImpInfoForm"));
    setWindowTitle(QStringLiteral("Импорт пакетов обмена"));
    auto* layout = new QVBoxLayout(this);
    TopLabel = new QLabel(before ? QStringLiteral("В папке обменов обнаружены следующие пакеты "
                                                  "для импорта:")
                                 : QStringLiteral("Следующие пакеты данных были импортированы "
                                                  "в базу системы KV Karvelin:"),
                          this);
    layout->addWidget(TopLabel);
    ImpMemo = new QPlainTextEdit(packages.join(u'\n'), this);
    ImpMemo->setObjectName(QStringLiteral("ImpMemo"));
    ImpMemo->setReadOnly(true);
    layout->addWidget(ImpMemo);
    // `time` is used only in the "after" text; an invalid time formats as an empty string, so the
    // label then ends after its colon.
    QuestionLabel =
        new QLabel(before ? QStringLiteral("Импортировать данные в базу системы KV Karvelin ?")
                          : QStringLiteral("Дата и время импорта: ") +
                                time.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")),
                   this);
    layout->addWidget(QuestionLabel);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    YesBtn = new QPushButton(QStringLiteral("&Да"), this);
    YesBtn->setObjectName(QStringLiteral("YesBtn"));
    NoBtn = new QPushButton(QStringLiteral("&Нет"), this);
    NoBtn->setObjectName(QStringLiteral("NoBtn"));
    CloseBtn = new QPushButton(QStringLiteral("&Закрыть"), this);
    CloseBtn->setObjectName(QStringLiteral("CloseBtn"));
    buttons->addWidget(YesBtn);
    buttons->addWidget(NoBtn);
    buttons->addWidget(CloseBtn);
    layout->addLayout(buttons);
    YesBtn->setVisible(before);
    NoBtn->setVisible(before);
    CloseBtn->setVisible(!before);
    (before ? YesBtn : CloseBtn)->setDefault(true);
    connect(YesBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(NoBtn, &QPushButton::clicked, this, &QDialog::reject);
    // The close button accepts, as "Да" does, so pressing it makes ShowImportInfo return true.
    connect(CloseBtn, &QPushButton::clicked, this, &QDialog::accept);
    resize(460, 320);
}

bool ShowImportInfo(const QStringList& packages, bool before, const QDateTime& time)
{
    // The form lives on the stack without a parent and takes its child widgets with it when the
    // function returns.
    TImpInfoForm form(packages, before, time);
    return ShowModal(&form) == QDialog::Accepted;
}
