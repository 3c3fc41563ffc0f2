#pragma once

// "База - корреспондент": the editor of a correspondent base of the exchange (BASES) on the
// shared module's UdiBasQuery, opened from the exchange page of the general settings.

#include "core/ui/EditorForm.h"

class QLineEdit;
class QPushButton;
class TQuery;

class TBasForm : public TEditorForm
{
    Q_OBJECT
public:
    explicit TBasForm(QWidget* parent = nullptr);

    QLineEdit* NoE;
    QLineEdit* CodeE;
    QLineEdit* NameE;
    QLineEdit* ExpDirE;
    QLineEdit* ImpDirE;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;

    static inline const QString RequiredText =
        QStringLiteral("Введите все обязательные поля. Для отказа от ввода нажмите <Отмена>");

    // Name and code are required; with both the base is stored even when nothing changed.
    void OKBtnClick();

private:
    TQuery* FUdi;
};
